// Screen spaces: the stack each command leaves, its owner, and the input reset; every
// refusal leaves the stack as it was.

#include "commands/script/FlowFixture.h"
#include "core/CoreMgr.h"
#include "gamestate/SysVars.h"
#include "input/InputMgr.h"
#include "script/Parser.h"
#include "tilemaps/ColliderMgr.h"
#include "support/TestInputBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace krw;

// Runs screen space lines one at a time from a chosen source parser and checks the screen space
// stack, the log and the input state. SetUp leaves two parsers alive, the main one with id 0 and a
// parallel one kept in upper, because the owner of an entry decides several of the outcomes. The
// table test puts the stack back to its bottom entry before each case, while the other tests open
// and close their own entries. The derived fixture swaps in a longer-lived upper script, so that
// frames can run while queued collision commands are watched.
class ScreenSpaceCommandsTest : public krwtest::FlowFixture
{
protected:
    void SetUp() override
    {
        run.Script("main.txt", "// lines come from the tests\n").Script("upper.txt", "wait\n\n");
        StartRunner();
        ASSERT_EQ(LineFetched(L"parallel_script upper.txt"), CMD_OK);
        // The newest parser is last in the list. Its id is given at run time, so it is read back
        // here instead of being written into the tests as a number.
        upper = run.Parsers().GetParsers().back()->unique_id;
    }

    // "name:owner" of each entry, bottom first.
    Texts Entries()
    {
        Texts entries;
        // An entry owned by parser 1 reads "menu:1", or "menu:1:free" when it was started with
        // freeOnReturnToMain, so one string comparison covers name, owner and flag.
        for (const SysVars::ScreenSpaceInfo& entry : run.Sys().screenSpaceStack.getCurVal())
            entries.push_back(entry.name + L":" + std::to_wstring(entry.source_parser_unique_id) +
                              (entry.can_ignore_on_return_to_main ? L":free" : L""));
        return entries;
    }

    // Until SetUp fills it in, this holds -1, the id the tests use for a line that has no parser.
    int32_t upper = -1;
};

