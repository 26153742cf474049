/*
 * Checks how words of a script line are recognised and read: numbers, percentages, quoted words
 * and colours. The first test fixes what counts as a number, and the percent check is held to the
 * same table. The list and index tests then apply such checks to several words at once, and the
 * colour tests cover both the one-word form with # and the form with separate numbers. Invalid
 * input gives false, -1, 0, a failed flag or a default colour, depending on the helper.
 */
#include "foundation/Helper.h"

#include <gtest/gtest.h>

using namespace NHelper;

namespace {
using Words = std::vector<std::wstring>;
}

TEST(HelperToken, NumberAndPercentWords)
{
    struct Case { std::wstring word; bool number; };
    // A number is an optional sign, one to eight digits, and optionally a dot with any digits
    // after it. Leading zeros count towards the eight, while digits after the dot do not:
    // "12345678.123456789" passes and "123456789" does not. "5." is a number, ".5" is not.
    const Case cases[] = {
        {L"12", true}, {L"-0.5", true}, {L"99999999.125", true}, {L"+3.", true}, {L"5.", true},
        {L"0", true}, {L"-0", true}, {L"12345678", true}, {L"12345678.123456789", true},
        {L"00000001", true}, {L"-12345678", true},
        {L"123456789", false}, {L"-123456789", false}, {L".5", false}, {L"-", false}, {L"+", false},
        {L".", false}, {L"+.", false}, {L"", false}, {L"1.2.3", false}, {L"1e5", false},
        {L" 1", false}, {L"1 ", false}, {L"--1", false}, {L"1-", false}, {L"0x10", false},
        {L"\uFF11", false},  // full-width digit one: only ASCII digits count
        {L"\u0661", false},  // Arabic-Indic digit one
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(checkStringIsNumber(c.word), c.number) << toUtf8(c.word);
        // Adding a percent sign turns this table into one for percentages: the part before the
        // sign must follow the same rule.
        EXPECT_EQ(checkStringIsPercent(c.word + L"%"), c.number) << toUtf8(c.word);
        EXPECT_FALSE(checkStringIsPercent(c.word));
    }

    struct PercentCase { std::wstring word; float value; };
    // A word that is not a percentage gives 0, so a caller that must tell this from a real zero
    // has to check the word first. The values are exact in binary, which allows a plain
    // comparison.
    const PercentCase percents[] = {
        {L"50%", 50.f}, {L"50", 0.f}, {L"%", 0.f}, {L"-12.5%", -12.5f}, {L"+3.%", 3.f},
        {L"0.25%", 0.25f}, {L"50%%", 0.f}, {L"abc%", 0.f},
    };
    for (const PercentCase& c : percents)
        EXPECT_EQ(percentStringToFloat(c.word), c.value) << toUtf8(c.word);
}

TEST(HelperToken, WordListChecks)
{
    // An empty list passes, as there is no word in it that could fail.
    EXPECT_TRUE(checkStringsAreNumbers(Words{}));
    EXPECT_TRUE(checkStringsAreNumbers(Words{L"1", L"-2.5", L"+3"}));
    EXPECT_FALSE(checkStringsAreNumbers(Words{L"1", L"x"}));

    EXPECT_TRUE(checkStringsAreQuoted(Words{}));
    // A single quote character passes here, since it both starts and ends with a quote.
    // checkTokensAreQuoted in the next test refuses the same word.
    EXPECT_TRUE(checkStringsAreQuoted(Words{L"\"a\"", L"\"\"", L"\""}));
    EXPECT_FALSE(checkStringsAreQuoted(Words{L"\"a\"", L""}));
    EXPECT_FALSE(checkStringsAreQuoted(Words{L"\"a"}));

    EXPECT_EQ(findFirstNumberIndex(Words{L"sprite", L"\"x\"", L"-4", L"5"}), 2);
    EXPECT_EQ(findFirstNumberIndex(Words{L"a", L"b"}), -1);
    EXPECT_EQ(findFirstNumberIndex(Words{}), -1);
}

TEST(HelperToken, TokenChecksByIndex)
{
    const Words tokens = {L"move", L"-3", L"+4", L"50%", L"\"name\"", L"\"", L"7"};
    struct Case { std::vector<int32_t> indices; bool numbers, nonNegative, percents, quoted; };
    // A check holds only when all the listed tokens pass, so an empty index list passes each of
    // them. An index below zero or at the token count fails every check instead of reading outside
    // the list: there are seven tokens, so 7 is already out.
    const Case cases[] = {
        {{}, true, true, true, true},
        {{1}, true, false, false, false},
        {{2, 6}, true, true, false, false},
        {{1, 2}, true, false, false, false},
        {{3}, false, false, true, false},
        {{4}, false, false, false, true},
        {{5}, false, false, false, false},  // one double quote is not a quoted word here
        {{0}, false, false, false, false},
        {{6, 7}, false, false, false, false},  // index at the count
        {{-1}, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.indices));
        EXPECT_EQ(checkTokensAreNumbers(tokens, c.indices), c.numbers);
        EXPECT_EQ(checkTokensAreNonNegativeNumbers(tokens, c.indices), c.nonNegative);
        EXPECT_EQ(checkTokensArePercents(tokens, c.indices), c.percents);
        EXPECT_EQ(checkTokensAreQuoted(tokens, c.indices), c.quoted);
    }
}

