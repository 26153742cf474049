// Temporary command lines in a script runner: when a pushed line runs (at once or after the
// parsers), how long it stays queued, who waits for it, the save flag, the fall-back to the
// base parser, and the unique-script lock.

#include "script/ParserMgr.h"

#include "core/CoreHelper.h"
#include "core/VNLayerMgr.h"
#include "commands/Command.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/ObjMgrLock.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/TemporaryParseInfo.h"
#include "foundation/DataCheck.h"
#include "support/FailedCheckRecorder.h"
#include "support/ScriptRunner.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace krw;
namespace ph = krw::ParseHandler;
using Texts = std::vector<std::wstring>;

class TemporaryLinesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        run.Script("main.txt", main_script);
        run.Script("called.txt", "t_rec called\nt_result 18\n");
        ASSERT_TRUE(run.Start());
        // t_push LINE: pushes LINE as a temporary line for its own parser, with the flags the
        // test set; the answer of the push is kept.
        createCommand(
            L"t_push",
            [this](const ParseInfo& info) {
                // An object-tree walk in progress while the line is pushed.
                const std::optional<ObjMgrLock> walk =
                    holdObjectLock ? ObjMgrLock::Create(L"test walk") : std::nullopt;
                TemporaryParseInfo line(ph::ParseInfo(ph::JoinTokens(info.tokens, 1), 1));
                line.source_parser_unique_id = info.source_parser_unique_id;
                line.block_source_parser_until_finished = block;
                pushed.push_back(run.Parsers().PushParseInfo_temporary(std::move(line), runAtOnce));
                return CMD_OK;
            },
            {}, 2, -1, 0);
        createCommand(
            L"t_lock",
            [this](const ParseInfo& info) {
                locked.push_back(run.Parsers().unique_script_lock(info.source_parser_unique_id));
                return CMD_OK;
            },
            {}, 1, 1, 0);
    }

    // A line pushed from outside any parser turn (a button, an event).
    std::optional<int32_t> Push(const std::wstring& line, int32_t source = -1, bool blocking = false)
    {
        return ph::PushTemporaryParse(source, ph::ParseInfo(line, 1), blocking);
    }

    std::shared_ptr<Parser> Main() { return run.Main(); }

    // The main parser goes on in another script, as a jump leaves it.
    void Jump(const std::string& name, const std::string& text)
    {
        run.Script(name, text);
        ASSERT_TRUE(Main()->warp_to_script(NFilepath(L"Scripts/" + NHelper::fromUtf8(name)), L""));
        Main()->setParserState(ParserState::PARSE_CONT);
    }

    const char* main_script = "t_rec main\n";
    krwtest::ScriptRunner run;
    bool block = false;
    bool runAtOnce = false;
    bool holdObjectLock = false;
    std::vector<std::optional<int32_t>> pushed;
    std::vector<bool> locked;
};

TEST_F(TemporaryLinesTest, AButtonLineRunsAfterTheParsersAndLeavesTheQueueNextFrame)
{
    const std::optional<int32_t> id = Push(L"t_rec button");
    ASSERT_TRUE(id);
    EXPECT_TRUE(run.Parsers().HasParseInfoTemporary(*id));
    EXPECT_TRUE(run.Recorded().empty()) << "no parser turn runs: the line waits for the frame";

    run.Tick();
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec main", L"t_rec button"}));
    EXPECT_TRUE(run.Parsers().HasParseInfoTemporary(*id)) << "finished, but queued until the next frame";

    run.Tick();
    EXPECT_FALSE(run.Parsers().HasParseInfoTemporary(*id));
    EXPECT_EQ(run.Recorded().size(), 2u) << "ran once";
}

TEST_F(TemporaryLinesTest, AScriptEventsHandlerArrivesAsATemporaryLine)
{
    CVNLayerMgr& layer = CVNLayerMgr::CreateInstance();
    layer.SetEvent(L"load", 2, L"t_rec loaded");
    EXPECT_TRUE(layer.TriggerEvent(L"load", 2));
    CVNLayerMgr::DestroyInstance();

    ASSERT_EQ(run.Parsers().GetTemporaries().size(), 1u);
    const TemporaryParseInfo& queued = run.Parsers().GetTemporaries().front();
    EXPECT_EQ(queued.source, L"event: 'load' type: '2'");
    EXPECT_EQ(queued.source_parser_unique_id, Main()->unique_id);
    EXPECT_FALSE(queued.block_source_parser_until_finished);
    run.Tick();
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec main", L"t_rec loaded"}));
}

