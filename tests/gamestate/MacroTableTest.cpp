#include "gamestate/MacroTable.h"

#include "foundation/Helper.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using krw::MacroRes;
using krw::MacroTable;

MacroTable MakeTable(const std::vector<std::pair<std::wstring, std::wstring>>& entries)
{
    MacroTable table;
    for (const auto& [key, result] : entries)
        table.Set(key, MacroRes{result, L"main.txt:1"});
    return table;
}

std::vector<std::wstring> Keys(const MacroTable& table)
{
    std::vector<std::wstring> keys;
    for (const MacroTable::Entry& entry : table.Entries())
        keys.push_back(entry.key);
    return keys;
}

TEST(MacroTableTest, KeepsTheOrderOfFirstDefinition)
{
    MacroTable table = MakeTable({{L"b", L"1"}, {L"a", L"2"}, {L"c", L"3"}});
    table.Set(L"b", MacroRes{L"4", L"main.txt:9"});

    EXPECT_EQ(Keys(table), (std::vector<std::wstring>{L"b", L"a", L"c"}));
    ASSERT_NE(table.Find(L"b"), nullptr);
    EXPECT_EQ(*table.Find(L"b"), (MacroRes{L"4", L"main.txt:9"}));
    EXPECT_EQ(table.Find(L"B"), nullptr) << "keys compare exactly";

    EXPECT_TRUE(table.Erase(L"a"));
    EXPECT_FALSE(table.Erase(L"a"));
    EXPECT_EQ(Keys(table), (std::vector<std::wstring>{L"b", L"c"}));
    ASSERT_NE(table.Find(L"c"), nullptr) << "lookups still work after an erase";
    EXPECT_EQ(table.Find(L"c")->result, L"3");
}

TEST(MacroTableTest, AppliesPatternsInTheOrderTheyWereMade)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::wstring, std::wstring>> entries;
        std::wstring text;
        std::wstring expected;
    };
    const Case cases[] = {
        {"no entries", {}, L"show a", L"show a"},
        {"every match replaced", {{L"a", L"b"}}, L"a a a", L"b b b"},
        {"groups in the replacement", {{L"say (\\w+)", L"t_rec \"$1\""}}, L"say hi", L"t_rec \"hi\""},
        {"one entry feeds the next", {{L"x", L"y"}, {L"y", L"z"}}, L"x", L"z"},
        {"later entries see the earlier result only", {{L"y", L"z"}, {L"x", L"y"}}, L"x", L"y"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakeTable(c.entries).ApplyAsPatterns(c.text), c.expected);
    }
}

// Keys without pattern characters take a plain search; it must give what the expression gives.
TEST(MacroTableTest, PlainKeysReplaceAsTheExpressionWould)
{
    struct Case
    {
        std::wstring key, replacement, text;
    };
    const Case cases[] = {
        {L"aa", L"X", L"aaaaa"},               // left to right, not overlapping
        {L"a", L"aa", L"banana"},              // the result holds the key: no second pass
        {L"name", L"Name 1", L"name at start, name"},
        {L"-/,", L"~", L"x-/,y-/"},
        {L"<b>", L"", L"<b>bold<b>"},          // an empty result removes the key
        {L"a", L"[$&]", L"a b a"},             // '$' in the result: the expression's format
        {L"none", L"x", L"nothing to see"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::string(c.key.begin(), c.key.end()));
        const std::wstring expected = std::regex_replace(c.text, std::wregex(c.key), c.replacement);
        EXPECT_EQ(MakeTable({{c.key, c.replacement}}).ApplyAsPatterns(c.text), expected);
    }

    // A redefinition that brings a '$' into the result turns the expression's format on.
    MacroTable table = MakeTable({{L"hi", L"hello"}});
    EXPECT_EQ(table.ApplyAsPatterns(L"hi"), L"hello");
    table.Set(L"hi", {L"$&$&", L""});
    EXPECT_EQ(table.ApplyAsPatterns(L"hi"), L"hihi");

    // A plain key needs no matcher, so a line over the matcher's bound is still replaced.
    const std::wstring longLine(NHelper::kMaxRegexTextLength + 1, L'a');
    EXPECT_EQ(MakeTable({{L"a", L"b"}}).ApplyAsPatterns(longLine),
              std::wstring(NHelper::kMaxRegexTextLength + 1, L'b'));
}

TEST(MacroTableTest, ABadPatternIsSkippedAndReportedOnce)
{
    krwtest::LogCapture log;
    const MacroTable table = MakeTable({{L"a", L"b"}, {L"(unclosed", L"x"}, {L"b", L"c"}});

    EXPECT_EQ(table.ApplyAsPatterns(L"a"), L"c");
    EXPECT_EQ(table.ApplyAsPatterns(L"a a"), L"c c");
    EXPECT_EQ(log.Count(L"invalid macro expression. src:(unclosed, dest:x"), 1u);

    // A copy (as a line-tracked table makes on write) shares the compiled form.
    const MacroTable copy = table;
    EXPECT_EQ(copy.ApplyAsPatterns(L"a"), L"c");
    EXPECT_EQ(log.Count(L"invalid macro expression. src:(unclosed, dest:x"), 1u);
}

TEST(MacroTableTest, ALineTooLongForTheMatcherKeepsItsText)
{
    krwtest::LogCapture log;
    const MacroTable table = MakeTable({{L"(a|b)+", L"x"}});
    const std::wstring longLine(NHelper::kMaxRegexTextLength + 1, L'a');

    EXPECT_EQ(table.ApplyAsPatterns(longLine), longLine);
    EXPECT_TRUE(log.Contains(L"invalid macro expression. src:(a|b)+, dest:x"));
    EXPECT_EQ(table.ApplyAsPatterns(L"ab"), L"x");
}

