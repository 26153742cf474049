// The jumps: where the parser lands, what it keeps (locals, custom id) and the refusals.

#include "commands/script/FlowFixture.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "gamestate/SysVars.h"
#include "resources/NFilepath.h"
#include "support/FailedCheckRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace {

using namespace krw;

constexpr const char* kMain = "// lines come from the tests\n"
                              "wait\n"
                              "bookmark loop\n"
                              "t_rec loop {{keep}}\n"
                              "wait\n"
                              "bookmark args a\n"
                              "t_rec args {{a}}\n"
                              "wait\n\n";

constexpr const char* kOther = "t_rec other top\n"
                               "wait\n"
                               "bookmark start\n"
                               "t_rec other start\n"
                               "wait\n\n";

// Custom ids hold the path in the engine's own form, so the expected ids go through the same
// NFilepath evaluation instead of being spelled out.
std::wstring ScriptPath(const std::wstring& name) { return NFilepath::EvalKrwPath(L"Scripts/", name).filepath_from_krw_top(); }

class JumpCommandsTest : public krwtest::FlowFixture
{
protected:
    void SetUp() override
    {
        // The scripts have to be registered before StartRunner, which begins with main.txt by
        // default.
        run.Script("main.txt", kMain).Script("other.txt", kOther).Script("upper.txt", "wait\n\n");
        StartRunner();
    }

    // Puts the main parser back at the top of main.txt with a single local, keep = 7, so that
    // several cases can share one test. It works on the main parser alone and has no step that
    // removes other parsers from the stack.
    void Reset()
    {
        main->warp_to_script(NFilepath(L"Scripts/main.txt"), L"");
        // A local left by an earlier case would disturb the next: after jump args 5 the local a
        // exists, and a second jump to args would then be refused.
        main->variables.setCurVal({});
        main->setParserState(ParserState::PARSE_CONT);
        run.ClearRecorded();
        run.log.Clear();
        ForgetReportedDataChecks();
        // A failed ASSERT in a helper leaves only the helper, so the calling test still goes on
        // after it.
        ASSERT_EQ(Line(L"var keep = 7"), CMD_OK);
    }

    // The main parser reads from where the jump left it.
    void ReadOn()
    {
        // Jumps in these tests leave the parser where they landed without running anything there.
        // A few ticks are enough to reach the next wait.
        main->setParserState(ParserState::PARSE_CONT);
        Play(3);
    }
};