TEST_F(TemporaryLinesTest, AQuotedEventHandlerIsQueuedAsStoredQuotesAndAll)
{
    CVNLayerMgr& layer = CVNLayerMgr::CreateInstance();
    layer.SetEvent(L"load", 1, L"\"t_rec first | t_rec second\"");
    EXPECT_TRUE(layer.TriggerEvent(L"load", 1));
    EXPECT_EQ(CoreHelper::SysVars().events.getCurVal().at(L"load").at(1), L"\"t_rec first | t_rec second\"")
        << "stored as written";
    CVNLayerMgr::DestroyInstance();

    ASSERT_EQ(run.Parsers().GetTemporaries().size(), 1u);
    EXPECT_EQ(run.Parsers().GetTemporaries().front().line, L"\"t_rec first | t_rec second\"");
    run.Tick();
    // One quoted word is no command line: the commands inside the quotes never run.
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec main"}));
}

TEST_F(TemporaryLinesTest, ARunAtOnceLineIsQueuedOnlyToRunAgain)
{
    TemporaryParseInfo key(ph::ParseInfo(L"t_rec key", 1));
    EXPECT_FALSE(run.Parsers().PushParseInfo_temporary(std::move(key), true));
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec key"}));
    EXPECT_TRUE(run.Parsers().GetTemporaries().empty());

    TemporaryParseInfo again(ph::ParseInfo(L"t_rec first | t_once 18 | t_rec last", 1));
    const std::optional<int32_t> id = run.Parsers().PushParseInfo_temporary(std::move(again), true);
    ASSERT_TRUE(id);
    ASSERT_EQ(run.Parsers().GetTemporaries().size(), 1u);
    EXPECT_EQ(run.Parsers().GetTemporaries().front().continue_parsing_command_index, std::optional<int32_t>(1));

    run.Tick();
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec key", L"t_rec first", L"t_rec main", L"t_rec last"}));
    run.Tick();
    EXPECT_FALSE(run.Parsers().HasParseInfoTemporary(*id));
}

