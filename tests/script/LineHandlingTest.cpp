// Whole lines through the line handler, on the main parser of a script runner: what runs,
// with which command record, and what the line leaves behind (result, continue index,
// parser state, scenario flag).

#include "script/ParseHandler.h"

#include "commands/Command.h"
#include "commands/CommandMgr.h"
#include "commands/CommandTable.h"
#include "commands/ParseInfo.h"
#include "expr/VNVar.h"
#include "foundation/CommandResult.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "lua/ExternScriptMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "support/ScriptRunner.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace krw;
namespace ph = krw::ParseHandler;
using Texts = std::vector<std::wstring>;

class LineHandlingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        run.Script("main.txt", "// the lines come from the tests\n");
        ASSERT_TRUE(run.Start());
        main = run.Main();
        // What a command sees: its source parser's state, the record's unparsed line and
        // the previous result.
        createCommand(
            L"t_state",
            [this](const ParseInfo& info) {
                states.push_back(ParserStateToString(
                    run.Parsers().GetParserByUniqueIdOrCur(info.source_parser_unique_id)->getParserState()));
                return CMD_OK;
            },
            {}, -1, -1, 0);
        createCommand(
            L"t_raw",
            [this](const ParseInfo& info) {
                raw.push_back(info.line_non_parsed);
                return CMD_OK;
            },
            {}, -1, -1, 0);
        createCommand(
            L"t_prev",
            [this](const ParseInfo& info) {
                previous.push_back(info.previous_command_result);
                return CMD_OK;
            },
            {}, -1, -1, 0);
    }

    // A line of the main script, with the result of the line before.
    CommandResult Script(const std::wstring& line, int32_t previousResult = CMD_OK)
    {
        ph::ParseInfo info(line, 0);
        return ph::ParseLine(main->unique_id, info, previousResult);
    }

    krwtest::ScriptRunner run;
    std::shared_ptr<Parser> main;
    Texts states;
    Texts raw;
    std::vector<int32_t> previous;
};

TEST_F(LineHandlingTest, WhatALineRuns)
{
    struct Case
    {
        const wchar_t* line;
        Texts recorded;
        CommandResult result;
    };
    const Case cases[] = {
        {L"t_rec a.png | t_rec b.png", {L"t_rec a.png", L"t_rec b.png"}, CMD_OK},
        {L"t_rec a.png|t_rec b.png", {L"t_rec a.png|t_rec b.png"}, CMD_OK},
        {L"t_rec \"a | b\" | t_rec c", {L"t_rec \"a | b\"", L"t_rec c"}, CMD_OK},
        {L"t_rec a |", {L"t_rec a"}, CMD_OK},
        {L"t_rec a|", {L"t_rec a"}, CMD_OK},
        {L"t_rec http://x.y/z // a note", {L"t_rec http://x.y/z"}, CMD_OK},
        {L"t_rec a // note", {L"t_rec a"}, CMD_OK},
        {L"t_rec \"a // b\"", {L"t_rec \"a // b\""}, CMD_OK},
        {L"// only a comment", {}, CMD_EMPTY_LINE},
        {L"   ", {}, CMD_EMPTY_LINE},
        {L"~", {}, CMD_OK},
        {L"~ t_rec a.png", {L"t_rec a.png"}, CMD_OK},
        {L"\uFEFFt_rec a", {L"t_rec a"}, CMD_OK},
        {L"t_rec a\r", {L"t_rec a"}, CMD_OK},
        {L"(1 + 2)", {}, CMD_OK},
        {L"t_rec (1 + 2)", {L"t_rec 3"}, CMD_OK},
        {L"t_rec {{1 + 2}} x", {L"t_rec 3 x"}, CMD_OK},
        {L"t_rec a | (1 + 2) | t_rec b", {L"t_rec a", L"t_rec b"}, CMD_OK},
        {L"t_rec a | t_result 12", {L"t_rec a"}, CMD_ERROR},
        {L"t_result 12 | t_rec a", {L"t_rec a"}, CMD_OK},
    };
    for (const Case& c : cases)
    {
        run.ClearRecorded();
        EXPECT_EQ(Script(c.line), c.result) << NHelper::toUtf8(c.line);
        EXPECT_EQ(run.Recorded(), c.recorded) << NHelper::toUtf8(c.line);
        EXPECT_FALSE(main->continue_parsing_command_index) << NHelper::toUtf8(c.line);
    }
}

