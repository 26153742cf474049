// The if, elseif and else lines: what each queues for its script, the result it passes to
// the next line, and the refusals.

#include "commands/script/FlowFixture.h"

#include "commands/CommandMgr.h"
#include "commands/CommandTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace krw;

// Feeds condition lines to the runner one at a time, or as whole scripts, and checks which command
// they choose. Line takes the previous line's result as its last argument, which is how an elseif
// or else learns whether its chain is still open. A chosen command is not run on the spot but
// queued as a temporary that the script waits for, and Queued shows it. The tests on whole scripts
// tick the engine and read the recorded texts instead.
class ConditionCommandsTest : public krwtest::FlowFixture
{
protected:
    void SetUp() override
    {
        run.Script("main.txt", "// lines come from the tests\n");
        StartRunner();
    }

    // Both sides are emptied together: an id left in main would have it wait for a temporary that
    // is gone.
    void ClearQueue()
    {
        run.Parsers().RemoveTemporaries(1);
        main->waiting_for_temp_parse_ids.clear();
    }
};

TEST_F(ConditionCommandsTest, Chains)
{
    struct Step
    {
        std::wstring line;
        CommandResult result;
        // What this step alone queues, since the queue is emptied before each step.
        Texts queued;
    };
    struct Case
    {
        const char* what;
        std::wstring setup;
        std::vector<Step> steps;
    };
    // CMD_CHAIN_OPEN lets the next branch be tried, CMD_CHAIN_TAKEN makes later branches pass
    // without queuing. With x = 2, the branches for 1 and 3 stay open, the one for 2 queues t_rec
    // c, and the else after it only hands CMD_CHAIN_TAKEN on. An else that runs, or an if with its
    // own else part, ends the chain with CMD_OK, so another else after it is an error.
    const Case cases[] = {
        {"true if, then elseif and else pass 2 on",
         L"var x = 1",
         {{L"if (x == 1) t_rec a", CMD_CHAIN_TAKEN, {L"t_rec a"}},
          {L"elseif (true) t_rec b", CMD_CHAIN_TAKEN, {}},
          {L"else t_rec c", CMD_CHAIN_TAKEN, {}}}},
        {"false if, true elseif",
         L"var x = 2",
         {{L"if (x == 1) t_rec a", CMD_CHAIN_OPEN, {}},
          {L"elseif (x == 3) t_rec b", CMD_CHAIN_OPEN, {}},
          {L"elseif (x == 2) t_rec c", CMD_CHAIN_TAKEN, {L"t_rec c"}},
          {L"else t_rec d", CMD_CHAIN_TAKEN, {}}}},
        {"false if, else",
         L"var x = 2",
         {{L"if (x == 1) t_rec a", CMD_CHAIN_OPEN, {}}, {L"else t_rec d | t_rec e", CMD_OK, {L"t_rec d | t_rec e"}}}},
        {"else part taken, a later else is an error",
         L"var x = 2",
         {{L"if (x == 1) t_rec a else t_rec b", CMD_OK, {L"t_rec b"}}, {L"else t_rec c", CMD_ERROR, {}}}},
        {"then part of an if with an else part", L"var x = 1", {{L"if (x == 1) t_rec a else t_rec b", CMD_OK, {L"t_rec a"}}}},
        {"empty then part", L"var x = 1", {{L"if (x == 1) else t_rec b", CMD_OK, {}}}},
        {"empty then part, false", L"var x = 2", {{L"if (x == 1) else t_rec b", CMD_OK, {L"t_rec b"}}}},
        {"one quoted command is unquoted", L"var x = 1", {{L"if (x == 1) \"t_rec a\"", CMD_CHAIN_TAKEN, {L"t_rec a"}}}},
        {"double-brace condition", L"var x = 1", {{L"if {{x == 1}} t_rec a", CMD_CHAIN_TAKEN, {L"t_rec a"}}}},
        // The command starts at the first raw token equal to the first substituted token
        // after the condition, wherever that token stands.
        {"the command word also inside the condition",
         L"var t_rec = 1",
         {{L"if ( t_rec == 1 ) t_rec x", CMD_CHAIN_TAKEN, {L"t_rec == 1 ) t_rec x"}}}},
        {"an if whose command is another if", L"var x = 1", {{L"if (x == 1) if (x == 1) t_rec a", CMD_CHAIN_TAKEN,
                                                              {L"if (x == 1) t_rec a"}}}},
        {"a condition without parentheses is no boolean",
         L"var x = 1",
         {{L"if x == 1 t_rec a", CMD_ERROR, {}}}},
        {"an unclosed condition is no boolean", L"var x = 1", {{L"if ((x == 1) t_rec a", CMD_ERROR, {}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Variables of the case before must not survive: one case names a variable t_rec, like the
        // command word.
        main->variables.setCurVal({});
        ASSERT_EQ(Line(c.setup), CMD_OK);
        int32_t previous = CMD_OK;
        for (const Step& step : c.steps)
        {
            SCOPED_TRACE(NHelper::toUtf8(step.line));
            ClearQueue();
            // The actual result is passed on, not the expected one, so the steps form a real
            // chain.
            previous = Line(step.line, 0, previous);
            EXPECT_EQ(previous, step.result);
            EXPECT_EQ(Queued(), step.queued);
        }
        ClearQueue();
    }
}

TEST_F(ConditionCommandsTest, RefusalTexts)
{
    // Without parentheses the condition is just the first word, x, which the message then quotes.
    EXPECT_EQ(Line(L"if x == 1 t_rec a"), CMD_ERROR);
    EXPECT_TRUE(run.log.ErrorsLoggedIn(L"condition expression: 'x' is not a boolean.", L"Execute_vif"));
    // The previous result is logged as its number: 0 for CMD_OK here, 12 for CMD_ERROR below.
    EXPECT_EQ(Line(L"elseif (true) t_rec a", 0, CMD_OK), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"previous command not an 'if' or 'elseif'. value: '0' \n"));
    EXPECT_EQ(Line(L"else t_rec a", 0, CMD_ERROR), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"previous command not an 'if' or 'elseif'. value: '12' "));
    // An unclosed condition stays as written: it is no boolean.
    EXPECT_EQ(Line(L"if ((true) t_rec a"), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"condition expression: '((true)' is not a boolean."));
    EXPECT_TRUE(Queued().empty());

    // A command word that only a substitution gives is no raw token: no command to run.
    ASSERT_EQ(Line(L"var c = \"t_rec\""), CMD_OK);
    run.log.Clear();
    // {{c}} becomes t_rec, but the raw line holds only {{c}}, so the search for t_rec in it finds
    // nothing.
    EXPECT_EQ(Line(L"if (true) {{c}} a"), CMD_ERROR);
    const auto lines = run.log.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) { return line.text == L"no true command"; }))
        << "logged plain";
    // The previous result has to be CMD_CHAIN_OPEN, or the line would be refused before its
    // command is looked for. Here the same lack shows as a failed check.
    EXPECT_EQ(Line(L"elseif (true) {{c}} a", 0, CMD_CHAIN_OPEN), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"FAILED CHECK: posCmdIdx >= 0"));
    EXPECT_TRUE(Queued().empty());
}