TEST_F(JumpCommandsTest, Targets)
{
    struct Case
    {
        const char* what;
        std::wstring line;
        CommandResult result;
        // What the t_rec lines recorded once the parser read on. Empty when it stayed at, or went
        // back to, the top of main.txt, where a wait comes before the first t_rec.
        Texts recorded;
        // Whether the script-local variable keep survived.
        bool keepsLocals;
        // After a jump to a file and label this is the path, a space and the label; a jump to a
        // label in the same script leaves the id as it was.
        std::wstring customId;
        std::wstring logged;
    };
    const std::wstring mainPath = ScriptPath(L"main.txt");
    const Case cases[] = {
        {"label", L"jump loop", CMD_OK, {L"t_rec loop 7"}, true, mainPath, L""},
        {"file and label", L"jump other.txt start", CMD_OK, {L"t_rec other start"}, false,
         ScriptPath(L"other.txt") + L" start", L""},
        {"file from its top", L"jump other.txt", CMD_OK, {L"t_rec other top"}, false, ScriptPath(L"other.txt"), L""},
        {"current", L"jump current", CMD_OK, {}, false, mainPath, L""},
        {"label with an argument", L"jump args 5", CMD_OK, {L"t_rec args 5"}, true, mainPath, L""},
        {"missing label", L"jump nowhere", CMD_ERROR, {}, true, mainPath,
         L"[warp_to_bookmark] bookmark: 'nowhere' does not exist."},
        {"missing file", L"jump missing.txt", CMD_ERROR, {}, true, mainPath, L""},
        // A script's mistake, not a fault of the engine: the failed check is logged, with no
        // fatal box.
        {"empty label", L"jump \"\"", CMD_ERROR, {}, true, mainPath, L"FAILED CHECK: !bookmark.empty() \n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset();
        // Jumps to a file may first answer CMD_WAIT_FETCH, so the line is repeated until the file
        // is loaded and the final result can be compared.
        EXPECT_EQ(LineFetched(c.line), c.result);
        // Jumping to a label keeps the script's locals. Going to a file drops them, and so does
        // jump current, although it stays in the same file.
        EXPECT_EQ(main->variables.getCurVal().count(L"keep") == 1, c.keepsLocals);
        EXPECT_EQ(main->GetCustomId(), c.customId);
        if (!c.logged.empty())
        {
            EXPECT_TRUE(run.log.Contains(c.logged)) << NHelper::toUtf8(c.logged);
        }
        // The state is checked for the jumps that succeed and for the missing label, which leaves
        // the script running. The other failures make no claim about it.
        if (c.result == CMD_OK || c.line == L"jump nowhere")
        {
            EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
        }
        ReadOn();
        EXPECT_EQ(run.Recorded(), c.recorded);
        // A jump moves the parser that runs it and never puts a second one on the stack.
        EXPECT_EQ(run.Parsers().GetParserCount(), 1u);
    }
    EXPECT_TRUE(run.app.FatalBoxes().empty());
}

TEST_F(JumpCommandsTest, Refusals)
{
    Reset();
    // Arguments naming existing locals: refused after the read position moved.
    ASSERT_EQ(Line(L"var a = 1"), CMD_OK);
    // bookmark args a would create the local a with the value 5, but a is already there with 1.
    // The clash is noticed only after the move, so the parser stands on the bookmark line although
    // the command failed.
    EXPECT_EQ(Line(L"jump args 5"), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"script var: 'a' already exists! cannot overwrite."));
    EXPECT_EQ(main->GetCurrentLineText(), L"bookmark args a");

    // From a key binding.
    EXPECT_EQ(Line(L"jump loop", -1), CMD_INVALID_SOURCE);
    // A script waiting for its state loop.
    Reset();
    ASSERT_TRUE(main->setParserState(ParserState::WAIT_STATE_UPDATE));
    EXPECT_EQ(Line(L"jump loop"), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"cannot execute jump on a script waiting for stateUpdate"));
    // The refused jump must leave the waiting state alone, or the script would start reading lines
    // in the middle of its state loop.
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_STATE_UPDATE);
    main->setParserState(ParserState::PARSE_CONT);

    // While a saved game is applied nothing moves.
    CoreHelper::CoreVars().engineState = EngineState::loadApply;
    // The result is CMD_FAILED_HANDLED and not CMD_ERROR, both for a script's own jump and for one
    // aimed at another parser.
    EXPECT_EQ(Line(L"jump loop"), CMD_FAILED_HANDLED);
    EXPECT_EQ(Line(L"srcScriptJump 0 loop"), CMD_FAILED_HANDLED);
    CoreHelper::CoreVars().engineState = EngineState::normal;
}

TEST_F(JumpCommandsTest, FileJumpWaitsForItsFetch)
{
    Reset();
    // Plain Line is used because LineFetched would repeat the command and hide the wait.
    EXPECT_EQ(Line(L"jump other.txt start"), CMD_WAIT_FETCH);
    EXPECT_EQ(main->GetCustomId(), ScriptPath(L"main.txt"));
    EXPECT_EQ(main->variables.getCurVal().count(L"keep"), 1u) << "nothing changes before the file is there";
}

TEST_F(JumpCommandsTest, MemoryReleaseOnJump)
{
    CoreHelper::CoreVars().sysMemoryManagementType = 2;
    // The line logged when memory is released on a jump. Counting it shows both that it happened
    // and that it happened just once.
    const std::wstring line = L"\nReleaseUnusedMemory: 2 (on jump).";
    Reset();
    // The file is named in the line, but it is the one already running, so this counts as a jump
    // within the script and releases nothing.
    ASSERT_EQ(LineFetched(L"jump main.txt loop"), CMD_OK);
    EXPECT_EQ(run.log.Count(line), 0u) << "a jump within the same file";
    Reset();
    ASSERT_EQ(LineFetched(L"jump other.txt start"), CMD_OK);
    EXPECT_EQ(run.log.Count(line), 1u);
    // Not with a second parser on the stack.
    Reset();
    // The same jump as before, now with upper.txt running beside the main script. It stays last
    // because Reset would leave that parser on the stack.
    ASSERT_EQ(LineFetched(L"parallel_script upper.txt"), CMD_OK);
    ASSERT_EQ(LineFetched(L"jump other.txt start"), CMD_OK);
    EXPECT_EQ(run.log.Count(line), 0u);
    CoreHelper::CoreVars().sysMemoryManagementType = 0;
}