TEST_F(ScreenSpaceCommandsTest, Commands)
{
    const std::wstring main0 = std::wstring(SysVars::kMainScreenSpace) + L":0";
    struct Step
    {
        std::wstring line;
        // 0: the main parser, 1: the upper one, -1: no parser.
        int source;
        CommandResult result;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        // The expected stack after the last step. ":UP" stands for the id of the upper parser and
        // is replaced before the comparison.
        Texts entries;
        // Left empty, the log is not checked; the key binding refusal, for one, is judged by its
        // result and the stack alone.
        std::wstring logged;
        std::wstring loggedIn = L""; // the function the error line is located at, when checked
    };
    // Steps of a case build on each other. In "overwrite keeps the owner" the upper script opens
    // menu and renames it to options, so the later fin of menu fails on the name now on top.
    // Overwrite also compares the owner, but fin from a key binding, with source -1, closes an
    // entry that parser 0 owns.
    const Case cases[] = {
        {"start and fin", {{L"screenSpaceStart menu", 0, CMD_OK}, {L"screenSpaceFin menu", 0, CMD_OK}}, {main0}, L""},
        {"start with the option", {{L"screenSpaceStart menu freeOnReturnToMain", 1, CMD_OK}}, {main0, L"menu:UP:free"}, L""},
        {"a third token that is no option", {{L"screenSpaceStart menu other", 0, CMD_OK}}, {main0, L"menu:0"}, L""},
        {"the bottom name", {{L"screenSpaceStart vn_screen_space_main", 0, CMD_ERROR}}, {main0},
         L"screenspace: vn_screen_space_main already exists", L"Execute_screenSpaceStart"},
        {"from a key binding", {{L"screenSpaceStart menu", -1, CMD_SCRIPT_ONLY}}, {main0}, L""},
        {"overwrite keeps the owner",
         {{L"screenSpaceStart menu", 1, CMD_OK}, {L"screenSpaceOverwrite options", 1, CMD_OK},
          {L"screenSpaceFin menu", 0, CMD_ERROR}},
         {main0, L"options:UP"},
         L"screenspace: options does not match: menu"},
        {"overwrite with its own name", {{L"screenSpaceStart menu", 0, CMD_OK}, {L"screenSpaceOverwrite menu", 0, CMD_ERROR}},
         {main0, L"menu:0"}, L"screenspace: menu already exists", L"Execute_screenSpaceOverwrite"},
        {"overwrite by another script",
         {{L"screenSpaceStart menu", 0, CMD_OK}, {L"screenSpaceOverwrite options", 1, CMD_ERROR}},
         {main0, L"menu:0"},
         L"attempting to overwrite screenspace from different script"},
        {"overwrite of the bottom", {{L"screenSpaceOverwrite options", 0, CMD_ERROR}}, {main0},
         L"cannot overwrite vn_screen_space_main"},
        {"fin of a lower entry",
         {{L"screenSpaceStart a", 0, CMD_OK}, {L"screenSpaceStart b", 1, CMD_OK}, {L"screenSpaceFin a", 0, CMD_ERROR}},
         {main0, L"a:0", L"b:UP"},
         L"screenspace: b does not match: a"},
        {"fin of the bottom", {{L"screenSpaceFin vn_screen_space_main", -1, CMD_ERROR}}, {main0},
         L"cannot pop vn_screen_space_main"},
        {"fin from a key binding", {{L"screenSpaceStart menu", 0, CMD_OK}, {L"screenSpaceFin menu", -1, CMD_OK}}, {main0},
         L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Keeps only the bottom entry, so a menu left open by one case cannot make the next start
        // fail as a duplicate. The stack is written directly here, not through a command, so the
        // base parser index is brought up to date by hand on the next line.
        run.Sys().screenSpaceStack.setCurVal({run.Sys().screenSpaceStack.getCurVal().front()});
        run.Parsers().UpdateBaseParserIndex();
        // Several cases expect similar texts, so a message from an earlier case must not be able
        // to satisfy this one.
        run.log.Clear();
        for (const Step& step : c.steps)
        {
            // Only 1 needs translating: 0 is already the unique id of the main parser, and -1
            // already means no parser.
            const int32_t source = step.source == 1 ? upper : step.source;
            EXPECT_EQ(Line(step.line, source), step.result) << NHelper::toUtf8(step.line);
        }
        Texts expected = c.entries;
        // With upper at 1, "menu:UP:free" becomes "menu:1:free"; three characters are replaced,
        // the colon included, and entries without the mark stay as written.
        for (std::wstring& entry : expected)
            if (const size_t at = entry.find(L":UP"); at != std::wstring::npos)
                entry.replace(at, 3, L":" + std::to_wstring(upper));
        EXPECT_EQ(Entries(), expected);
        if (!c.logged.empty())
        {
            EXPECT_TRUE(run.log.Contains(c.logged)) << NHelper::toUtf8(c.logged);
        }
        // Set only by the two name clashes, one for start and one for overwrite, whose messages
        // have the same wording and differ in the function that logs them.
        if (!c.loggedIn.empty())
        {
            EXPECT_TRUE(run.log.ErrorsLoggedIn(c.logged, c.loggedIn));
        }
    }
}

TEST_F(ScreenSpaceCommandsTest, OwnerBecomesTheBaseParser)
{
    ASSERT_EQ(Line(L"screenSpaceStart menu", upper), CMD_OK);
    EXPECT_EQ(run.Parsers().BaseParser()->unique_id, upper);
    EXPECT_FALSE(run.Sys().screenSpaceStack.getCurVal().back().created_at.empty());
    // The owner of a screen space above the bottom cannot end itself.
    EXPECT_EQ(Line(L"script_fin", upper), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"attempting to script_fin screenspace: 'menu' base script. "
                                 L"\nlogical error....."));
    // Closing the entry hands the base back to parser 0, and the very script_fin that was refused
    // above is then accepted. The order of these lines is the point of the test.
    ASSERT_EQ(Line(L"screenSpaceFin menu", upper), CMD_OK);
    EXPECT_EQ(run.Parsers().BaseParser()->unique_id, 0);
    EXPECT_EQ(Line(L"script_fin", upper), CMD_OK);
}

TEST_F(ScreenSpaceCommandsTest, ReturnToMainEndsTheScreenSpacesAbove)
{
    ASSERT_EQ(Line(L"screenSpaceStart menu freeOnReturnToMain", upper), CMD_OK);
    EXPECT_EQ(Line(L"script_fin_return_to_main", upper), CMD_OK);
    EXPECT_EQ(Entries(), (Texts{std::wstring(SysVars::kMainScreenSpace) + L":0"}));
    // The command marks the upper parser as finished but leaves it in the list, which is why its
    // state can still be read here.
    EXPECT_EQ(run.Parsers().GetParsers().back()->getParserState(), ParserState::PARSE_SCRIPT_FIN);
    // Without a parser there is no source script to return from, so the lookup of id -1 fails and
    // is logged.
    EXPECT_EQ(Line(L"script_fin_return_to_main", -1), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"source script with unique id: '-1' does not exist"));
}

