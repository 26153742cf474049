// Script calls and their permissions: which parser each call leaves on the stack, what the
// started script read inside the command, and the refusals that leave the stack alone.

#include "commands/script/FlowFixture.h"
#include "gamestate/SysVars.h"
#include "lua/ExternScriptMgr.h"
#include "resources/NFilepath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace krw;

// Sends script-starting lines from a main parser and checks which parsers are then on the stack,
// what they recorded and what was logged. A started script reads up to its first wait inside the
// command, so its t_rec lines can be checked straight after the call and show where it began and
// with which arguments. The table tests go back to the lone main parser before each case through
// ResetStack. The last two tests warp the main parser into a script and play it, so that calls
// happen in the scripts' own turns.
constexpr const char* kMain = "// lines come from the tests\n"
                              "wait\n"
                              "bookmark intro\n"
                              "t_rec intro\n"
                              "wait\n";

// Three entry points, each closed by a wait, so a start records exactly one line and that line
// tells where reading began. The args bookmark names two parameters: "args 3 4" binds a to 3 and b
// to 4 and records "t_rec menu args 3 4".
constexpr const char* kMenu = "t_rec menu top\n"
                              "wait\n"
                              "bookmark start\n"
                              "t_rec menu start\n"
                              "wait\n"
                              "bookmark args a b\n"
                              "t_rec menu args {{a}} {{b}}\n"
                              "wait\n";

// Gives the path form under which a script started without an id appears on the stack. A label and
// arguments follow it after a space, as in the path plus " start".
std::wstring ScriptPath(const std::wstring& name) { return NFilepath::EvalKrwPath(L"Scripts/", name).filepath_from_krw_top(); }

class ScriptCallCommandsTest : public krwtest::FlowFixture
{
protected:
    void SetUp() override
    {
        // notes.lua.txt holds valid script lines on purpose: were it read as an ordinary script,
        // "t_rec notes" would be recorded and the Lua route case would fail.
        run.Script("main.txt", kMain)
            .Script("menu.txt", kMenu)
            .Script("notes.lua.txt", "t_rec notes\nwait\n")
            .Script("par.txt", "t_rec parallel\n");
        StartRunner();
        CExternScriptMgr::CreateInstance();
    }
    void TearDown() override { CExternScriptMgr::DestroyInstance(); }

    // Back to the main parser alone, waiting for nothing.
    void ResetStack()
    {
        // Parsers are only marked here and removed after the loop, so the list is not changed
        // while it is being walked.
        for (const auto& parser : run.Parsers().GetParsers())
            if (parser != main)
                parser->setParserState(ParserState::PARSE_SCRIPT_FIN);
        run.Parsers().RemoveFinishedParsers();
        // Ids of removed scripts would otherwise stay in the main parser's waiting list, and
        // Starts compares the size of that list with the stack.
        main->waiting_for_branch_script_ids.clear();
        // Variables are cleared on the parser and in the system store. A datavar a left from one
        // case would make the binding of a in a later "args 3 4" fail.
        main->variables.setCurVal({});
        run.Sys().variables.setCurVal({});
        // Drops prefixes that scriptPrevent added, which would refuse menu.txt in a following
        // case.
        run.Sys().scripts_to_prevent_load.setCurVal({});
        run.ClearRecorded();
        run.log.Clear();
    }
};

