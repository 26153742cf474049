// The parser's turn and its line loop, run through the headless script runner.

#include "script/Parser.h"

#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "foundation/Helper.h"
#include "foundation/StopRequest.h"
#include "gamestate/SysVars.h"
#include "script/ParserMgr.h"
#include "support/ScriptRunner.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

// The braces pick the vector's iterator-range constructor, because a pointer into the list cannot
// become a std::wstring. Each element is converted on the way, so the result compares directly
// with what Recorded() returns.
std::vector<std::wstring> ReadLines(std::initializer_list<const wchar_t*> lines) { return {lines.begin(), lines.end()}; }

// Each copy ends with a newline, the last one included. That final newline does not count as a
// further line: Repeat("t_rec m", 6000) is read to its end with readlineno at 6000.
std::string Repeat(const std::string& line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line + "\n";
    return text;
}

TEST(ParserReadTest, ThreeLinesInOneTurnReachTheEndOfTheScript)
{
    krwtest::ScriptRunner run;
    run.Script("main.txt", "t_rec a\nt_rec b\nt_rec c");
    ASSERT_TRUE(run.Start());
    run.Tick();
    const std::shared_ptr<Parser> main = run.Main();
    EXPECT_EQ(run.Recorded(), ReadLines({L"t_rec a", L"t_rec b", L"t_rec c"}));
    // readlineno is the number of the last line read, counting from 1, with 0 meaning that nothing
    // has been read yet.
    EXPECT_EQ(main->readlineno, 3);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
    EXPECT_TRUE(main->isEOF());
    EXPECT_EQ(main->GetCurrentLineText(), L"t_rec c");
    EXPECT_EQ(run.log.Count(L"[Parser::ReadScriptBreak] end of file"), 1u);
    EXPECT_TRUE(run.log.Contains(
        L"ms. script:'/scripts/main.txt'(idx:0) read until line:3 (from:0) (main:3) (read mode:0) \n\n"));

    // At the end the main parser stays and reads nothing more.
    run.Tick();
    EXPECT_EQ(run.Parsers().GetParserCount(), 1u);
    EXPECT_EQ(run.Recorded().size(), 3u);
    // The second turn does not even log a duration, so the finished parser did not go through
    // another read.
    EXPECT_EQ(run.log.Count(L"[Parser::ReadScript] duration:"), 1u);
}

TEST(ParserReadTest, ATimeWaitEndsInTheTurnItsDeltasReachItAndReadsOn)
{
    krwtest::ScriptRunner run;
    run.Script("main.txt", "t_delay 100\nt_rec after\nt_rec end");
    ASSERT_TRUE(run.Start());
    // The turn that runs t_delay adds nothing to the time passed: its 16 ms went by before the
    // wait began. Counting starts with the next turn, which is why the loop below expects 16.0 *
    // turn and not one step more.
    run.Tick(16);
    EXPECT_EQ(run.Main()->getParserState(), ParserState::WAIT_TIME);
    EXPECT_EQ(run.Main()->readlineno, 1);
    EXPECT_TRUE(run.log.Contains(L"parser wait event. _ParserState:WAIT_TIME"));
    for (int turn = 1; turn <= 6; ++turn)
    {
        run.Tick(16);
        EXPECT_TRUE(run.Recorded().empty()) << turn;
        // Exact comparison is fine for these doubles, since small multiples of 16 have no rounding
        // error. After the sixth turn 96 ms have passed, still short of 100.
        EXPECT_EQ(run.Main()->GetScriptDelayPassed(), 16.0 * turn);
    }
    // The seventh delta brings the sum to 112 ms, the first value to reach 100. The wait ends and
    // both remaining lines run within this same turn, so no turn is lost between the end of a wait
    // and the next line.
    run.Tick(16);
    EXPECT_TRUE(run.log.Contains(L"[Parser:Continue] WAIT TIME COMPLETE. duration:100ms (actual:112ms)"));
    EXPECT_EQ(run.Recorded(), ReadLines({L"t_rec after", L"t_rec end"}));
    // Total and passed time both go back to 0, so a later delay starts its count from nothing.
    EXPECT_EQ(run.Main()->GetScriptDelayTotal(), 0.0);
    EXPECT_EQ(run.Main()->GetScriptDelayPassed(), 0.0);
}