TEST(HelperToken, ColourFromTokens)
{
    struct Case
    {
        Words tokens;
        int32_t start;
        bool oneToken, failed;
        CoreMath::Colour colour;
    };
    // A failed reading carries the default-constructed colour, so the failed flag has to be looked
    // at and not the colour.
    const CoreMath::Colour white;
    // With separate numbers three are required and a fourth gives the alpha; if the fourth is
    // missing or not a number, alpha is 255. Fractions are cut off, so "10.9" gives 10. A colour
    // word is read as one number and then split: "#12GGGG" stops after 12 and is 0x000012, which
    // puts 0x12 in blue, while in the eight-digit "#12GG5678" the same value lands in alpha.
    const Case cases[] = {
        {{L"#FF000080"}, 0, true, false, {255, 0, 0, 128}},
        {{L"#00FF00"}, 0, true, false, {0, 255, 0, 255}},
        {{L"#00ff00"}, 0, true, false, {0, 255, 0, 255}},
        {{L"#12345678"}, 0, true, false, {0x12, 0x34, 0x56, 0x78}},
        {{L"10", L"20", L"30"}, 0, false, false, {10, 20, 30, 255}},
        {{L"10", L"20", L"30", L"40"}, 0, false, false, {10, 20, 30, 40}},
        {{L"10", L"20", L"30", L"x"}, 0, false, false, {10, 20, 30, 255}},
        {{L"c", L"10.9", L"-20", L"+300"}, 1, false, false, {10, -20, 300, 255}},  // not clamped
        {{L"10", L"20"}, 0, false, true, white},
        {{L"10", L"x", L"30"}, 0, false, true, white},
        {{L"#FF00000"}, 0, false, true, white},  // 8 characters: not a colour word
        // The reading stops at the first character that is not a hexadecimal digit.
        {{L"#GGGGGG"}, 0, true, false, {0, 0, 0, 255}},
        {{L"#12GGGG"}, 0, true, false, {0, 0, 0x12, 255}},
        {{L"#12GG5678"}, 0, true, false, {0, 0, 0, 0x12}},
        {{L"#-FFFFF"}, 0, true, false, {0, 0, 0, 255}},
        {{L"#FF0000"}, 1, false, true, white},
        {{L"#FF0000"}, -1, false, true, white},
        {{}, 0, false, true, white},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.tokens) + " from " + std::to_string(c.start));
        const ColourFromTokens result = getColourFromTokens(c.tokens, c.start);
        EXPECT_EQ(result.one_token, c.oneToken);
        EXPECT_EQ(result.failed, c.failed);
        EXPECT_EQ(result.colour, c.colour);
    }
}

TEST(HelperToken, RGBFromTokens)
{
    struct Case { Words words; int32_t red, green, blue; };
    // There is no failed flag here: bad input gives 0, 0, 0, the same as black. A colour word in
    // first place decides alone and later words are ignored, but separate numbers must be exactly
    // three. "#-00101" is read as -257, which division towards zero splits into 0, -1 and -1.
    const Case cases[] = {
        {{L"#102030"}, 0x10, 0x20, 0x30},
        {{L"#FFFFFF", L"ignored"}, 255, 255, 255},
        {{L"12", L"34", L"56"}, 12, 34, 56},
        {{L"-1.9", L"+2", L"3."}, -1, 2, 3},
        {{L"#12", L"34", L"56"}, 0, 0, 0},
        {{L"12", L"x", L"56"}, 0, 0, 0},
        {{L"12", L"34"}, 0, 0, 0},
        {{L"12", L"34", L"56", L"78"}, 0, 0, 0},
        {{L"#GGGGGG"}, 0, 0, 0},
        {{L"#12GG56"}, 0, 0, 0x12},
        {{L"#-00101"}, 0, -1, -1},
        {{L"#1020304"}, 0, 0, 0},
        {{}, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const RGBFromTokens rgb = getRGBFromTokens(c.words);
        EXPECT_EQ(rgb.red, c.red);
        EXPECT_EQ(rgb.green, c.green);
        EXPECT_EQ(rgb.blue, c.blue);
    }
}