TEST_F(ScriptCallCommandsTest, Starts)
{
    // Read from the running parser because "script current intro" builds the new id from it: the
    // main script's own id, a space and the label.
    const std::wstring mainPath = main->GetCustomId();
    struct Case
    {
        const char* what;
        std::wstring setup;
        std::wstring line;
        CommandResult result;
        // Expected ids from the bottom up, with the main parser first. Its size less one is also
        // the number of scripts the main parser must be waiting for.
        Texts stack;
        Texts recorded;
        std::wstring logged;
    };
    // In the refused binding case the setup leaves a at 1, so binding 3 to a fails, b is never
    // bound, and the script still starts and records "1 undefined". The Lua cases answer CMD_OK
    // but add no parser, even when the file is missing and only the log tells of it.
    const Case cases[] = {
        {"file", L"", L"script menu.txt", CMD_OK, {mainPath, ScriptPath(L"menu.txt")}, {L"t_rec menu top"}, L""},
        {"file and label", L"", L"script menu.txt start", CMD_OK, {mainPath, ScriptPath(L"menu.txt") + L" start"},
         {L"t_rec menu start"}, L"[Execute_Script] loading new script:" + ScriptPath(L"menu.txt")},
        {"id, file, label and arguments", L"", L"script m1 menu.txt args 3 4", CMD_OK, {mainPath, L"m1"},
         {L"t_rec menu args 3 4"}, L""},
        {"a quoted id is its text", L"", L"script \"m 1\" menu.txt args 3 4", CMD_OK, {mainPath, L"m 1"},
         {L"t_rec menu args 3 4"}, L""},
        {"one token without a full stop", L"", L"script nodot", CMD_INVALID_TOKENS, {mainPath}, {}, L""},
        {"current script at a label", L"", L"script current intro", CMD_OK, {mainPath, mainPath + L" intro"},
         {L"t_rec intro"}, L""},
        {"missing bookmark", L"", L"script menu.txt nowhere", CMD_ERROR, {mainPath}, {},
         L"[warp_to_bookmark] bookmark: 'nowhere' does not exist."},
        {"a refused argument binding does not stop the start", L"datavar a = 1", L"script menu.txt args 3 4", CMD_OK,
         {mainPath, ScriptPath(L"menu.txt") + L" args 3 4"}, {L"t_rec menu args 1 undefined"},
         L"script var: 'a' already exists as type: DATA"},
        {"a name holding .lua anywhere takes the Lua route", L"", L"script notes.lua.txt", CMD_OK, {mainPath}, {},
         L""},
        {"a missing Lua file", L"", L"script tools.lua", CMD_OK, {mainPath}, {},
         L"[CExternScriptMgr::LoadFile] FAILED! script: /scripts/tools.lua"},
        {"a path leaving the game folder", L"", L"script ../outside.txt", CMD_ERROR, {mainPath}, {}, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResetStack();
        if (!c.setup.empty())
        {
            ASSERT_EQ(Line(c.setup), CMD_OK);
        }
        // These cases are about the final answer, so the fetch is waited out; a plain Line on a
        // file not yet cached answers CMD_WAIT_FETCH instead.
        EXPECT_EQ(LineFetched(c.line), c.result);
        EXPECT_EQ(Stack(), c.stack);
        EXPECT_EQ(run.Recorded(), c.recorded);
        if (!c.logged.empty())
        {
            EXPECT_TRUE(run.log.Contains(c.logged)) << NHelper::toUtf8(c.logged);
        }
        // The caller waits for an ordinary script it started, and only then.
        EXPECT_EQ(main->waiting_for_branch_script_ids.size(), c.stack.size() - 1);
    }
}

TEST_F(ScriptCallCommandsTest, UncachedFileWaitsForItsFetchFirst)
{
    // The first call only begins the fetch: no parser is added, and the main parser is parked
    // until the file is there.
    EXPECT_EQ(Line(L"script menu.txt start"), CMD_WAIT_FETCH);
    EXPECT_EQ(run.Parsers().GetParserCount(), 1u);
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_THREADED_RESOURCE_FETCH);
    WaitForFetches();
    // The parked state is lifted by hand, since the test sends its lines itself and runs no frame
    // that would wake the parser. The same line then has to be sent again to start the script.
    main->setParserState(ParserState::PARSE_CONT);
    EXPECT_EQ(Line(L"script menu.txt start"), CMD_OK);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec menu start"}));
    // The same call string again is refused while the first runs.
    EXPECT_EQ(Line(L"script menu.txt start"), CMD_FAILED_HANDLED);
    EXPECT_TRUE(run.log.Contains(L"already exists + running. prevent load"));
    EXPECT_EQ(run.Parsers().GetParserCount(), 2u);
}