TEST(ParserReadTest, ALineWaitingForAFetchRunsAgainOnceTheLoaderIsIdle)
{
    krwtest::ScriptRunner run;
    run.Script("main.txt", "t_rec a\nt_once 19\nt_rec c");
    ASSERT_TRUE(run.Start());
    // The fetch is held before the first turn, so that t_once finds it still running and has to
    // wait.
    run.HoldFetch();
    run.Tick();
    const std::shared_ptr<Parser> main = run.Main();
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_THREADED_RESOURCE_FETCH);
    EXPECT_EQ(main->readlineno, 1); // the line before: the fetching line is read again
    EXPECT_EQ(main->continue_parsing_command_index, 0);
    // t_rec a and the first try of t_once. A command that ends up waiting counts as run, which is
    // how the repeat shows up in the count further down.
    EXPECT_EQ(run.CommandsRun(), 2);

    run.Tick(); // still fetching: nothing runs
    EXPECT_EQ(run.CommandsRun(), 2);
    EXPECT_EQ(main->readlineno, 1);

    run.ReleaseFetch();
    run.Tick();
    EXPECT_EQ(run.CommandsRun(), 4); // t_once again, then t_rec c
    EXPECT_EQ(run.Recorded(), ReadLines({L"t_rec a", L"t_rec c"}));
    EXPECT_EQ(main->readlineno, 3);
    EXPECT_FALSE(main->continue_parsing_command_index);
}

TEST(ParserReadTest, AParallelScriptReadsOneRealLinePerTurn)
{
    krwtest::ScriptRunner run;
    // An empty line follows each command, so the turns below also show that empty lines are passed
    // over without using up a turn of their own.
    std::string parallel;
    for (int i = 1; i <= 10; ++i)
        parallel += "t_rec p" + std::to_string(i) + "\n\n";
    run.Script("main.txt", "t_call par.txt parallel").Script("par.txt", parallel);
    ASSERT_TRUE(run.Start());
    run.Tick(); // the main script starts it; it reads from the next step on
    // This has to stop the test on failure, because the parser at index 1 is fetched right after
    // it.
    ASSERT_EQ(run.Parsers().GetParserCount(), 2u);
    const std::shared_ptr<Parser> par = run.Parsers().GetParserAtIndex(1);
    for (size_t turn = 1; turn <= 10; ++turn)
    {
        run.Tick();
        // An assertion that ends the test, since back() on an empty vector would be undefined.
        ASSERT_EQ(run.Recorded().size(), turn);
        EXPECT_EQ(run.Recorded().back(), L"t_rec p" + std::to_wstring(turn));
        EXPECT_EQ(par->getParserState(), ParserState::PARALLEL_SCRIPT_YIELD) << turn;
    }
    // Only the empty rest of the script is left after the tenth command, so this turn reaches the
    // end instead of yielding. The manager still holds the finished parser here and drops it in
    // the turn after.
    run.Tick();
    EXPECT_EQ(par->getParserState(), ParserState::PARSE_FIN);
    EXPECT_TRUE(par->IsFinished());
    run.Tick();
    EXPECT_EQ(run.Parsers().GetParserCount(), 1u);
}

TEST(ParserReadTest, ADueFrameYieldsAfterARealLineNotAfterEmptyLines)
{
    krwtest::ScriptRunner run;
    run.Script("main.txt", "\n\nt_rec a\n\nt_rec b");
    ASSERT_TRUE(run.Start());
    run.SetFrameDue(true);
    run.Tick();
    EXPECT_EQ(run.Recorded(), ReadLines({L"t_rec a"}));
    EXPECT_EQ(run.Main()->readlineno, 3);
    EXPECT_EQ(run.Main()->getParserState(), ParserState::WAIT_CORE_UPDATE);
    run.Tick();
    EXPECT_EQ(run.Recorded(), ReadLines({L"t_rec a", L"t_rec b"}));
    // The frame is still due after t_rec b, but that was the last line: reaching the end decides
    // the state, not the yield.
    EXPECT_EQ(run.Main()->getParserState(), ParserState::PARSE_FIN);
}

