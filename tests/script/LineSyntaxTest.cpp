// The pieces of line handling on their own: comments, segments, Lua lines, scenario routing
// and token joining, with the command words of a real command table.

#include "script/ParseHandler.h"

#include "commands/CommandsFixture.h"
#include "foundation/Helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ph = krw::ParseHandler;
using Texts = std::vector<std::wstring>;

// The functions under test are free functions, but some of them compare a line's first word with
// the command words, so the table has to be loaded before a test body runs.
class LineSyntaxTest : public ::testing::Test
{
protected:
    // The command words (if, elseif, else, lua) come from the table.
    cmdtest::ConfiguredGame commands{krwtest::kCommandFileSettings, krwtest::CommandFile()};
};

// Quotes protect their contents, and the blank before the comment stays in the result. In the
// address case the first slashes do not count as a comment, and the real comment later on that
// line is kept with them.
TEST_F(LineSyntaxTest, StripLineComment)
{
    const struct
    {
        const wchar_t* line;
        const wchar_t* expected;
    } cases[] = {
        {L"bg a // note", L"bg a "},
        {L"// only a comment", L""},
        {L"bg a//b", L"bg a"},
        {L"say \"a // b\" c", L"say \"a // b\" c"},
        {L"say \"a // b\" // c", L"say \"a // b\" "},
        {L"open http://x.y // later note", L"open http://x.y // later note"},
        {L"bg a / b", L"bg a / b"},
        {L"bg a /", L"bg a /"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ph::StripLineComment(c.line), c.expected) << NHelper::toUtf8(c.line);
}

// A separator needs a blank on both sides, or a bar at the end of the line. It takes one blank
// with it, so two blanks before the bar leave one on the segment. Leading blanks and a leading ~
// are dropped from a segment, and empty segments vanish. Lines starting with if, elseif or else
// stay whole, because their bars belong to the conditional.
TEST_F(LineSyntaxTest, SplitCommandSegments)
{
    const struct
    {
        const wchar_t* line;
        Texts segments;
    } cases[] = {
        {L"bg a.png | fg b.png", {L"bg a.png", L"fg b.png"}},
        {L"bg a.png|fg b.png", {L"bg a.png|fg b.png"}},
        {L"bg a.png |fg b.png", {L"bg a.png |fg b.png"}},
        {L"bg a.png| fg b.png", {L"bg a.png| fg b.png"}},
        {L"say \"a | b\" | fg c", {L"say \"a | b\"", L"fg c"}},
        {L"t (1 | 2) | fg c", {L"t (1 | 2)", L"fg c"}},
        // No depth: the first ")" ends the protection.
        {L"t ((1) | 2) | fg c", {L"t ((1)", L"2)", L"fg c"}},
        // Braces give no protection.
        {L"t {{a | b}}", {L"t {{a", L"b}}"}},
        {L"if a == 1 | bg a | fg b", {L"if a == 1 | bg a | fg b"}},
        {L"elseif a | bg a", {L"elseif a | bg a"}},
        {L"else | bg a", {L"else | bg a"}},
        {L"bg a |", {L"bg a"}},
        {L"bg a|", {L"bg a"}},
        {L"bg a  | fg b", {L"bg a ", L"fg b"}},
        {L"  ~bg a | ~fg b", {L"bg a", L"fg b"}},
        {L"| bg a", {L"| bg a"}},
        {L"bg a | | fg b", {L"bg a", L"fg b"}},
        {L"~", {}},
        {L"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ph::SplitCommandSegments(c.line), c.segments) << NHelper::toUtf8(c.line);
}

// An optional ~ may come before the word, but a blank may not: the function does no trimming
// itself.
TEST_F(LineSyntaxTest, LuaLinesAndMacroWordsAreRecognisedByTheirStart)
{
    EXPECT_TRUE(ph::IsLuaLine(L"lua x = 1"));
    EXPECT_TRUE(ph::IsLuaLine(L"~lua x = 1"));
    EXPECT_TRUE(ph::IsLuaLine(L"luaFile a.lua")) << "a prefix test, as designed";
    EXPECT_FALSE(ph::IsLuaLine(L" lua x")) << "callers hand in trimmed text";
    EXPECT_FALSE(ph::IsLuaLine(L"bg lua"));
}

// Text opening with a quote starts a new line, and text opening with -" passes through unchanged
// as a continuation. Anything else gets -" put in front and no closing quote, even when it looks
// like a command.
TEST_F(LineSyntaxTest, ScenarioContinuationRoute)
{
    using Handler = ph::ScenarioRoute::Handler;
    const struct
    {
        const wchar_t* text;
        Handler handler;
        const wchar_t* routed;
    } cases[] = {
        {L"\"Hello\"", Handler::line, L"\"Hello\""},
        {L"-\"more\"", Handler::lineCont, L"-\"more\""},
        {L"plain words", Handler::lineCont, L"-\"plain words"},
        {L"bg a.png", Handler::lineCont, L"-\"bg a.png"},
        {L"", Handler::lineCont, L"-\""},
    };
    for (const auto& c : cases)
    {
        const ph::ScenarioRoute route = ph::RouteScenarioText(c.text);
        EXPECT_EQ(route.handler, c.handler) << NHelper::toUtf8(c.text);
        EXPECT_EQ(route.text, c.routed);
    }
}

// A first index equal to the token count, or beyond it, gives an empty string. An empty token
// still gets its blank, hence two blanks between a and b.
TEST(JoinTokensTest, FromAFirstIndex)
{
    const Texts tokens{L"a", L"b", L"c"};
    EXPECT_EQ(ph::JoinTokens(tokens, 0), L"a b c");
    EXPECT_EQ(ph::JoinTokens(tokens, 1), L"b c");
    EXPECT_EQ(ph::JoinTokens(tokens, 3), L"");
    EXPECT_EQ(ph::JoinTokens(tokens, 5), L"");
    EXPECT_EQ(ph::JoinTokens({L"a", L"", L"b"}, 0), L"a  b") << "single blanks between every token";
}

TEST(ParseHandlerRecordTest, Constructors)
{
    const ph::ParseInfo scriptLine(L"bg a", 0);
    EXPECT_EQ(scriptLine.source, L"");
    EXPECT_EQ(scriptLine.line, L"bg a");
    EXPECT_EQ(scriptLine.parse_type, 0);
    EXPECT_FALSE(scriptLine.is_skippable_line);
    EXPECT_FALSE(scriptLine.suspend_parsers_until_started);
    EXPECT_FALSE(scriptLine.continue_parsing_command_index);

    // The first argument becomes the source text, and this constructor sets parse type 1 by
    // itself, where the other one takes the type from its caller.
    const ph::ParseInfo objectLine(std::wstring_view(L"btn1"), L"jump a");
    EXPECT_EQ(objectLine.source, L"obj: 'btn1'");
    EXPECT_EQ(objectLine.line, L"jump a");
    EXPECT_EQ(objectLine.parse_type, 1);
    EXPECT_FALSE(objectLine.continue_parsing_command_index);
}

} // namespace