TEST_F(ScriptCallCommandsTest, ParallelScriptIsNotWaitedFor)
{
    EXPECT_EQ(LineFetched(L"parallel_script par.txt"), CMD_OK);
    ASSERT_EQ(run.Parsers().GetParserCount(), 2u);
    EXPECT_EQ(run.Parsers().GetParsers().back()->script_type, Parser::kScriptTypeParallel);
    // No caller is stored, in keeping with the empty waiting list below: the end of a parallel
    // script resumes nobody.
    EXPECT_EQ(run.Parsers().GetParsers().back()->source_script_id, -1);
    EXPECT_TRUE(main->waiting_for_branch_script_ids.empty());
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec parallel"}));
}

TEST_F(ScriptCallCommandsTest, UniqueScript)
{
    // Started after its fetch, then refused while it runs.
    EXPECT_EQ(LineFetched(L"unique_script /Scripts/menu.txt"), CMD_OK);
    EXPECT_EQ(run.Parsers().GetParserCount(), 2u);
    EXPECT_EQ(Line(L"unique_script /Scripts/menu.txt"), CMD_FAILED_HANDLED);
    EXPECT_TRUE(run.log.Contains(L"Execute_unique_script. preventing load of already existing script: /Scripts/menu.txt"));
    EXPECT_EQ(run.Parsers().GetParserCount(), 2u);
    // What the script command answers does not reach the script...
    EXPECT_EQ(Line(L"unique_script nodot"), CMD_OK);
    // The plain script command answers CMD_ERROR for a missing bookmark and CMD_INVALID_TOKENS for
    // nodot, as the Starts table shows; through unique_script both come back as CMD_OK.
    EXPECT_EQ(Line(L"unique_script menu.txt nowhere"), CMD_OK);
    // ...but for a fetch still running: the segment runs again once the file is there, and
    // then starts the script.
    EXPECT_EQ(Line(L"unique_script par.txt"), CMD_WAIT_FETCH);
    // Still the main parser and menu.txt: neither the two swallowed failures nor the fetch under
    // way added a parser.
    EXPECT_EQ(run.Parsers().GetParserCount(), 2u);
    WaitForFetches();
    main->setParserState(ParserState::PARSE_CONT);
    EXPECT_EQ(Line(L"unique_script par.txt"), CMD_OK);
    EXPECT_EQ(run.Parsers().GetParserCount(), 3u);
}

TEST_F(ScriptCallCommandsTest, Permissions)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::wstring, CommandResult>> lines;
        std::wstring logged;
    };
    // Lines of a case run in order and share state. Only a second pauseLowerScripts true is
    // refused, while false may be repeated. "/Scripts/menu" stops menu.txt because it is matched
    // as a prefix, not as a whole file name.
    const Case cases[] = {
        {"script_fin on the main parser", {{L"script_fin", CMD_ERROR}}, L"script_fin should not be used in script index 0."},
        {"pauseLowerScripts twice",
         {{L"pauseLowerScripts true", CMD_OK}, {L"pauseLowerScripts true", CMD_ERROR}, {L"pauseLowerScripts false", CMD_OK},
          {L"pauseLowerScripts false", CMD_OK}, {L"pauseLowerScripts yes", CMD_INVALID_TOKENS}},
         L"pauseLowerScripts currently active. cannot redo."},
        {"scriptAllow of an unknown prefix", {{L"scriptAllow menu.txt", CMD_ERROR}}, L"prefix did not previously exist. '/menu.txt'"},
        {"scriptPrevent, then the script is refused, then allowed",
         {{L"scriptPrevent /Scripts/menu", CMD_OK}, {L"script menu.txt", CMD_FAILED_HANDLED},
          {L"scriptAllow /Scripts/menu", CMD_OK}, {L"scriptAllowAll", CMD_OK}},
         L"prevented by pattern"},
        {"macroApply outside a turn", {{L"macroApply false", CMD_SCRIPT_ONLY}}, L""},
        {"unique_script_lock from a key binding", {{L"unique_script_lock true", CMD_INVALID_SOURCE}}, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResetStack();
        // ResetStack does not touch this value, so it is set here; the check after the loop then
        // shows that the refused unique_script_lock left it alone.
        run.Sys().prevent_scripts_under_unique_id.setCurVal(-1);
        for (const auto& [line, result] : c.lines)
        {
            // That one command is sent without a parser, as a key binding would send it; the other
            // lines come from the main parser, id 0.
            const int32_t source = line.starts_with(L"unique_script_lock") ? -1 : 0;
            EXPECT_EQ(LineFetched(line, source), result) << NHelper::toUtf8(line);
        }
        if (!c.logged.empty())
        {
            EXPECT_TRUE(run.log.Contains(c.logged)) << NHelper::toUtf8(c.logged);
        }
    }
    EXPECT_EQ(run.Sys().prevent_scripts_under_unique_id.getCurVal(), -1);
}