TEST_F(LineHandlingTest, TheCommandRecord)
{
    run.Sys().variables.pushCurVal().emplace(L"x", VNVar(5, VNVarRange::TEMP_GLOBAL));
    ph::ParseInfo info(L"t_raw {{x}} (x + 1)", 0);
    info.is_skippable_line = true;
    EXPECT_EQ(ph::ParseLine(main->unique_id, info, CMD_OK), CMD_OK);
    EXPECT_EQ(raw, (Texts{L"t_raw 5 (x + 1)"})) << "braces substituted, parentheses not yet";
    EXPECT_EQ(ph::GetCurParseLine(), L"t_raw 5 6") << "the record's line, set before the command runs";

    // The first segment gets the caller's previous result, each later one its predecessor's.
    EXPECT_EQ(Script(L"t_prev | t_result 3 | t_prev", CMD_IN_BLOCK_COMMENT + 10), CMD_OK);
    EXPECT_EQ(previous, (std::vector<int32_t>{14, 3}));
}

TEST_F(LineHandlingTest, BlockComments)
{
    // The "/*" line opens the block even when it closes on the same line.
    EXPECT_EQ(Script(L"/* one line */"), CMD_IN_BLOCK_COMMENT);
    EXPECT_EQ(Script(L"t_rec inside", CMD_IN_BLOCK_COMMENT), CMD_IN_BLOCK_COMMENT);
    EXPECT_EQ(Script(L"*", CMD_IN_BLOCK_COMMENT), CMD_IN_BLOCK_COMMENT);
    EXPECT_EQ(Script(L"  t_rec end */  ", CMD_IN_BLOCK_COMMENT), CMD_OK);
    EXPECT_TRUE(run.Recorded().empty());
    EXPECT_EQ(Script(L"t_rec after"), CMD_OK);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec after"}));
}

TEST_F(LineHandlingTest, ScenarioContinuation)
{
    // Every line of the text goes to the line handler, which finds no textbox here and
    // refuses it; the routing (which handler with which text) is the pure
    // RouteScenarioText of LineSyntaxTest.
    main->parsing_scenario.setCurVal(true);
    main->continue_parsing_command_index = 2;
    for (const wchar_t* line : {L"plain words", L"t_rec a.png", L"-\"more\"", L"\"quoted\"", L"{{1 + 1}} // kept"})
    {
        EXPECT_EQ(Script(line), CMD_ERROR) << NHelper::toUtf8(line);
        EXPECT_FALSE(main->continue_parsing_command_index);
        EXPECT_TRUE(main->parsing_scenario.getCurVal());
    }
    EXPECT_EQ(ph::GetCurParseLine(), L"-\"2 // kept") << "braces replaced, the comment kept, lineCont's prefix added";
    EXPECT_TRUE(run.Recorded().empty());

    // A forced line (loop bodies, temporary lines) is a command line even inside the text.
    ph::ParseInfo forced(L"t_rec forced", 0);
    EXPECT_EQ(ph::ParseLine_Immediate(main->unique_id, forced), CMD_OK);

    EXPECT_EQ(Script(L"  ~ t_rec a.png"), CMD_OK);
    EXPECT_FALSE(main->parsing_scenario.getCurVal());
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec forced", L"t_rec a.png"}));

    main->parsing_scenario.setCurVal(true);
    EXPECT_EQ(Script(L"~"), CMD_OK);
    EXPECT_FALSE(main->parsing_scenario.getCurVal());
}

TEST_F(LineHandlingTest, TheSyncPrefix)
{
    // The prefix puts the parser into TRY_WAIT_CMDFIN before its command runs; a command
    // that starts no wait leaves it to go back to PARSE_CONT.
    EXPECT_EQ(Script(L".t_state | t_state"), CMD_OK);
    EXPECT_EQ(states, (Texts{L"TRY_WAIT_CMDFIN", L"PARSE_CONT"}));
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);

    // A temporary line may not wait.
    states.clear();
    ph::ParseInfo temporary(L"t_rec a | .t_state | t_rec b", 1);
    temporary.continue_parsing_command_index = 0;
    EXPECT_EQ(ph::ParseLine_Immediate(main->unique_id, temporary), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"sync command cannot be from non-script source"));
    EXPECT_FALSE(temporary.continue_parsing_command_index) << "not run again";
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec a"}));
    EXPECT_TRUE(states.empty());

    EXPECT_EQ(Script(L". | t_rec b"), CMD_OK);
    EXPECT_TRUE(run.log.Contains(L"command line starts with sync identifier '.' but no command given"));
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec a", L"t_rec b"}));
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
}