TEST_F(TemporaryLinesTest, WhenALinePushedDuringATurnRuns)
{
    struct Case
    {
        const char* name;
        bool frameDue;
        bool objectWalk;
        bool atOnce;
        bool runsInTheTurn;
    };
    const Case cases[] = {
        {"a turn, nothing due", false, false, false, true},
        {"a frame due", true, false, false, false},
        {"an object walk", false, true, false, false},
        {"a frame due, run at once", true, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        run.ClearRecorded();
        pushed.clear();
        holdObjectLock = c.objectWalk;
        runAtOnce = c.atOnce;
        Jump("push.txt", "t_push t_rec pushed | t_rec same\n");
        run.SetFrameDue(c.frameDue);
        run.Tick();
        run.SetFrameDue(false);
        ASSERT_EQ(pushed.size(), 1u);
        EXPECT_EQ(pushed[0].has_value(), !c.runsInTheTurn);
        // A deferred line runs after the turn, in the same frame.
        EXPECT_EQ(run.Recorded(), c.runsInTheTurn ? (Texts{L"t_rec pushed", L"t_rec same"})
                                                  : (Texts{L"t_rec same", L"t_rec pushed"}));
    }
}

TEST_F(TemporaryLinesTest, ABlockingLineDeferredByADueFrameHoldsItsParserUntilItIsDropped)
{
    block = true;
    // Run at once during the turn: no wait.
    Jump("quick.txt", "t_push t_rec quick | t_rec rest\n");
    run.Tick();
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec quick", L"t_rec rest"}));
    EXPECT_TRUE(Main()->waiting_for_temp_parse_ids.empty());

    run.ClearRecorded();
    Jump("block.txt", "t_rec first | t_push t_rec inner | t_rec rest\nt_rec after\n");
    run.FrameDueAfterCommands(1);
    run.Tick();
    ASSERT_EQ(pushed.size(), 2u);
    ASSERT_TRUE(pushed[1]);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec first", L"t_rec inner"})) << "the queue ran after the turn";
    EXPECT_EQ(Main()->waiting_for_temp_parse_ids, Parser::IdSet{*pushed[1]});
    EXPECT_EQ(Main()->continue_parsing_command_index, std::optional<int32_t>(2));

    run.Tick();
    EXPECT_TRUE(Main()->waiting_for_temp_parse_ids.empty());
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec first", L"t_rec inner", L"t_rec rest", L"t_rec after"}));
}

TEST_F(TemporaryLinesTest, SaveCommandsAreMarkedWhenQueued)
{
    const struct
    {
        const wchar_t* line;
        bool isSave;
    } cases[] = {
        {L"quickSave 1 x", true},
        {L"save 3", true},
        {L"quickSave 1", false}, // not within quickSave's bounds
        {L"t_rec save", false},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(Push(c.line)) << NHelper::toUtf8(c.line);
        EXPECT_EQ(run.Parsers().GetTemporaries().back().is_save_command, c.isSave) << NHelper::toUtf8(c.line);
    }
}

TEST_F(TemporaryLinesTest, TheSourceParserFallsBackToTheBase)
{
    krwtest::FailedCheckRecorder checks;
    ASSERT_TRUE(Push(L"t_rec a", -1));
    EXPECT_EQ(run.Parsers().GetTemporaries().back().source_parser_unique_id, Main()->unique_id);
    ASSERT_TRUE(Push(L"t_rec b", 42));
    EXPECT_EQ(run.Parsers().GetTemporaries().back().source_parser_unique_id, Main()->unique_id);

    // A blocking line of a parser that has left the stack (a quick-menu button clicked after
    // the script that made it ended), pushed where it cannot run at once: nothing is left to hold,
    // and the line is queued for the base parser all the same, holding no parser. It was
    // refused, and the click never ran its command.
    ForgetReportedDataChecks();
    const std::optional<int32_t> clicked = Push(L"t_rec c", 42, true);
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(run.Parsers().HasParseInfoTemporary(*clicked));
    EXPECT_EQ(run.Parsers().GetTemporaries().back().source_parser_unique_id, Main()->unique_id);
    EXPECT_FALSE(run.Parsers().GetTemporaries().back().block_source_parser_until_finished);
    EXPECT_TRUE(Main()->waiting_for_temp_parse_ids.empty());
    EXPECT_TRUE(checks.Texts().empty());
    EXPECT_EQ(run.log.Count(L"FAILED CHECK: source_parser \n"), 0u);
    run.Tick();
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec main", L"t_rec a", L"t_rec b", L"t_rec c"}));
    run.Tick();
    EXPECT_FALSE(run.Parsers().HasParseInfoTemporary(*clicked));
    EXPECT_EQ(run.Recorded().size(), 4u) << "ran once";

    EXPECT_FALSE(Push(L"")) << "an empty line is refused";
}

// A queued line loaded with the largest id: no id is left for another line until the queue
// has run, so a new line is refused instead of sharing that id or taking a negative one.
TEST_F(TemporaryLinesTest, NoLineIsQueuedPastTheLargestId)
{
    TemporaryParseInfo loaded(ph::ParseInfo(L"t_rec loaded", 1));
    loaded.continue_parsing_command_index = 0;
    loaded.source_parser_unique_id = Main()->unique_id;
    loaded.unique_id = 2147483647;
    run.Parsers().GetTemporaries().push_back(loaded);
    run.Parsers().UpdateNextUniqueIds();

    EXPECT_FALSE(Push(L"t_rec a"));
    EXPECT_FALSE(Push(L"t_rec b"));
    EXPECT_EQ(run.log.Count(L"we have reached the maximum possible temporary lines."), 2u);
    ASSERT_EQ(run.Parsers().GetTemporaries().size(), 1u);
    EXPECT_EQ(run.Parsers().GetNextTemporaryUniqueId(), 2147483647);

    // Once the queue has run the ids are free again.
    run.Tick();
    run.Tick();
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec main", L"t_rec loaded"}));
    EXPECT_EQ(Push(L"t_rec c"), std::optional<int32_t>(0));
}

TEST_F(TemporaryLinesTest, TheUniqueScriptLock)
{
    krwtest::FailedCheckRecorder checks;
    // A lock from a parser that is not the base script of the top screen space.
    EXPECT_FALSE(run.Parsers().unique_script_lock(5));
    EXPECT_TRUE(run.log.Contains(L"unique_script_lock attempted for id: 5, but not screenspace base script\n("));
    EXPECT_FALSE(run.Parsers().UniqueScriptLock());
    EXPECT_FALSE(run.Parsers().unique_script_unlock());
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"_unique_script_locked"), std::wstring::npos);

    // Taken from a queued line: the rest of the queue is dropped in that frame.
    ASSERT_TRUE(Push(L"t_lock"));
    ASSERT_TRUE(Push(L"t_rec dropped"));
    run.Tick();
    EXPECT_EQ(locked, std::vector<bool>{true});
    EXPECT_EQ(run.Parsers().UniqueScriptLock(), std::optional<int32_t>(Main()->unique_id));
    EXPECT_TRUE(run.Parsers().GetTemporaries().empty());
    EXPECT_EQ(run.Recorded(), Texts{L"t_rec main"});

    // Held: pushes are refused and nothing queued runs.
    EXPECT_FALSE(Push(L"t_rec refused"));
    EXPECT_TRUE(run.Parsers().GetTemporaries().empty());

    EXPECT_TRUE(run.Parsers().unique_script_unlock());
    EXPECT_TRUE(Push(L"t_rec accepted"));
}

