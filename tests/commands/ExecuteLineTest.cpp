/*
 * Sends single segments through ExecuteLine and checks which handler ran, what result came back
 * and what was logged. The recording table stands in for the real handlers, so dispatch is tested
 * without any command taking effect. Calls and log entries pile up in the fixture's members, so a
 * test that loops over cases clears what it counts before each one.
 */
#include "commands/CommandHelper.h"

#include "commands/CommandsFixture.h"
#include "commands/ParseInfo.h"
#include "foundation/Helper.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using namespace krw;

// The log is declared after the table, so it is built once the rows are registered and destroyed
// before the command manager.
class ExecuteLineTest : public ::testing::Test
{
protected:
    cmdtest::RecordingCommands table;
    krwtest::LogCapture log;
};

// Which row takes a segment, with the table's own bounds, prefix flags and suffixes.
TEST_F(ExecuteLineTest, DispatchByNameBoundsAndPrefix)
{
    // The counts include the command word: "bg a" is two tokens and refused, "bg a b" is three and
    // accepted, and "bg a b c d e f g" is eight and refused again. A member is not a command name
    // either: "if a b" reaches vif, while "vif a b" matches nothing.
    const struct
    {
        const wchar_t* line;
        const char* member; // empty: unmatched
    } cases[] = {
        {L"wait", "wait"},
        {L"script_fin", "script_fin"},
        {L"script_fin x", ""},
        {L"bg a", ""},
        {L"bg a b", "bg"},
        {L"bg0 a b", "bg"},
        {L"bg a b c d e f g", ""},
        {L"screenSpaceStart a", "screenSpaceStart"},
        {L"screenSpaceStart a b", "screenSpaceStart"},
        {L"screenSpaceStart a b c", ""},
        {L"\"Hello there\"", "line"},
        {L"\"", "line"},
        {L"-\"more", "lineCont"},
        {L"/*x", "blockCommentStart"},
        {L"/* a b c", "blockCommentStart"},
        {L"{", "blockStart"},
        {L"{ a b c d e f g h", "blockStart"},
        {L"} a", "blockEnd"},
        {L"move2 a b c", "move"},
        {L"move0 a b c", ""},
        {L"vif a b", ""},
        {L"blockStart", ""},
        {L"if a b", "vif"},
        {L"Jump x", ""},
        {L"nosuchcommand", ""},
    };
    for (const auto& c : cases)
    {
        // Without this the size check below would count the calls of earlier cases.
        table.calls.clear();
        log.Clear();
        const CommandResult result = ExecuteLine(ParseInfo(c.line));
        if (*c.member == '\0')
        {
            EXPECT_EQ(result, CMD_UNMATCHED_LINE) << NHelper::toUtf8(c.line);
            EXPECT_TRUE(table.calls.empty()) << NHelper::toUtf8(c.line);
            EXPECT_TRUE(log.Contains(std::wstring(L"unmatched line: '") + c.line + L"'")) << NHelper::toUtf8(c.line);
            continue;
        }
        EXPECT_EQ(result, CMD_OK) << NHelper::toUtf8(c.line);
        // This has to be an ASSERT, because the next line reads calls[0].
        ASSERT_EQ(table.calls.size(), 1u) << NHelper::toUtf8(c.line);
        EXPECT_EQ(table.calls[0].member, c.member) << NHelper::toUtf8(c.line);
        EXPECT_TRUE(log.Lines().empty()) << NHelper::toUtf8(c.line);
    }
}

// A first word that names a command whose bounds the word count falls outside is unmatched
// as an unknown word is: the error is the line and the place of ExecuteLine, nothing more
// (no word about the command's bounds).
TEST_F(ExecuteLineTest, AWordCountOutsideTheBoundsIsAnUnmatchedLineAlone)
{
    // Known commands with too few or too many words stand beside an unknown word and a suffix that
    // move does not take, since all of them must give the same message.
    const wchar_t* const cases[] = {
        L"bg bg_evening.png", L"bg a b c d e f g", L"bg0 a",   L"screenSpaceStart a b c", L"textShadow",
        L"script_fin x",      L"macro a",          L"macro a b c", L"jump",               L"if a",
        L"nosuchcommand a",   L"move0 a b c",
    };
    for (const wchar_t* line : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(line));
        log.Clear();
        EXPECT_EQ(ExecuteLine(ParseInfo(line)), CMD_UNMATCHED_LINE);
        const auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].type, LogType::Error);
        const std::wstring& text = lines[0].text;
        // The expected start stops at the colon after the file name and the end is checked
        // separately, so whatever stands between them, which changes as that source is edited, is
        // not pinned down.
        const std::wstring expected = std::wstring(L"unmatched line: '") + line + L"'\n(Kirrow/src/commands/CommandHelper.cpp:";
        EXPECT_TRUE(text.starts_with(expected)) << NHelper::toUtf8(text);
        EXPECT_TRUE(text.ends_with(L":ExecuteLine)")) << NHelper::toUtf8(text);
        // The single line break is the one before the place; a further line about the bounds would
        // raise the count.
        EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), 1) << NHelper::toUtf8(text);
    }
}

