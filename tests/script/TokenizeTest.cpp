/*
 * Pins down how a line of script text splits into tokens. The table fixes the exact result of
 * Tokenize under its two switches; the second test takes Tokenize with both switches off as its
 * reference for LeadingTokens, so a wrong split shared by both would show only in the table.
 */
#include "script/ParseHandler.h"

#include "foundation/Helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using krw::ParseHandler::Tokenize;
using Tokens = std::vector<std::wstring>;

TEST(TokenizeTest, TheTwoOptions)
{
    const struct
    {
        const wchar_t* text;
        // Set, the tail comes back as one last token, slashes and blanks included. It starts only
        // where // begins a token: a//b stays whole, as do slashes inside quotes.
        bool keepCommentTail;
        // Set, a quoted string is cut out even where it touches other text: say"a b"c d gives four
        // tokens. Unset, x"a b" stays one.
        bool quotedStringsApart;
        Tokens tokens;
    } cases[] = {
        {L"", false, false, {}},
        {L"  \t ", false, false, {}},
        {L"say \"a b\" c", false, false, {L"say", L"\"a b\"", L"c"}},
        {L"  bg\u3000a\u00a0b  ", false, false, {L"bg", L"a", L"b"}}, // wide white space
        {L"say \"a \\\" b\" c", false, false, {L"say", L"\"a \\\" b\"", L"c"}},
        {L"x\"a b\" c", false, false, {L"x\"a b\"", L"c"}},
        {L"say \"open to the end", false, false, {L"say", L"\"open to the end"}},
        {L"\"", false, false, {L"\""}},
        {L"a\nb c", false, false, {L"a\nb", L"c"}}, // a line feed is no separator
        {L"bg a // note here", false, false, {L"bg", L"a"}},
        {L"bg a // note here", true, false, {L"bg", L"a", L"// note here"}},
        {L"bg a//b c", false, false, {L"bg", L"a//b", L"c"}},
        {L"\"x // y\" z", false, false, {L"\"x // y\"", L"z"}},
        {L"say\"a b\"c d", false, true, {L"say", L"\"a b\"", L"c", L"d"}},
        {L"f(\"a b\", \"c\")", false, true, {L"f(", L"\"a b\"", L",", L"\"c\"", L")"}},
        {L"\"\"", false, true, {L"\"\""}},
        {L"say \"open", false, true, {L"say", L"\"open"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokenize(c.text, c.keepCommentTail, c.quotedStringsApart), c.tokens)
            << NHelper::toUtf8(c.text) << " keep=" << c.keepCommentTail << " apart=" << c.quotedStringsApart;
}

// The first tokens alone are the first tokens Tokenize gives, however many are asked for.
TEST(TokenizeTest, LeadingTokensAreTheFirstTokensOfTheWholeList)
{
    const wchar_t* const texts[] = {
        L"",
        L"  \t ",
        L"if (i < 10) jump loop",
        L"if \"a b\" c d",
        L"  if\u3000true\u00a0x  ",
        L"if a // true b",
        L"if a//b c",
        L"say \"a \\\" b\" c",
        L"say \"open to the end",
        L"one",
    };
    for (const wchar_t* text : texts)
    {
        const Tokens all = Tokenize(text, false, false);
        for (size_t wanted = 0; wanted <= 4; ++wanted)
        {
            // The span does not check its length against the array, so these four slots must match
            // the loop's upper bound.
            std::wstring_view first[4];
            const size_t count = krw::ParseHandler::LeadingTokens(text, std::span(first, wanted));
            // A short text caps the count: "one" gives 1 for wanted 4. A wrong count must stop
            // here, since the loop below indexes both lists with it.
            ASSERT_EQ(count, std::min(wanted, all.size())) << NHelper::toUtf8(text) << " wanted " << wanted;
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(first[i], all[i]) << NHelper::toUtf8(text) << " token " << i;
        }
    }
}

} // namespace