TEST_F(LineHandlingTest, ContinueIndexOfARunAgain)
{
    const std::wstring line = L"t_rec a | t_once 18 | t_rec c";
    EXPECT_EQ(Script(line), CMD_RETRY);
    EXPECT_EQ(main->continue_parsing_command_index, std::optional<int32_t>(1));
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec a"}));

    EXPECT_EQ(Script(line), CMD_OK) << "resumes at the second segment";
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec a", L"t_rec c"}));
    EXPECT_FALSE(main->continue_parsing_command_index);

    // A temporary line keeps its index in its record, and leaves the parser's alone.
    main->continue_parsing_command_index = 7;
    ph::ParseInfo temporary(L"t_rec x | t_once 19", 1);
    EXPECT_EQ(ph::ParseLine_Immediate(main->unique_id, temporary), CMD_WAIT_FETCH);
    EXPECT_EQ(temporary.continue_parsing_command_index, std::optional<int32_t>(1));
    EXPECT_EQ(main->continue_parsing_command_index, std::optional<int32_t>(7));

    // An index past the segments runs nothing and is cleared.
    main->continue_parsing_command_index = 5;
    EXPECT_EQ(Script(L"t_rec late"), CMD_OK);
    EXPECT_FALSE(main->continue_parsing_command_index);
    EXPECT_EQ(run.Recorded().back(), L"t_rec x");
}

TEST_F(LineHandlingTest, ANegativeContinueIndexIsRefused)
{
    krwtest::FailedCheckRecorder checks;
    main->continue_parsing_command_index = -1;
    EXPECT_EQ(Script(L"t_rec a"), CMD_BROKEN_CONTINUE_INDEX);
    EXPECT_TRUE(run.Recorded().empty());
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"start_parsing_command_index >= 0"), std::wstring::npos);
    EXPECT_NE(checks.Texts()[0].find(L"ParseLine_Actual"), std::wstring::npos);
}

TEST_F(LineHandlingTest, AWaitingSegmentResumesAfterTheWait)
{
    run.Script("waits.txt", "t_delay 100 | t_rec x\nt_rec after\n");
    main->warp_to_script(NFilepath(L"Scripts/waits.txt"), L"");
    run.Tick(16);
    EXPECT_TRUE(run.Recorded().empty());
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_TIME);
    EXPECT_EQ(main->continue_parsing_command_index, std::optional<int32_t>(1));
    EXPECT_EQ(main->readlineno, 0) << "the line is read again";

    const int commandsBefore = run.CommandsRun();
    for (int i = 0; i < 7; ++i)
        run.Tick(16);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec x", L"t_rec after"}));
    EXPECT_EQ(run.CommandsRun() - commandsBefore, 2) << "the delay did not run again";
    EXPECT_FALSE(main->continue_parsing_command_index);
}

// A parser's turn times its lines with one reading of the clock between two lines: a slow
// line is reported with its text, and the line after it is timed from where it started. The
// slow line takes far longer than a quick one can, even on a loaded machine.
TEST_F(LineHandlingTest, ASlowLineOfATurnIsReportedAndTheNextLineIsTimedFromItsOwnStart)
{
    static constexpr int kSlowLineMs = 200;
    createCommand(
        L"t_slow",
        [](const ParseInfo&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSlowLineMs));
            return CMD_OK;
        },
        {}, -1, -1, 0);
    run.Script("slow.txt", "t_slow\nt_rec after\nt_rec last\n");
    // Timers report only through a log route.
    krwtest::FailedCheckRecorder route;
    krwtest::LogCapture log;
    main->warp_to_script(NFilepath(L"Scripts/slow.txt"), L"");
    for (int tick = 0; tick < 4 && run.Recorded().size() < 2; ++tick)
        run.Tick(16);
    ASSERT_EQ(run.Recorded(), (Texts{L"t_rec after", L"t_rec last"}));

    // The milliseconds of each report of a line, by the line's text.
    const auto reportedMs = [&log](std::wstring_view line) {
        std::vector<double> ms;
        const std::wstring label = L"ms (ParseLine_Actual: " + std::wstring(line) + L" (parse_type: 0), thread: ";
        for (const std::wstring& text : log.Texts())
            if (text.starts_with(L"LogClockPassed: ") && text.find(label) != std::wstring::npos)
                ms.push_back(std::stod(text.substr(16)));
        return ms;
    };
    const std::vector<double> slow = reportedMs(L"t_slow");
    ASSERT_EQ(slow.size(), 1u);
    EXPECT_GE(slow[0], kSlowLineMs);
    for (const std::wstring_view line : {L"t_rec after", L"t_rec last"})
        for (const double ms : reportedMs(line))
            EXPECT_LT(ms, kSlowLineMs) << "a line timed from the start of the slow line before it";
}