TEST_F(ExecuteLineTest, TheHandlerSeesTheSegmentAsWritten)
{
    // Differs from the recorder's default CMD_OK, so the check shows that the handler's own result
    // is passed back.
    table.result = CMD_RETRY;
    EXPECT_EQ(ExecuteLine(ParseInfo(L"  bg0 a \"b c\" ")), CMD_RETRY);
    ASSERT_EQ(table.calls.size(), 1u);
    // The outer spaces are gone, but the suffix stays on "bg0" and the quotes stay on "b c".
    EXPECT_EQ(table.calls[0].info.tokens, (std::vector<std::wstring>{L"bg0", L"a", L"\"b c\""}));
    EXPECT_EQ(table.calls[0].info.line, L"bg0 a \"b c\"");
}

TEST_F(ExecuteLineTest, ANamedCommandThatRefusesTheCountIsNotOfferedToThePrefixes)
{
    int prefixRuns = 0;
    // A minimum of -1 takes any word count and the last argument makes this a prefix command.
    // "scr" begins both lines below, but "script_fin" is also a command's full name, so its
    // refusal is final; "scrabble" names nothing and falls through to the prefix.
    createCommand(L"scr", [&](const ParseInfo&) { ++prefixRuns; return CMD_OK; }, {}, -1, 0, 1);
    EXPECT_EQ(ExecuteLine(ParseInfo(L"script_fin x")), CMD_UNMATCHED_LINE);
    EXPECT_EQ(prefixRuns, 0);
    EXPECT_EQ(ExecuteLine(ParseInfo(L"scrabble x")), CMD_OK);
    EXPECT_EQ(prefixRuns, 1);
    EXPECT_TRUE(table.calls.empty());
}

TEST_F(ExecuteLineTest, EmptyLinesAndSegmentsWithoutTokens)
{
    ParseInfo empty;
    EXPECT_EQ(ExecuteLine(empty), CMD_OK);
    EXPECT_TRUE(log.Lines().empty());

    ParseInfo noTokens;
    // Setting the line by hand leaves the token list empty, a state apart from the wholly empty
    // segment above, which succeeds silently.
    noTokens.line = L"something";
    EXPECT_EQ(ExecuteLine(noTokens), CMD_UNMATCHED_LINE);
    EXPECT_TRUE(table.calls.empty());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].type, LogType::Error);
    EXPECT_TRUE(log.Lines()[0].text.starts_with(L"unmatched line: 'something'\n(Kirrow/src/commands/CommandHelper.cpp:"));
    EXPECT_TRUE(log.Lines()[0].text.ends_with(L":ExecuteLine)"));
}

TEST_F(ExecuteLineTest, UnmatchedIsAWarningOnceTheScriptSaysSo)
{
    cmdtest::GameState state;
    EXPECT_EQ(ExecuteLine(ParseInfo(L"nosuchcommand a")), CMD_UNMATCHED_LINE);
    // The variable lives in the game state, so the state must exist first. The call above shows
    // that its starting value still gives the error result.
    state.Sys().errorOnNoCommandMatch.pushCurVal() = false;
    log.Clear();
    EXPECT_EQ(ExecuteLine(ParseInfo(L"nosuchcommand a")), CMD_OK);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].type, LogType::Warning);
    // Compared whole, because the warning carries no source place after the line, unlike the
    // error.
    EXPECT_EQ(log.Lines()[0].text, L"unmatched line: 'nosuchcommand a'");
}

// Uses no fixture, so this test creates no command manager; even "wait", which the table does
// hold, must then fail as unmatched and not crash.
TEST(ExecuteLineWithoutManagerTest, EverySegmentIsUnmatched)
{
    krwtest::LogCapture log;
    EXPECT_EQ(ExecuteLine(ParseInfo(L"wait")), CMD_UNMATCHED_LINE);
    EXPECT_TRUE(log.Contains(L"unmatched line: 'wait'"));
}

} // namespace