// The same if line run again: its condition is read anew each time, and its else part is
// found by the names else has when it runs.
TEST_F(ConditionCommandsTest, AnIfLineRunAgainReadsItsConditionAndItsElseWordAnew)
{
    const std::wstring line = L"if (x == 1) t_rec a sonst t_rec b";
    // The order matters: the alias stays once added, so the runs in which sonst is an ordinary
    // word come first. In those, the command reaches to the end of the line and takes sonst with
    // it; afterwards the same line splits in two and returns CMD_OK.
    const struct
    {
        const wchar_t* setup;
        bool sonstIsElse;
        CommandResult result;
        Texts queued;
    } runs[] = {
        {L"var x = 1", false, CMD_CHAIN_TAKEN, {L"t_rec a sonst t_rec b"}},
        {L"var x = 2", false, CMD_CHAIN_OPEN, {}},
        {L"var x = 2", true, CMD_OK, {L"t_rec b"}},
        {L"var x = 1", true, CMD_OK, {L"t_rec a"}},
    };
    for (const auto& r : runs)
    {
        SCOPED_TRACE(NHelper::toUtf8(r.setup) + (r.sonstIsElse ? ", sonst names else" : ""));
        ASSERT_EQ(Line(r.setup), CMD_OK);
        if (r.sonstIsElse)
            CCommandMgr::GetInstance().Commands()->velse->AddAlias(L"sonst");
        EXPECT_EQ(Line(line), r.result);
        EXPECT_EQ(Queued(), r.queued);
        ClearQueue();
    }
}

TEST_F(ConditionCommandsTest, ChosenLineRunsForTheScriptThatWaits)
{
    // With x = 2 the elseif is chosen, and both of its commands must be recorded before "t_rec
    // after", which shows that the script waits for them. The else then passes.
    run.Script("branch.txt", "var x = 2\n"
                             "if (x == 1) t_rec one\n"
                             "elseif (x == 2) t_rec two | t_rec also\n"
                             "else t_rec other\n"
                             "t_rec after\n");
    ASSERT_EQ(Line(L"t_rec start"), CMD_OK);
    main->warp_to_script(NFilepath(L"Scripts/branch.txt"), L"");
    main->setParserState(ParserState::PARSE_CONT);
    run.TickUntilSettled(20);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec start", L"t_rec two", L"t_rec also", L"t_rec after"}));
}

// A block marker that a line of a script runs, also as the command of an if, elseif, else or
// forRun line, is a line of that script: it passes, and the script reads on.
TEST_F(ConditionCommandsTest, ABlockMarkerThatTheScriptRunsPasses)
{
    struct Case
    {
        const char* what;
        std::string lines;
    };
    // The markers stand in then parts, else parts and loop bodies. The t_rec no commands sit
    // behind false conditions and must not be recorded.
    const Case cases[] = {
        {"a line of its own", "{\n}\n"},
        {"the command of an if", "if (1 == 1) {\n}\n"},
        {"the commands of an if with else", "if (1 == 1) } else {\nif (1 == 2) { else }\n"},
        {"the command of an elseif", "if (1 == 2) t_rec no\nelseif (2 == 2) {\n}\n"},
        {"the command of an else", "if (1 == 2) t_rec no\nelse {\n}\n"},
        {"the lines of a forRun", "forRun 1 3 }}\n"},
    };
    int number = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a script file of its own, from blocks0.txt to blocks5.txt.
        const std::string name = "blocks" + std::to_string(number++) + ".txt";
        run.Script(name, c.lines + "t_rec after\n");
        // All cases share one run, so texts and log lines of the case before would count against
        // this one.
        run.ClearRecorded();
        run.log.Clear();
        main->warp_to_script(NFilepath(L"Scripts/" + NHelper::fromUtf8(name)), L"");
        main->setParserState(ParserState::PARSE_CONT);
        run.TickUntilSettled(20);
        // This one text proves that the script was read past the markers to its last line.
        EXPECT_EQ(run.Recorded(), (Texts{L"t_rec after"}));
        for (const auto& line : run.log.Lines())
            EXPECT_NE(line.type, LogType::Error) << NHelper::toUtf8(line.text);
    }
}

} // namespace