TEST_F(LineHandlingTest, LineMacros)
{
    MacroTable& macros = run.Sys().macros.pushCurVal();
    macros.Set(L"^hello$", MacroRes{L"t_rec hi", L""});
    macros.Set(L"(unclosed", MacroRes{L"x", L""});
    macros.Set(L"hi", MacroRes{L"there", L""});
    // A definition line is stored as written: "macro" would become "t_rec" otherwise.
    macros.Set(L"^macro", MacroRes{L"t_rec", L""});
    macros.Set(L"^lua", MacroRes{L"t_rec", L""});

    EXPECT_EQ(Script(L"  hello  "), CMD_OK);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec there"})) << "in the order the macros were made";
    EXPECT_TRUE(run.log.Contains(L"invalid macro expression. src:(unclosed, dest:x"));

    EXPECT_EQ(Script(L"macro hi x"), CMD_OK);
    EXPECT_EQ(run.Sys().macros.getCurVal().Find(L"hi")->result, L"x");
    EXPECT_EQ(Script(L"~macro hi y"), CMD_OK);
    EXPECT_EQ(run.Sys().macros.getCurVal().Find(L"hi")->result, L"y");
    // The Lua line reaches Lua as written (a table constructor, not an expression).
    CExternScriptMgr::CreateInstance();
    EXPECT_EQ(Script(L"lua print({{1 + 1}}, (2))"), CMD_OK);
    CExternScriptMgr::DestroyInstance();
    EXPECT_EQ(ph::GetCurParseLine(), L"lua print({{1 + 1}}, (2))") << "no macros and no substitution";
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec there"}));

    // A parser with macros off, in its turn.
    run.Script("plain.txt", "hello\n");
    main->warp_to_script(NFilepath(L"Scripts/plain.txt"), L"");
    main->using_macros.setCurVal(false);
    run.Tick(16);
    EXPECT_TRUE(run.log.Contains(L"unmatched line: 'hello'"));
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec there"}));
}

TEST_F(LineHandlingTest, CommandMacros)
{
    MacroTable& commandMacros = run.Sys().commandMacros.pushCurVal();
    commandMacros.Set(L"greet", MacroRes{L"t_rec \"hi there\"", L""});
    commandMacros.Set(L"macro", MacroRes{L"t_rec", L""});

    EXPECT_EQ(Script(L"greet x | greet"), CMD_OK);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec \"hi there\" x", L"t_rec \"hi there\""}));
    EXPECT_EQ(Script(L"t_raw x | Greet"), CMD_UNMATCHED_LINE) << "looked up exactly";
    EXPECT_EQ(Script(L"macro a b"), CMD_OK) << "macro definitions are not expanded";
    EXPECT_EQ(run.Sys().macros.getCurVal().Find(L"a")->result, L"b");
    EXPECT_EQ(raw, (Texts{L"t_raw x"}));
}