TEST_F(TemporaryLinesTest, TheLockStopsTheParsersAboveTheBase)
{
    Jump("calls.txt", "t_call called.txt\n");
    run.Tick();
    ASSERT_EQ(run.Parsers().GetParserCount(), 2u);
    const std::shared_ptr<Parser> called = run.Parsers().GetParserAtIndex(1);

    EXPECT_TRUE(run.Parsers().unique_script_lock(Main()->unique_id));
    EXPECT_EQ(called->getParserState(), ParserState::PARSE_SCRIPT_FIN);
    run.Tick();
    EXPECT_EQ(run.Parsers().GetParserCount(), 1u);
    EXPECT_TRUE(Main()->waiting_for_branch_script_ids.empty());
}

TEST_F(TemporaryLinesTest, NoParserWaitsForEver)
{
    // A rebase empties the queue and releases the waits on the dropped lines.
    block = true;
    Jump("block.txt", "t_push t_result 18 | t_rec rest\n");
    run.SetFrameDue(true);
    run.Tick();
    run.SetFrameDue(false);
    ASSERT_EQ(pushed.size(), 1u);
    ASSERT_TRUE(pushed[0]);
    EXPECT_FALSE(Main()->waiting_for_temp_parse_ids.empty());
    run.Tick();
    EXPECT_FALSE(Main()->waiting_for_temp_parse_ids.empty()) << "the line asks to run again every frame";

    run.Parsers().RebaseOnScreenspaces();
    EXPECT_TRUE(run.Parsers().GetTemporaries().empty());
    EXPECT_TRUE(Main()->waiting_for_temp_parse_ids.empty());
    run.Tick();
    EXPECT_EQ(run.Recorded(), Texts{L"t_rec rest"});

    // An unfinished line of a parser that has left the stack is dropped at the next drop.
    block = false;
    run.Script("pusher.txt", "t_push t_result 18\n");
    Jump("caller.txt", "t_call pusher.txt\n");
    pushed.clear();
    run.Tick(); // main calls pusher
    run.Tick(); // pusher pushes its line and reaches its end
    ASSERT_EQ(pushed.size(), 1u);
    ASSERT_TRUE(pushed[0]);
    EXPECT_TRUE(run.Parsers().HasParseInfoTemporary(*pushed[0]));
    run.Tick(); // pusher leaves the stack, and its line at the drop that follows
    EXPECT_EQ(run.Parsers().GetParserCount(), 1u);
    EXPECT_FALSE(run.Parsers().HasParseInfoTemporary(*pushed[0]));
}

// What a script shows after each step: its records, the queued temporary lines, whether the
// main parser waits for one of them, the main parser's line and the current parse line.
struct InlineStepView
{
    Texts recorded;
    std::vector<std::wstring> queued;
    bool waiting = false;
    int32_t line = 0;
    std::wstring parseLine;
    bool operator==(const InlineStepView&) const = default;
};