TEST(ParserReadTest, AFrameFallingDueInTheMiddleOfATurnEndsItAfterTheLine)
{
    krwtest::ScriptRunner run;
    run.Script("main.txt", Repeat("t_rec x", 5));
    ASSERT_TRUE(run.Start());
    // Unlike a frame that is due from the start, this one falls due while lines are being read, so
    // the check has to be made between lines and not just once when the turn begins.
    run.FrameDueAfterCommands(2);
    run.Tick();
    EXPECT_EQ(run.Recorded().size(), 2u);
    EXPECT_EQ(run.Main()->readlineno, 2);
    EXPECT_EQ(run.Main()->getParserState(), ParserState::WAIT_CORE_UPDATE);
    run.Tick();
    // The remaining three lines run in one turn, as no further frame falls due.
    EXPECT_EQ(run.Recorded().size(), 5u);
}

// Returns -1 both for a name that is not there and for one without a value. The counters in these
// scripts start at 0 and only grow, so -1 cannot be mistaken for a real count.
double ReadTestLocalNumber(const Parser& parser, const std::wstring& name)
{
    const auto& vars = parser.variables.getCurVal();
    const auto found = vars.find(name);
    return found == vars.end() || !found->second.value ? -1.0 : found->second.value->number;
}

TEST(ParserReadTest, AScriptThatNeverYieldsStopsAfterItsFiveThousandthLineWhileNoFrameIsDue)
{
    // The clock held (or moved by the commands alone, far short of the 20 ms fixed step): no
    // frame falls due, so nothing but the read-line limit ends the turn, however fast or slow
    // the lines run.
    const std::wstring message =
        L"Parser::ReadScript_Parse breaking. potential infinite loop: read more than limited line count: 5000";
    const struct
    {
        const char* name;
        std::string script;
        double lastI; // the loop counter when the turn stopped; -1 for no loop
    } cases[] = {
        // Lines 1 to 5000 of 6000 run, and line 5000 is the last one read.
        {"6000 lines", Repeat("t_rec m", 6000), -1.0},
        // The bookmark is read once (a jump lands after it); then two lines an iteration.
        {"endless loop", "var i = 0\nbookmark loop\nvar i += 1\njump loop\n", 2499.0},
        // Three lines an iteration of 1 us each: 1.7 ms in all, no frame due.
        {"endless loop of 1 us", "var i = 0\nbookmark loop\nvar i += 1\nt_spend 1\njump loop\n", 1666.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        krwtest::ScriptRunner run;
        run.Script("main.txt", c.script);
        ASSERT_TRUE(run.Start());
        CTimeMgr& time = CTimeMgr::GetInstance();
        for (int step = 0; step < 3; ++step)
        {
            // Start the frame clock afresh before each step, so that time spent on setup and
            // checks does not make a frame due and end the turn before the line limit does.
            time.ResetTimePoints();
            run.Parsers().Continue(16.0);
            // Stopped in the first step, it reads nothing in the next ones and says so once.
            EXPECT_EQ(run.Main()->getParserState(), ParserState::PARSE_FIN_MAYBE_INFINITE_LOOP) << "step " << step;
            EXPECT_EQ(run.log.Count(message), 1u) << "step " << step;
            if (c.lastI < 0)
            {
                EXPECT_EQ(run.Main()->readlineno, 5000);
                EXPECT_EQ(run.Recorded().size(), 5000u);
            }
            else
            {
                EXPECT_EQ(ReadTestLocalNumber(*run.Main(), L"i"), c.lastI);
            }
        }
        // Stopping at the limit is not the end of the script: the parser keeps its place and can
        // be set going again.
        EXPECT_FALSE(run.Main()->isEOF());
    }
}

TEST(ParserReadTest, TheJumpOfAnIfRunsAtOnceUnlessAFrameIsDueAndThenWaitsForTheNextStep)
{
    const std::string loop = "var i = 0\nbookmark loop\nvar i += 1\nif (i < 50) jump loop\nt_rec done\n";
    {
        krwtest::ScriptRunner run;
        run.Script("main.txt", loop);
        ASSERT_TRUE(run.Start());
        CTimeMgr::GetInstance().ResetTimePoints();
        run.Parsers().Continue(16.0);
        EXPECT_EQ(ReadTestLocalNumber(*run.Main(), L"i"), 50.0);
        EXPECT_EQ(run.Recorded(), ReadLines({L"t_rec done"}));
        EXPECT_TRUE(run.Parsers().GetTemporaries().empty());
        // The condition holds for i from 1 to 49 and fails at 50, which gives 49 jumps for 50
        // passes.
        EXPECT_EQ(run.log.Count(L"[warp_to_bookmark] jumping from line:4 to found bookmark: 'loop' (line:2)"), 49u);
    }
    {
        // A due frame: one line a turn, and the if (fourth turn) queues its jump,
        // which runs after the parsers; the parser waits until it is dropped in the next step.
        krwtest::ScriptRunner run;
        run.Script("main.txt", loop);
        ASSERT_TRUE(run.Start());
        run.SetFrameDue(true);
        // The four turns read the var line, the bookmark, the increment and the if, so the counter
        // has been raised once.
        for (int turn = 0; turn < 4; ++turn)
            run.Tick();
        EXPECT_EQ(ReadTestLocalNumber(*run.Main(), L"i"), 1.0);
        ASSERT_EQ(run.Parsers().GetTemporaries().size(), 1u);
        EXPECT_EQ(run.Parsers().GetTemporaries().front().line, L"jump loop");
        EXPECT_FALSE(run.Main()->waiting_for_temp_parse_ids.empty());
        EXPECT_EQ(run.Main()->readlineno, 2);
        run.Tick();
        EXPECT_TRUE(run.Parsers().GetTemporaries().empty());
        EXPECT_TRUE(run.Main()->waiting_for_temp_parse_ids.empty());
        EXPECT_EQ(ReadTestLocalNumber(*run.Main(), L"i"), 2.0);
    }
}

TEST(ParserReadTest, TheLineLimitStopsEachTurnAfterItsFiveThousandthLine)
{
    krwtest::ScriptRunner run;
    run.Script("main.txt", Repeat("t_rec m", 6000)).Script("second.txt", Repeat("t_rec s", 6000));
    ASSERT_TRUE(run.Start());
    const NFilepath path(L"/scripts/second.txt");
    std::shared_ptr<Parser> second = Parser::Create(path.filepath_from_krw_top(), path, 1);
    ASSERT_TRUE(run.Parsers().PushParser(second));
    // The parser was pushed by hand and not started by a t_call, so the test sets it reading
    // itself. It is not a parallel script either, and so can read thousands of lines in a turn.
    ASSERT_TRUE(second->setParserState(ParserState::PARSE_CONT));

    run.Tick();
    const std::wstring message =
        L"Parser::ReadScript_Parse breaking. potential infinite loop: read more than limited line count: 5000";
    for (const std::shared_ptr<Parser>& parser : {run.Main(), second})
    {
        EXPECT_EQ(parser->readlineno, 5000);
        EXPECT_EQ(parser->getParserState(), ParserState::PARSE_FIN_MAYBE_INFINITE_LOOP);
    }
    // Each turn counts from 0 again and logs once.
    EXPECT_EQ(run.Recorded().size(), 10000u);
    EXPECT_EQ(run.log.Count(message), 2u);

    // Stopped until something sets PARSE_CONT again.
    run.Tick();
    EXPECT_EQ(run.Recorded().size(), 10000u);
    ASSERT_TRUE(run.Main()->setParserState(ParserState::PARSE_CONT));
    run.Tick();
    EXPECT_EQ(run.Main()->readlineno, 6000); // the last line
    EXPECT_EQ(run.Recorded().size(), 11000u);
}

TEST(ParserReadTest, WithoutAllowParseNothingIsReadAndTheTimeStands)
{
    krwtest::ScriptRunner run;
    run.Script("main.txt", "t_rec a");
    ASSERT_TRUE(run.Start());
    const std::shared_ptr<Parser> main = run.Main();
    main->allow_parse.setCurVal(false);
    run.Tick();
    EXPECT_EQ(main->readlineno, 0);

    main->SetScriptDelay(10);
    // Two deltas of 16 ms would be more than enough for the 10 ms delay, yet none of it is counted
    // while parsing is not allowed.
    run.Tick(16);
    run.Tick(16);
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_TIME);
    EXPECT_EQ(main->GetScriptDelayPassed(), 0.0);

    // Polled waits and yields still end.
    const ParserState ending[] = {ParserState::WAIT_THREADED_RESOURCE_FETCH, ParserState::WAIT_ASYNC_RESOURCE_FETCH,
                                  ParserState::PARALLEL_SCRIPT_YIELD, ParserState::WAIT_CORE_UPDATE,
                                  ParserState::ENGINE_STATE_YIELD, ParserState::WAIT_PARSE_EVENT,
                                  ParserState::WAIT_OBJECT_DESTRUCTION, ParserState::WAIT_TWEEN_FINISH,
                                  ParserState::WAIT_ANIMATION_FINISH};
    for (const ParserState state : ending)
    {
        // Go through PARSE_CONT first, so that each wait is entered from the same state; the first
        // pass also leaves the unfinished time wait this way.
        ASSERT_TRUE(main->setParserState(ParserState::PARSE_CONT));
        ASSERT_TRUE(main->setParserState(state));
        run.Tick();
        // With reading still off, the parser rests in PARSE_CONT once the wait is over. Otherwise
        // it would read on to the end in the same turn and the state would be PARSE_FIN.
        EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT) << static_cast<int>(state);
    }
    EXPECT_EQ(main->readlineno, 0);
    EXPECT_TRUE(run.Recorded().empty());

    main->allow_parse.setCurVal(true);
    run.Tick();
    EXPECT_EQ(run.Recorded(), ReadLines({L"t_rec a"}));
}