// A line run again goes through the same handling from its text: the values of its
// expressions, the macros and the command names of the moment decide what it runs.
TEST_F(LineHandlingTest, ALineRunAgainSeesWhatChangedSinceItsLastRun)
{
    const auto setX = [this](int value) {
        run.Sys().variables.pushCurVal()[L"x"] = VNVar(value, VNVarRange::TEMP_GLOBAL);
    };
    const std::wstring expressions = L"t_rec {{x}} (x * 2) | t_rec x";
    setX(1);
    EXPECT_EQ(Script(expressions), CMD_OK);
    setX(4);
    EXPECT_EQ(Script(expressions), CMD_OK);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec 1 2", L"t_rec x", L"t_rec 4 8", L"t_rec x"}));

    // A macro made after the line ran applies to its next run.
    run.ClearRecorded();
    const std::wstring greeting = L"t_rec hello // to all";
    EXPECT_EQ(Script(greeting), CMD_OK);
    run.Sys().macros.pushCurVal().Set(L"hello", MacroRes{L"there", L""});
    EXPECT_EQ(Script(greeting), CMD_OK);
    run.Sys().commandMacros.pushCurVal().Set(L"t_rec", MacroRes{L"t_rec again", L""});
    EXPECT_EQ(Script(greeting), CMD_OK);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec hello", L"t_rec there", L"t_rec again there"}));
    run.Sys().macros.pushCurVal().Clear();
    run.Sys().commandMacros.pushCurVal().Clear();

    // A new name of if makes the line one segment: an if whose condition is false.
    run.ClearRecorded();
    const std::wstring conditional = L"wenn (x == 5) t_rec a | t_rec b";
    EXPECT_EQ(Script(conditional), CMD_OK);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec b"})) << "wenn names no command yet";
    ASSERT_TRUE(run.log.Contains(L"unmatched line: 'wenn false t_rec a'"));
    run.ClearRecorded();
    const CommandTable* table = CCommandMgr::GetInstance().Commands();
    ASSERT_NE(table, nullptr);
    table->vif->AddAlias(L"wenn");
    EXPECT_EQ(Script(conditional), CMD_CHAIN_OPEN);
    EXPECT_TRUE(run.Recorded().empty());
}

// A command that has its own line handled again while it runs, from another source and
// after another result, still reads the record of its own run once the nested run is over;
// the same holds the first time the line is handled and once its shape is kept.
TEST_F(LineHandlingTest, ALineHandledAgainFromItsOwnCommandLeavesTheOuterRecordAsItWas)
{
    const auto describe = [](const ParseInfo& info) {
        return info.line + L"|" + info.line_non_parsed + L"|" + std::to_wstring(info.tokens.size()) + L"|" +
               std::to_wstring(info.parse_type) + L"|" + std::to_wstring(info.source_parser_unique_id) + L"|" +
               std::to_wstring(info.previous_command_result);
    };
    Texts seen;
    int depth = 0;
    createCommand(
        L"t_nest",
        [&](const ParseInfo& info) {
            const std::wstring before = describe(info);
            if (depth++ % 2 == 0)
            {
                ph::ParseInfo again(L"t_nest a b", 1);
                ph::ParseLine(-1, again, CMD_CHAIN_OPEN);
            }
            seen.push_back(before + L" -> " + describe(info));
            return CMD_OK;
        },
        {}, -1, -1, 0);
    EXPECT_EQ(Script(L"t_nest a b", CMD_CHAIN_TAKEN), CMD_OK);
    EXPECT_EQ(Script(L"t_nest a b", CMD_CHAIN_TAKEN), CMD_OK);
    const std::wstring outer = L"t_nest a b|t_nest a b|3|0|" + std::to_wstring(main->unique_id) + L"|2";
    const std::wstring nested = L"t_nest a b|t_nest a b|3|1|-1|3";
    EXPECT_EQ(seen, (Texts{nested + L" -> " + nested, outer + L" -> " + outer, nested + L" -> " + nested,
                           outer + L" -> " + outer}));
}