// Ten literal macros in a chain, each making ten of the next key: the line would grow
// tenfold per macro until memory runs out. The first one past the bound fails as a
// replacement does: its error line, and the line keeps the text the entries before it made.
TEST(MacroTableTest, AReplacementPastTheLengthBoundFailsAndKeepsTheText)
{
    std::vector<std::pair<std::wstring, std::wstring>> chain;
    for (int i = 0; i < 10; ++i)
    {
        std::wstring grown;
        for (int copy = 0; copy < 10; ++copy)
            grown += L"k" + std::to_wstring(i + 1) + L" ";
        chain.emplace_back(L"k" + std::to_wstring(i), grown);
    }
    krwtest::LogCapture log;
    const MacroTable table = MakeTable(chain);
    // 30 characters after k0, 300 after k1, ... 300,000 after k4; k5 would make 3,000,000.
    const std::wstring afterK4 =
        MakeTable(std::vector<std::pair<std::wstring, std::wstring>>(chain.begin(), chain.begin() + 5))
            .ApplyAsPatterns(L"k0");
    EXPECT_GT(afterK4.size(), 300000u);
    EXPECT_EQ(afterK4.find(L"k4"), std::wstring::npos);
    log.Clear();
    EXPECT_EQ(table.ApplyAsPatterns(L"k0"), afterK4);
    EXPECT_EQ(log.Count(L"invalid macro expression. src:k5, dest:" + chain[5].second), 1u);
    EXPECT_TRUE(log.ErrorsLoggedIn(L"invalid macro expression.", L"regex_replace"));
    EXPECT_EQ(log.Lines().size(), 1u);
    // Lines the chain leaves short are replaced as ever.
    std::wstring tenOfTheLast;
    for (int copy = 0; copy < 10; ++copy)
        tenOfTheLast += L"k10 ";
    EXPECT_EQ(table.ApplyAsPatterns(L"k9"), tenOfTheLast);

    // A pattern's replacement stops as soon as it is past the bound, and fails the same way.
    log.Clear();
    const std::wstring replacement = L"$1" + std::wstring(299, L'b');
    const MacroTable pattern = MakeTable({{L"(a)", replacement}});
    const std::wstring line(NHelper::kMaxRegexTextLength, L'a');
    EXPECT_EQ(pattern.ApplyAsPatterns(line), line);
    EXPECT_EQ(log.Count(L"invalid macro expression. src:(a), dest:" + replacement), 1u);
}

// "(a+)+$" over thirty a's and a '!' backtracks for ever without a bound: the entry fails
// with its error line, the line keeps its text, and the entries after it still apply.
TEST(MacroTableTest, ACatastrophicPatternIsSkippedWithinTheStepBound)
{
    krwtest::LogCapture log;
    const MacroTable table = MakeTable({{L"(a+)+$", L"x"}, {L"!", L"?"}});
    const std::wstring line = std::wstring(30, L'a') + L"!";
    EXPECT_EQ(table.ApplyAsPatterns(line), std::wstring(30, L'a') + L"?");
    EXPECT_EQ(log.Count(L"invalid macro expression. src:(a+)+$, dest:x"), 1u);
    EXPECT_EQ(table.ApplyAsPatterns(L"aaa"), L"x");
}

// An empty key matches at every place between two characters, as the expression's replace
// finds it: each match is replaced once and the search moves on, so the replacement ends,
// and a result that would grow the line past its bound fails as any other does.
TEST(MacroTableTest, AnEmptyKeyMatchesBetweenEveryCharacter)
{
    struct Case
    {
        std::wstring result, text;
    };
    const Case cases[] = {
        {L"x", L"abc"},
        {L"x", L""},
        {L"[$&]", L"ab"},  // the match itself is empty
        {L"<$'>", L"ab"}, // the rest of the line after each place
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.result + L" on " + c.text));
        const std::wstring expected = std::regex_replace(c.text, std::wregex(L""), c.result);
        EXPECT_EQ(MakeTable({{L"", c.result}}).ApplyAsPatterns(c.text), expected);
    }
    EXPECT_EQ(MakeTable({{L"", L"x"}, {L"b", L"c"}}).ApplyAsPatterns(L"abc"), L"xaxcxcx");

    // 4,001 places of 300 characters each: past the bound of a line, so the entry fails and
    // the line keeps its text.
    krwtest::LogCapture log;
    const std::wstring result(300, L'y');
    const std::wstring line(4000, L'a');
    EXPECT_EQ(MakeTable({{L"", result}}).ApplyAsPatterns(line), line);
    EXPECT_EQ(log.Count(L"invalid macro expression. src:, dest:" + result), 1u);
}

TEST(MacroTableTest, EqualityComparesKeysResultsAndOrder)
{
    EXPECT_EQ(MakeTable({{L"a", L"1"}, {L"b", L"2"}}), MakeTable({{L"a", L"1"}, {L"b", L"2"}}));
    EXPECT_FALSE(MakeTable({{L"a", L"1"}, {L"b", L"2"}}) == MakeTable({{L"b", L"2"}, {L"a", L"1"}}));
    EXPECT_FALSE(MakeTable({{L"a", L"1"}}) == MakeTable({{L"a", L"2"}}));
}

} // namespace