TEST_F(ScreenSpaceCommandsTest, HeldKeysCountAsReleased)
{
    CInputMgr& input = CInputMgr::CreateInstance();
    // The backend goes on reporting the key as held for the whole test. The later change to up can
    // therefore only come from the screen space command, not from a real release.
    krwtest::TestInputBackend::Install(input).heldKeycodes = {SDLK_a};
    input.UpdateKrwKeyState(L"a", false);
    ASSERT_EQ(input.GetKrwKeyStateInfo(L"a").state, TriggerKeyState::down);
    int ran = 0;
    // The two functions add different amounts so that the sum tells which ran: 10 means only the
    // generic one, 11 would mean both.
    CoreMgr::GetInstance().PushEventFunction(EventFunction::KeyTrigger(L"a", [&ran] { ++ran; }), EventPushMode::Append);
    CoreMgr::GetInstance().PushEventFunction(EventFunction::Generic(L"kept", [&ran] { ran += 10; }),
                                             EventPushMode::Append);
    ASSERT_EQ(Line(L"screenSpaceStart menu"), CMD_OK);
    EXPECT_EQ(input.GetKrwKeyStateInfo(L"a").state, TriggerKeyState::up);
    CoreMgr::GetInstance().ProcessEventFunctionQueues();
    EXPECT_EQ(ran, 10) << "the key function of the screen space left behind never runs";
    CInputMgr::DestroyInstance();
}

class ScreenSpaceOfAScriptTest : public ScreenSpaceCommandsTest
{
protected:
    // The upper script stays, waiting, while the frames run.
    void SetUp() override
    {
        run.Script("main.txt", "// lines come from the tests\n").Script("upper.txt", "t_delay 1000000\nscript_fin\n");
        StartRunner();
        ASSERT_EQ(LineFetched(L"parallel_script upper.txt"), CMD_OK);
        upper = run.Parsers().GetParsers().back()->unique_id;
    }
    // A line of the script with that unique id in its own turn, as the parser manager runs it.
    CommandResult TurnLine(const std::wstring& line, int32_t sourceId)
    {
        CParserMgr& parsers = CParserMgr::GetInstance();
        // The index is a position on the stack, not a unique id, so the parser is looked up first.
        // The id must belong to a parser that is still alive, as the result is dereferenced at
        // once.
        parsers.SetCurParserIndex(parsers.GetParserByUniqueId(sourceId)->stack_index);
        return Line(line, sourceId);
    }
};

// Every change of screen space drops the collision commands queued before it: they never
// run, in the new screen space or after it closes. Without a change the command runs.
TEST_F(ScreenSpaceOfAScriptTest, ACollisionCommandQueuedBeforeAScreenSpaceChangeNeverRuns)
{
    CColliderMgr& colliders = CColliderMgr::CreateInstance();
    // The first case is the control: it shows that the queued command does run when nothing
    // changes, so an empty record in the other cases really comes from the change.
    const struct
    {
        const char* what;
        std::vector<std::wstring> before; // lines of the upper script before the command is queued
        std::wstring change;              // the upper script's line after it; empty for none
        std::vector<std::wstring> after;  // lines of the upper script that close what it opened
    } cases[] = {
        {"no change", {}, L"", {}},
        {"a screen space starts", {}, L"screenSpaceStart menu", {L"screenSpaceFin menu"}},
        {"the top screen space is renamed", {L"screenSpaceStart menu"}, L"screenSpaceOverwrite saves",
         {L"screenSpaceFin saves"}},
        {"the top screen space ends", {L"screenSpaceStart menu"}, L"screenSpaceFin menu", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        run.ClearRecorded();
        for (const std::wstring& line : c.before)
            ASSERT_EQ(TurnLine(line, upper), CMD_OK);
        // Settles whatever the opening lines queued before the collision command goes in, so that
        // only the change under test lies between queuing and running.
        CoreMgr::GetInstance().ProcessEventFunctionQueues();
        // The {0} in the command text is filled with the first name in quotes, which gives the
        // recorded line t_rec door "hero".
        colliders.ExecuteCollisionCommand({0, 0, L"t_rec door {0}", L"hero", L"door", {}, {}, {}});
        if (!c.change.empty())
        {
            ASSERT_EQ(TurnLine(c.change, upper), CMD_OK);
        }
        // The queues are processed and a frame is run twice, once with the change in force and
        // once after the closing lines. A command merely held back until the screen space closed
        // would show up in the second round.
        CoreMgr::GetInstance().ProcessEventFunctionQueues();
        run.Tick();
        for (const std::wstring& line : c.after)
            ASSERT_EQ(TurnLine(line, upper), CMD_OK);
        CoreMgr::GetInstance().ProcessEventFunctionQueues();
        run.Tick();
        const std::vector<std::wstring> ran =
            c.change.empty() ? std::vector<std::wstring>{L"t_rec door \"hero\""} : std::vector<std::wstring>{};
        EXPECT_EQ(run.Recorded(), ran);
        // Nothing resets the stack between these cases, so each must close what it opened and
        // leave the bottom entry alone.
        EXPECT_EQ(run.Sys().screenSpaceStack.getCurVal().size(), 1u);
    }
    CColliderMgr::DestroyInstance();
}

} // namespace