TEST(ParserReadTest, WaitsThatOnlyTheirObjectEndsHoldTheScript)
{
    krwtest::ScriptRunner run;
    run.Script("main.txt", "t_rec a");
    ASSERT_TRUE(run.Start());
    const std::shared_ptr<Parser> main = run.Main();
    ASSERT_TRUE(main->setParserState(ParserState::WAIT_BTNSEL));
    main->wait_btn_prefix.setCurVal(L"choice");
    run.Tick();
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_BTNSEL);
    EXPECT_EQ(main->GetWaitBtnPrefix(), L"choice");
    EXPECT_TRUE(run.Recorded().empty());

    // Out of the button wait the prefix is forgotten.
    ASSERT_TRUE(main->setParserState(ParserState::PARSE_CONT));
    run.Tick();
    EXPECT_EQ(main->GetWaitBtnPrefix(), L"");
    EXPECT_EQ(run.Recorded(), ReadLines({L"t_rec a"}));
}

TEST(ParserReadTest, ObjectWaitsWithNoSuchObjectsEndAtTheNextTurn)
{
    for (const ParserState state :
         {ParserState::WAIT_OBJECT_DESTRUCTION, ParserState::WAIT_TWEEN_FINISH, ParserState::WAIT_ANIMATION_FINISH})
    {
        // A new runner for each state, because the single line of the script can be read only
        // once.
        krwtest::ScriptRunner run;
        run.Script("main.txt", "t_rec a");
        ASSERT_TRUE(run.Start());
        const std::shared_ptr<Parser> main = run.Main();
        ASSERT_TRUE(main->setParserState(state));
        main->_wait_obj_names.setCurVal({L"bg", L"chara"});
        // One turn finds that no such objects exist, empties the list of names and reads the line.
        run.Tick();
        EXPECT_TRUE(main->_wait_obj_names.getCurVal().empty()) << static_cast<int>(state);
        EXPECT_EQ(run.Recorded(), ReadLines({L"t_rec a"})) << static_cast<int>(state);
    }
}