TEST_F(JumpCommandsTest, FinalJumpEndsTheParsersAboveTheFloor)
{
    Reset();
    ASSERT_EQ(LineFetched(L"script upper.txt"), CMD_OK);
    // Holding the pointer lets the state be read after finaljump has ended this parser.
    const std::shared_ptr<Parser> upper = run.Parsers().GetParsers().back();
    ASSERT_EQ(Line(L"screenSpaceStart overlay freeOnReturnToMain", upper->unique_id), CMD_OK);
    // The floor screen space and the overlay that the upper script has just opened.
    ASSERT_EQ(run.Sys().screenSpaceStack.getCurVal().size(), 2u);

    // The line is run by the upper parser, yet the jump is carried out by the main one, which
    // belongs to the floor: upper finishes, its overlay goes, and main lands in other.txt without
    // its locals.
    EXPECT_EQ(LineFetched(L"finaljump other.txt start 1", upper->unique_id), CMD_OK);
    EXPECT_EQ(upper->getParserState(), ParserState::PARSE_SCRIPT_FIN);
    EXPECT_EQ(run.Sys().screenSpaceStack.getCurVal().size(), 1u);
    EXPECT_EQ(main->GetCustomId(), ScriptPath(L"other.txt") + L" start 1") << "the call string with its arguments";
    EXPECT_FALSE(main->variables.getCurVal().count(L"keep"));
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
}

TEST_F(JumpCommandsTest, UniqueScriptLockStopsJumpButNotSrcScriptJump)
{
    Reset();
    ASSERT_EQ(LineFetched(L"parallel_script upper.txt"), CMD_OK);
    // The newest parser is at the back of the stack, so this is the id of upper.txt; the main
    // parser has id 0.
    const int32_t upperId = run.Parsers().GetParsers().back()->unique_id;
    // Only the base parser of the current screen space may lock.
    ASSERT_EQ(Line(L"unique_script_lock true", upperId), CMD_ERROR);
    ASSERT_EQ(Line(L"unique_script_lock true"), CMD_OK);
    // The lock is held by parser 0, so a jump from any other parser is an error while it lasts.
    EXPECT_EQ(Line(L"jump loop", upperId), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"unique_script_locked at id: 0. attempting jump from id: "));
    // The upper parser can neither take the lock nor release it.
    EXPECT_EQ(Line(L"unique_script_lock false", upperId), CMD_ERROR);
    // Moves the main parser from outside in spite of the lock, which restricts jump alone.
    EXPECT_EQ(Line(L"srcScriptJump 0 loop", upperId), CMD_OK);
    EXPECT_EQ(main->GetCurrentLineText(), L"bookmark loop");
    // The lock does not nest: a second request is an error even from its holder, and one release
    // is enough to end it.
    EXPECT_EQ(Line(L"unique_script_lock true"), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"unique_script_lock already in progress at id: 0"));
    EXPECT_EQ(Line(L"unique_script_lock false"), CMD_OK);
    EXPECT_EQ(Line(L"unique_script_lock false"), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"unique_script_lock not in progress."));
}