// A segment whose expressions change it gets the tokens and texts of each run, as many tokens
// as the values give, and a run of it nested in its own command leaves the outer record as it
// was; all of it exactly as when a command macro (of another word) has every record built anew.
TEST_F(LineHandlingTest, ASegmentChangedByItsExpressionsGetsTheRecordOfEachRun)
{
    const auto setX = [this](const wchar_t* value) {
        run.Sys().variables.pushCurVal().insert_or_assign(L"x", VNVar(value, VNVarRange::TEMP_GLOBAL));
    };
    const auto describe = [](const ParseInfo& info) {
        std::wstring text = info.line + L"|" + info.line_non_parsed + L"|" + std::to_wstring(info.parse_type) +
                            L"|" + std::to_wstring(info.previous_command_result);
        for (const std::wstring& token : info.tokens)
            text += L"[" + token + L"]";
        return text;
    };
    Texts seen;
    bool nest = false;
    createCommand(
        L"t_desc",
        [&](const ParseInfo& info) {
            const std::wstring before = describe(info);
            if (std::exchange(nest, false))
            {
                setX(L"v");
                ph::ParseInfo again(L"t_desc {{x}} (1 + 1) | t_desc w (2 * 3)", 1);
                ph::ParseLine(-1, again, CMD_CHAIN_OPEN);
            }
            seen.push_back(before + L" -> " + describe(info));
            return CMD_OK;
        },
        {}, -1, -1, 0);
    const auto runAll = [&] {
        seen.clear();
        for (const wchar_t* value : {L"p q", L"r", L"s t u"})
        {
            setX(value);
            nest = std::wstring_view(value) == L"s t u";
            EXPECT_EQ(Script(L"t_desc {{x}} (1 + 1) | t_desc w (2 * 3)", CMD_CHAIN_TAKEN), CMD_OK);
        }
        return seen;
    };
    const Texts refilled = runAll();
    ASSERT_EQ(refilled.size(), 8u);
    EXPECT_EQ(refilled[0].substr(0, refilled[0].find(L" -> ")), L"t_desc p q 2|t_desc p q (1 + 1)|0|2[t_desc][p][q][2]");
    EXPECT_EQ(refilled[2].substr(0, refilled[2].find(L" -> ")), L"t_desc r 2|t_desc r (1 + 1)|0|2[t_desc][r][2]");
    for (const std::wstring& text : refilled)
        EXPECT_EQ(text.substr(0, text.find(L" -> ")), text.substr(text.find(L" -> ") + 4)) << "a record changed";

    run.Sys().commandMacros.pushCurVal().Set(L"t_other", MacroRes{L"t_rec other", L""});
    EXPECT_EQ(runAll(), refilled);
}

// A kept line runs the command its first word names at the moment: one made after the line
// was kept, and one the name map holds once an earlier segment of the same line changed the
// command names.
TEST_F(LineHandlingTest, AKeptLineRunsTheCommandItsFirstWordNamesAtTheMoment)
{
    Texts ran;
    const auto recorder = [&ran](const wchar_t* who) {
        return [&ran, who](const ParseInfo& info) {
            ran.push_back(std::wstring(who) + L": " + info.line);
            return CMD_OK;
        };
    };
    EXPECT_EQ(Script(L"t_new a"), CMD_UNMATCHED_LINE);
    createCommand(L"t_new", recorder(L"new"), {}, -1, -1, 0);
    EXPECT_EQ(Script(L"t_new a"), CMD_OK);

    createCommand(L"t_later", recorder(L"first"), {}, -1, -1, 0);
    const std::shared_ptr<NCommand> second = createCommand(L"t_second", recorder(L"second"), {}, -1, -1, 0);
    bool swap = false;
    createCommand(
        L"t_swap",
        [&](const ParseInfo&) {
            // The second command takes the name over.
            if (swap)
            {
                second->AddAlias(L"t_later");
                CCommandMgr::GetInstance().GetData().cmdNameMap[L"t_later"] = second;
            }
            return CMD_OK;
        },
        {}, -1, -1, 0);
    const std::wstring line = L"t_swap | t_later b";
    EXPECT_EQ(Script(line), CMD_OK);
    swap = true;
    EXPECT_EQ(Script(line), CMD_OK);
    EXPECT_EQ(ran, (Texts{L"new: t_new a", L"first: t_later b", L"second: t_later b"}));
}