TEST(ParserReadTest, ErrorResultsDoNotStopTheLoop)
{
    krwtest::ScriptRunner run;
    run.Script("main.txt", "t_result 12\nt_result 15\nno_such_command\nt_rec after");
    ASSERT_TRUE(run.Start());
    run.Tick();
    EXPECT_EQ(run.Recorded(), ReadLines({L"t_rec after"}));
    // All four lines were read, the unknown command among them, so a failed line is passed over
    // and not tried again.
    EXPECT_EQ(run.Main()->readlineno, 4);
}

TEST(ParserReadTest, AClosingEngineStopsReading)
{
    krwtest::ScriptRunner run;
    run.Script("main.txt", "t_rec a\nt_rec b");
    ASSERT_TRUE(run.Start());
    CoreHelper::CoreVars().engineState = EngineState::saveWrite;
    run.Tick();
    EXPECT_EQ(run.Main()->getParserState(), ParserState::ENGINE_STATE_YIELD);
    EXPECT_TRUE(run.Recorded().empty());
    run.Tick(); // still busy
    EXPECT_EQ(run.Main()->getParserState(), ParserState::ENGINE_STATE_YIELD);
    CoreHelper::CoreVars().engineState = EngineState::normal;
    // Back in the normal state, the same turn that ends the yield also reads both lines.
    run.Tick();
    EXPECT_EQ(run.Recorded().size(), 2u);

    // A close request: no reading at all.
    CoreHelper::CoreVars().closeRequested = true;
    EXPECT_FALSE(run.Main()->ReadScript(-1));
}