TEST_F(JumpCommandsTest, SrcScriptJump)
{
    struct Case
    {
        std::wstring line;
        CommandResult result;
        // Also checked for refused lines, where it must still be the path of main.txt.
        std::wstring customId;
        std::wstring currentLine;
        // 3 is the bookmark line in both scripts; 0 means that the parser stands at the top and
        // has read no line yet.
        int32_t readlineno; // -1: not looked at
        std::wstring logged;
    };
    const std::wstring mainPath = ScriptPath(L"main.txt");
    // The number after the command picks the parser, 0 being the main one. No parser has id 5,
    // which is an error of its own, while a missing target or a word in place of the number is
    // already refused as CMD_INVALID_TOKENS.
    const Case cases[] = {
        {L"srcScriptJump 0 loop", CMD_OK, mainPath, L"bookmark loop", 3, L""},
        {L"srcScriptJump 0 other.txt start", CMD_OK, ScriptPath(L"other.txt") + L" start", L"bookmark start", 3, L""},
        {L"srcScriptJump 0 other.txt start x", CMD_OK, ScriptPath(L"other.txt"), L"", 0, L""},
        {L"srcScriptJump 1", CMD_INVALID_TOKENS, mainPath, L"", -1, L""},
        {L"srcScriptJump x loop", CMD_INVALID_TOKENS, mainPath, L"", -1, L""},
        {L"srcScriptJump 5 loop", CMD_ERROR, mainPath, L"", -1, L"script with source idx: 5 doesn't exist."},
        // A failed warp is no failure of the command: the parser reads on from where the
        // warp left it (unmoved in its script, or at the top of the file it loaded).
        {L"srcScriptJump 0 nowhere", CMD_OK, mainPath, L"", 0, L"bookmark: 'nowhere' does not exist. \n"},
        {L"srcScriptJump 0 other.txt nowhere", CMD_OK, ScriptPath(L"other.txt") + L" nowhere", L"", 0,
         L"bookmark: 'nowhere' does not exist. \n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        Reset();
        EXPECT_EQ(LineFetched(c.line), c.result);
        EXPECT_EQ(main->GetCustomId(), c.customId);
        EXPECT_EQ(main->GetCurrentLineText(), c.currentLine);
        if (c.readlineno >= 0)
        {
            EXPECT_EQ(main->readlineno, c.readlineno);
        }
        if (c.result == CMD_OK)
        {
            EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
        }
        if (!c.logged.empty())
        {
            EXPECT_TRUE(run.log.Contains(c.logged)) << NHelper::toUtf8(c.logged);
        }
    }
}

// A floor screen space whose parser is gone, or that has no name: the jump's own checks,
// reported as the jump's, and nothing moves.
TEST_F(JumpCommandsTest, FinalJumpWithoutAFloorIsTheJumpsFailedCheck)
{
    struct Case
    {
        const char* what;
        // Changes the live floor entry in place, just before the jump runs.
        std::function<void(SysVars::ScreenSpaceInfo&)> spoil;
        std::wstring check;
    };
    // No parser has the id 99, so looking up the floor's parser finds nothing. In the second case
    // the parser is there but the name is empty, which is a check of its own.
    const Case cases[] = {
        {"its parser is gone", [](SysVars::ScreenSpaceInfo& floor) { floor.source_parser_unique_id = 99; },
         L"FAILED CHECK: target_parser \n"},
        {"it has no name", [](SysVars::ScreenSpaceInfo& floor) { floor.name.clear(); },
         L"FAILED CHECK: !finaljump_floor_screenspace.empty() \n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset();
        // A copy and not a reference, so that it still holds the unspoilt floor when it is put
        // back at the end of the loop.
        const std::list<SysVars::ScreenSpaceInfo> kept = run.Sys().screenSpaceStack.getCurVal();
        c.spoil(run.Sys().screenSpaceStack.getCurVal().front());
        // Made anew for each case, so a report from the first case cannot satisfy the second.
        krwtest::FailedCheckRecorder checks;
        EXPECT_EQ(LineFetched(L"finaljump other.txt start"), CMD_ERROR);
        EXPECT_EQ(main->GetCustomId(), ScriptPath(L"main.txt"));
        const std::vector<std::wstring> texts = checks.Texts();
        // Searches all recorded texts, so the wanted check need not be the first or only one
        // reported.
        const auto found = std::find_if(texts.begin(), texts.end(),
                                        [&](const std::wstring& text) { return text.find(c.check) != std::wstring::npos; });
        ASSERT_NE(found, texts.end());
        // The report has to name HandleJump as the place of the failure, not some function further
        // down that tripped over the missing floor.
        EXPECT_NE(found->find(L"\nFUNCTION:HandleJump\n"), std::wstring::npos) << NHelper::toUtf8(*found);
        // Put back before the next Reset, because the following case needs a whole floor to spoil.
        run.Sys().screenSpaceStack.setCurVal(kept);
    }
}

} // namespace