std::vector<InlineStepView> InlineStepsOf(const std::string& script, int steps)
{
    krwtest::ScriptRunner run;
    run.Script("main.txt", script);
    run.Script("callee.txt", "var n = 0\nbookmark again\nvar n += 1\nt_rec callee\nif (n < 3) jump again\n");
    std::vector<InlineStepView> views;
    if (!run.Start())
        return views;
    for (int step = 0; step < steps; ++step)
    {
        run.Tick();
        InlineStepView view{run.Recorded(), {}, !run.Main()->waiting_for_temp_parse_ids.empty(), run.Main()->readlineno,
                      ph::GetCurParseLine()};
        for (const TemporaryParseInfo& line : run.Parsers().GetTemporaries())
            view.queued.push_back(line.line);
        views.push_back(std::move(view));
    }
    return views;
}

TEST(TemporaryLinesInlineTest, TheInlineCommandOfAnIfRunsAsItsJoinedTextWouldRun)
{
    // Each inline command once as plain words (handed to its command at once) and once as
    // one quoted token, which is unquoted and handled as a line of text: every step looks
    // the same.
    struct Case
    {
        const char* name;
        const char* line; // {}: the inline command
        const char* command;
        Texts recordedAtEnd;
    };
    const Case cases[] = {
        {"a command", "if (true) {}\nt_rec next\n", "t_rec a", {L"t_rec a", L"t_rec next"}},
        {"the else part", "if (false) t_rec no else {}\nt_rec next\n", "t_rec b", {L"t_rec b", L"t_rec next"}},
        {"a jump back", "var k = 0\nbookmark top\nvar k += 1\nt_rec pass\nif (k < 3) {}\nt_rec next\n",
         "jump top", {L"t_rec pass", L"t_rec pass", L"t_rec pass", L"t_rec next"}},
        {"a jump forward past a line", "if (true) {}\nt_rec skipped\nbookmark on\nt_rec next\n", "jump on",
         {L"t_rec next"}},
        {"a command that asks to run again", "if (true) {}\nt_rec next\n", "t_once 18 x", {L"t_rec next"}},
        {"a jump in a called script", "t_call callee.txt\nif (true) {}\n", "t_rec main",
         {L"t_rec callee", L"t_rec callee", L"t_rec callee", L"t_rec main"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string plain = fmt::format(fmt::runtime(c.line), c.command);
        const std::string quoted = fmt::format(fmt::runtime(c.line), std::string("\"") + c.command + "\"");
        const std::vector<InlineStepView> plainSteps = InlineStepsOf(plain, 4);
        const std::vector<InlineStepView> quotedSteps = InlineStepsOf(quoted, 4);
        ASSERT_EQ(plainSteps.size(), 4u);
        EXPECT_TRUE(plainSteps == quotedSteps);
        for (size_t step = 0; step < plainSteps.size() && step < quotedSteps.size(); ++step)
        {
            SCOPED_TRACE(step);
            EXPECT_EQ(plainSteps[step].recorded, quotedSteps[step].recorded);
            EXPECT_EQ(plainSteps[step].queued, quotedSteps[step].queued);
            EXPECT_EQ(plainSteps[step].waiting, quotedSteps[step].waiting);
            EXPECT_EQ(plainSteps[step].line, quotedSteps[step].line);
            EXPECT_EQ(plainSteps[step].parseLine, quotedSteps[step].parseLine);
        }
        EXPECT_EQ(plainSteps.back().recorded, c.recordedAtEnd);
    }
}

TEST(TemporaryLinesInlineTest, AnInlineCommandThatAsksToRunAgainHoldsItsParserUntilItIsDropped)
{
    const std::vector<InlineStepView> steps = InlineStepsOf("if (true) t_once 18 x\nt_rec next\n", 2);
    ASSERT_EQ(steps.size(), 2u);
    // Queued from its first segment and run again after the parsers, where it finishes; the
    // parser waits until the drop at the next step.
    EXPECT_EQ(steps[0].queued, Texts{L"t_once 18 x"});
    EXPECT_TRUE(steps[0].waiting);
    EXPECT_TRUE(steps[0].recorded.empty());
    EXPECT_TRUE(steps[1].queued.empty());
    EXPECT_FALSE(steps[1].waiting);
    EXPECT_EQ(steps[1].recorded, Texts{L"t_rec next"});
}

} // namespace