// A signal's stop request ends the turn as a close request does, at the line after it, while
// no frame falls due (as in a loop of saves, each of which resets the frame clock): the loop
// then takes the signal at once instead of after the read-line limit.
TEST(ParserReadTest, AStopRequestEndsTheTurnAtTheNextLine)
{
    const struct
    {
        const char* name;
        bool beforeTheTurn; // requested before the turn, else by t_stop on the loop's second pass
        double iAtTheStop; // -1: not set yet
    } cases[] = {
        {"before the turn", true, -1.0},
        {"in the middle of the turn", false, 2.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        krwtest::ScriptRunner run;
        run.Script("main.txt", "var i = 0\nbookmark loop\nvar i += 1\nif (i == 2) t_stop\njump loop\n");
        ASSERT_TRUE(run.Start());
        if (c.beforeTheTurn)
            RequestStop();
        CTimeMgr::GetInstance().ResetTimePoints();
        run.Parsers().Continue(16.0);
        EXPECT_EQ(run.Main()->getParserState(), ParserState::ENGINE_STATE_YIELD);
        // In the middle case the counter stays at 2: the turn ended before the jump could lead to
        // another increment.
        EXPECT_EQ(ReadTestLocalNumber(*run.Main(), L"i"), c.iAtTheStop);

        // Only the turn ended: without the request the script reads on where it stopped.
        ClearStopRequest();
        run.Parsers().Continue(16.0);
        // The first case passes i == 2 only now, where t_stop ends the turn again: 2 is more than
        // -1 + 2. In the second case that pass is over, so the loop runs on well beyond 4.
        EXPECT_GT(ReadTestLocalNumber(*run.Main(), L"i"), c.iAtTheStop + 2.0);
    }
}

TEST(ParserReadTest, AScriptHoldEndsTheTurnOutsideGameplayOnly)
{
    // The hold is static and outlives the runner. A failed ASSERT returns from the test at once,
    // so a destructor clears it on that path too and later tests can read their scripts.
    struct HoldReset
    {
        ~HoldReset() { CoreVars::SetParseHoldRequested(false); }
    } holdReset;
    for (const bool gameplay : {true, false})
    {
        krwtest::ScriptRunner run;
        run.Script("main.txt", "t_rec a\nt_rec b");
        ASSERT_TRUE(run.Start());
        CoreVars::SetParseHoldRequested(true);
        CoreHelper::CoreVars().gameplaymode = gameplay;
        run.Tick();
        if (gameplay)
        {
            EXPECT_EQ(run.Recorded(), ReadLines({L"t_rec a", L"t_rec b"}));
            continue;
        }
        // A held parser reports PARSE_FIN just as a finished one does. Only isEOF tells the two
        // apart.
        EXPECT_EQ(run.Main()->getParserState(), ParserState::PARSE_FIN);
        EXPECT_TRUE(run.Recorded().empty());
        EXPECT_FALSE(run.Main()->isEOF());
        // Released, the tool sets the parser going again.
        CoreVars::SetParseHoldRequested(false);
        ASSERT_TRUE(run.Main()->setParserState(ParserState::PARSE_CONT));
        run.Tick();
        EXPECT_EQ(run.Recorded(), ReadLines({L"t_rec a", L"t_rec b"}));
    }
}

TEST(ParserReadTest, ReadingUpToALineStopsAfterIt)
{
    krwtest::ScriptRunner run;
    run.Script("main.txt", "t_rec a\nt_rec b\nt_rec c\nt_rec d");
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(run.Main()->ReadScript(2)); // lines count from 1
    EXPECT_EQ(run.Recorded(), ReadLines({L"t_rec a", L"t_rec b"}));
    EXPECT_EQ(run.Main()->readlineno, 2);
}

// A script from elsewhere with a byte that is not UTF-8 reads as the one text
// "invalid_string": none of its commands runs.
TEST(ParserReadTest, ABadByteMakesTheScriptTheTextInvalidString)
{
    krwtest::ScriptRunner run;
    run.Script("main.txt", "t_rec one\nt_rec tw\xFF" "o\nt_rec three");
    ASSERT_TRUE(run.Start());
    run.Tick();
    // The first line is valid by itself and still does not run, because the text is replaced as a
    // whole and not line by line.
    EXPECT_TRUE(run.Recorded().empty());
    EXPECT_EQ(run.Main()->GetScriptLines(), std::vector<std::wstring>{L"invalid_string"});
}

TEST(ParserReadTest, ABlockCommentNeverClosedRunsNothingToTheEndAndSaysNothingOfIt)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::wstring> recorded;
    };
    // In the second case the closing mark has text after it on its line, which does not end the
    // comment, so the last line stays hidden as well.
    const Case cases[] = {
        {"closed", "t_rec a\n/*\nt_rec hidden\n*/\nt_rec b", ReadLines({L"t_rec a", L"t_rec b"})},
        {"never closed", "t_rec a\n/* notes\nt_rec hidden\n*/ is no end here\nt_rec hidden too", ReadLines({L"t_rec a"})},
        {"closed, then opened again", "/*\n*/\nt_rec a\n\n/*\nt_rec hidden", ReadLines({L"t_rec a"})},
        {"opened on the last line", "t_rec a\n/*", ReadLines({L"t_rec a"})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        krwtest::ScriptRunner run;
        run.Script("main.txt", c.text);
        ASSERT_TRUE(run.Start());
        // Two more turns than the script needs, to show that the end of the file is logged once
        // and not again in each later turn.
        for (int turn = 0; turn < 3; ++turn)
            run.Tick();
        EXPECT_EQ(run.Recorded(), c.recorded);
        EXPECT_TRUE(run.Main()->isEOF());
        EXPECT_EQ(run.log.Count(L"[Parser::ReadScriptBreak] end of file"), 1u);
        // A comment left open produces no warning or error: whatever was logged in the run is
        // plain information.
        for (const auto& line : run.log.Lines())
            EXPECT_EQ(line.type, LogType::Info) << NHelper::toUtf8(line.text);
    }
}

} // namespace