TEST_F(ScriptCallCommandsTest, CalledScriptEndsAndItsCallerReadsOn)
{
    run.Script("called.txt", "t_rec called\nscript_fin\nt_rec not reached\n");
    run.Script("caller.txt", "script called.txt\nt_rec back\nmacroApply false\nt_rec end\nwait\n");
    main->warp_to_script(NFilepath(L"Scripts/caller.txt"), L"");
    // After the warp the state is set so that the main parser reads on in caller.txt when played.
    main->setParserState(ParserState::PARSE_CONT);
    Play();
    // The order shows the waiting: "back" comes only after called.txt has ended, and the line
    // behind its script_fin is never read.
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec called", L"t_rec back", L"t_rec end"}));
    EXPECT_EQ(run.Parsers().GetParserCount(), 1u);
    // The same command sent from outside a turn answers CMD_SCRIPT_ONLY in the Permissions table,
    // so only a played script can show it taking effect.
    EXPECT_FALSE(main->using_macros.getCurVal()) << "macroApply from the script's own turn";
}

// A script that starts itself under a new id each time (the first start under its path, then
// s1, s2, ...): every start reads the new script's first lines inside the command, one level
// deeper each time. The stack stops at its bound with one error naming the script and the
// line that asked, and unwinds as usual.
TEST_F(ScriptCallCommandsTest, AScriptCallingItselfUnderNewIdsStopsAtTheBound)
{
    // depth counts on across the copies: the first, started under its path, raises it to 1 and
    // asks for s1, which raises it to 2 and asks for s2, so no id is ever used twice and the
    // refusal of running duplicates does not step in.
    run.Script("self.txt", "datavar depth += 1\nscript s{{depth}} self.txt\nt_rec back {{depth}}\n");
    run.Script("selfmain.txt", "datavar depth = 0\nscript self.txt\nt_rec main resumed\nwait\n");
    main->warp_to_script(NFilepath(L"Scripts/selfmain.txt"), L"");
    main->setParserState(ParserState::PARSE_CONT);
    run.log.Clear();
    size_t highest = 0;
    // Ends once the main script has resumed; the limit of 400 steps makes a stack that never
    // unwinds fail the checks below instead of looping for ever. The empty test must come first,
    // as back() needs an element.
    for (int step = 0; step < 400 && (run.Recorded().empty() || run.Recorded().back() != L"t_rec main resumed");
         ++step)
    {
        Play(1);
        // Sampled after every step, because the stack is back to one parser by the end and its
        // peak would be lost.
        highest = std::max(highest, run.Parsers().GetParserCount());
    }
    ASSERT_FALSE(run.Recorded().empty());
    EXPECT_EQ(run.Recorded().back(), L"t_rec main resumed");
    EXPECT_EQ(highest, CParserMgr::kMaxParsers);
    EXPECT_EQ(run.Parsers().GetParserCount(), 1u);

    std::vector<std::wstring> errors;
    for (const auto& line : run.log.Lines())
        if (line.type == LogType::Error)
            errors.push_back(line.text);
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the place named after the bracket is left open. The id is s63 because the main parser,
    // the copy under its path and s1 to s62 already make 64.
    EXPECT_EQ(errors[0].rfind(L"script: '/scripts/self.txt' (id: 's63') is not started: 64 scripts run already, the "
                              L"most that may run at once\n(",
                              0),
              0u)
        << NHelper::toUtf8(errors[0]);
    EXPECT_TRUE(run.app.FatalBoxes().empty());
}

} // namespace