// An error about a line is its own text and, on the next line, the engine's place: nothing
// says where the line is, and nothing more is said about the command.
TEST(ScriptErrorOriginTest, AnErrorIsItsTextAndTheEnginesPlaceAlone)
{
    krwtest::ScriptRunner run;
    run.Script("main.txt", "// errors on lines 3, 4 and 5\n\nbg bg_evening.png\nt_rec a | textItalic true\n. | t_rec b\n");
    ASSERT_TRUE(run.Start());
    run.Tick(16);
    ph::ParseInfo unknownFromObject(L"door", L"nosuchcommand");
    ph::ParseLine_Immediate(run.Main()->unique_id, unknownFromObject);
    ph::ParseInfo syncFromObject(L"door", L".t_rec c");
    ph::ParseLine_Immediate(run.Main()->unique_id, syncFromObject);

    Texts errors;
    for (const krwtest::LogCapture::Line& line : run.log.Lines())
        if (line.type == LogType::Error)
            errors.push_back(line.text);
    // The two texts of the sync prefix stand alone: no place is added to them.
    const struct
    {
        const wchar_t* text;
        bool place;
    } expected[] = {
        {L"unmatched line: 'bg bg_evening.png'", true},
        {L"Command: textItalic is not_implemented.", true},
        {L"command line starts with sync identifier '.' but no command given", false},
        {L"unmatched line: 'nosuchcommand'", true},
        {L"sync command cannot be from non-script source", false},
    };
    ASSERT_EQ(errors.size(), std::size(expected));
    for (size_t i = 0; i < errors.size(); ++i)
    {
        Texts lines;
        for (size_t start = 0; start <= errors[i].size();)
        {
            const size_t end = std::min(errors[i].find(L'\n', start), errors[i].size());
            lines.push_back(errors[i].substr(start, end - start));
            start = end + 1;
        }
        EXPECT_EQ(lines[0], expected[i].text);
        if (!expected[i].place)
        {
            EXPECT_EQ(lines.size(), 1u) << NHelper::toUtf8(errors[i]);
            continue;
        }
        ASSERT_EQ(lines.size(), 2u) << NHelper::toUtf8(errors[i]);
        EXPECT_TRUE(lines[1].starts_with(L"(Kirrow/src/") && lines[1].ends_with(L")")) << NHelper::toUtf8(errors[i]);
    }
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec a", L"t_rec b"}));
}

} // namespace

namespace {

// A jump to a bookmark the script lacks and a text line with no current textbox are errors a
// game maker meets in a first script: each is logged as its own text, nothing added.
TEST(ScriptErrorOriginTest, AMissingBookmarkAndAMissingTextboxAreTheirOwnText)
{
    const struct
    {
        const char* what;
        const char* script;
        const wchar_t* firstLine;
    } cases[] = {
        {"jump nowhere", "// a jump to no bookmark\njump nowhere\n",
         L"[warp_to_bookmark] bookmark: 'nowhere' does not exist. "},
        {"a text line without useTextbox", "// no textbox is the current one\n\n\"Hello.\n\n~t_rec after\n",
         L"no textbox exists with name: ''. cannot display line (curUseTextbox: '')"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        krwtest::ScriptRunner run;
        run.Script("main.txt", c.script);
        ASSERT_TRUE(run.Start());
        for (int tick = 0; tick < 5; ++tick)
            run.Tick(16);
        Texts firstLines;
        for (const krwtest::LogCapture::Line& line : run.log.Lines())
            if (line.type == LogType::Error)
                firstLines.push_back(line.text.substr(0, line.text.find(L'\n')));
        EXPECT_NE(std::find(firstLines.begin(), firstLines.end(), c.firstLine), firstLines.end())
            << NHelper::toUtf8(firstLines.empty() ? std::wstring(L"no error") : firstLines.front());
    }
}

} // namespace

namespace {

// A text block whose closing "~" line is missing shows the commands after it as text, and
// nothing is said of it: every line up to a "~" line runs as text, whatever word begins it.
// (t_block stands in for the text line that opens a block: the runner has no textbox, so the
// block's lines themselves are refused as text.)
TEST(TextBlockTest, ACommandWordInsideATextBlockIsTextAndNothingIsLogged)
{
    const struct
    {
        const char* what;
        const char* script;
        std::vector<std::wstring> recorded;
    } cases[] = {
        {"commands in an unclosed block", "t_block\nMira looks up.\nt_rec inside\nwait 100\n~t_rec after\n",
         {L"t_rec after"}},
        {"two blocks", "t_block\njump nowhere\n~t_rec between\nt_block\nThey go.\n  t_rec x\n~\nt_rec end\n",
         {L"t_rec between", L"t_rec end"}},
        {"commands after the closing line", "t_block\nMira looks up.\n~t_rec after\nt_rec next\n",
         {L"t_rec after", L"t_rec next"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        krwtest::ScriptRunner run;
        run.Script("main.txt", c.script);
        ASSERT_TRUE(run.Start());
        createCommand(
            L"t_block",
            [&run](const ParseInfo& info) {
                run.Parsers().GetParserByUniqueIdOrCur(info.source_parser_unique_id)->parsing_scenario.setCurVal(true);
                return CMD_OK;
            },
            {}, -1, -1, 0);
        run.TickUntilSettled();
        EXPECT_EQ(run.Recorded(), c.recorded);
        for (const krwtest::LogCapture::Line& line : run.log.Lines())
            EXPECT_NE(line.type, LogType::Warning) << NHelper::toUtf8(line.text);
    }
}

} // namespace
