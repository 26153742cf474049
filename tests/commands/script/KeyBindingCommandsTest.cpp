// keyDown, keyUp, keyPress, keyTriggerReset and inputLock end to end: the engine core
// started on a test game folder and updated tick by tick, the bindings made by script
// lines, keys pressed through the test's devices, and the bound commands recorded as they
// run.

#include "commands/Command.h"
#include "commands/ParseInfo.h"
#include "components/Clickable.h"
#include "components/ComponentFixture.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "input/InputMgr.h"
#include "objects/NRoot.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"
#include "support/TestInputBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace krw;

namespace {

using Texts = std::vector<std::wstring>;
constexpr int64_t kMs = 1'000'000;

class KeyBindingCommandsTest : public ::testing::Test
{
protected:
    KeyBindingCommandsTest()
    {
        // The script waits for ever, so the parsers keep running.
        engine.game.Data("Scripts/main.txt", "wait 10000000\njump main.txt\n");
    }

    void SetUp() override
    {
        ASSERT_TRUE(engine.Init());
        devices = &krwtest::TestInputBackend::Install(CInputMgr::GetInstance());
        createCommand(
            L"t_key",
            [this](const ParseInfo& info) {
                ran.push_back(info.line);
                return CMD_OK;
            },
            {}, -1, -1, 0);
        startNs = engine.clock.NowNs();
        Update(); // the script starts waiting
        ran.clear();
    }

    SysVars& Sys() { return CoreHelper::SysVars(); }

    void Update(double ms = 16)
    {
        elapsedMs += ms;
        engine.clock.now = startNs + static_cast<int64_t>(elapsedMs * kMs);
        engine.Core().Update();
    }

    // A line of the main script, between two ticks.
    CommandResult Run(const std::wstring& line)
    {
        ParseHandler::ParseInfo info(line, 0);
        return ParseHandler::ParseLine(CParserMgr::GetInstance().MainParser()->unique_id, info, CMD_OK);
    }

    void Press(const std::wstring& key)
    {
        CInputMgr::GetInstance().UpdateKrwKeyState(key, false);
        if (key == L"l.click")
            devices->buttonMask = SDL_BUTTON_LMASK;
        else if (const auto* codes = CInputMgr::GetInstance().ImplCodesOfKey(key))
            devices->heldKeycodes.insert(codes->begin(), codes->end());
    }

    // Every key let go and the states aged back to none.
    void ReleaseAll()
    {
        devices->heldKeycodes.clear();
        devices->buttonMask = 0;
        Update();
        Update();
    }

    // A key pressed for one tick and let go.
    void Tap(const std::wstring& key)
    {
        Press(key);
        Update();
        ReleaseAll();
    }

    krwtest::EngineHarness engine;
    krwtest::LogCapture log;
    krwtest::TestInputBackend* devices = nullptr;
    Texts ran;
    int64_t startNs = 0;
    double elapsedMs = 0;
};

TEST_F(KeyBindingCommandsTest, BindingsRunOnTheirKeyState)
{
    struct Case
    {
        const char* what;
        Texts lines;
        CommandResult lastResult;
        // The key pressed for one tick and let go, and the lines that ran.
        std::wstring key;
        Texts ran;
        std::wstring logged;
    };
    const Case cases[] = {
        {"down", {L"keyDown q t_key down"}, CMD_OK, L"q", {L"t_key down"}, L""},
        {"up", {L"keyUp q t_key up"}, CMD_OK, L"q", {L"t_key up"}, L""},
        {"down and up", {L"keyUp q t_key up", L"keyDown q t_key down"}, CMD_OK, L"q", {L"t_key down", L"t_key up"},
         L""},
        {"another key", {L"keyDown q t_key q"}, CMD_OK, L"w", {}, L""},
        {"a quoted command loses its quotes", {L"keyDown q \"t_key \\\"a b\\\"\""}, CMD_OK, L"q",
         {L"t_key \"a b\""}, L""},
        {"a mouse key", {L"keyDown l.click t_key click"}, CMD_OK, L"l.click", {L"t_key click"}, L""},
        {"rebinding replaces", {L"keyDown q t_key first", L"keyDown q t_key second"}, CMD_OK, L"q",
         {L"t_key second"}, L""},
        {"no command silences the key", {L"keyDown enter t_key enter", L"keyDown enter"}, CMD_OK, L"enter", {}, L""},
        {"an unknown key keeps the bindings before it",
         {L"keyDown q t_key kept", L"keyDown tab t_key tab"},
         CMD_ERROR,
         L"q",
         {L"t_key kept"},
         L"invalid krwkey: 'tab'\n("},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Sys().keyTriggers.setCurVal({});
        log.Clear();
        ran.clear();
        CommandResult result = CMD_OK;
        for (const std::wstring& line : c.lines)
            result = Run(line);
        EXPECT_EQ(result, c.lastResult);
        Tap(c.key);
        EXPECT_EQ(ran, c.ran);
        if (!c.logged.empty())
        {
            EXPECT_TRUE(log.Contains(c.logged)) << NHelper::toUtf8(c.logged);
        }
    }
    // The stored record: the command and where it was bound.
    Sys().keyTriggers.setCurVal({});
    ASSERT_EQ(Run(L"keyPress space t_key held"), CMD_OK);
    const KeyTriggerInfo& bound =
        Sys().keyTriggers.getCurVal().at(std::wstring(SysVars::kMainScreenSpace)).at(L"space").at(TriggerKeyState::pressed);
    EXPECT_EQ(bound.trigger_function, L"t_key held");
    EXPECT_FALSE(bound.created_at.empty());
}

// A key binding runs its line for the base parser, but no script issued it: a block marker
// there, also the command of an if line, is refused.
TEST_F(KeyBindingCommandsTest, ABlockMarkerOfAKeyBindingIsRefused)
{
    struct Case
    {
        const char* what;
        Texts lines;
    };
    ASSERT_EQ(Run(L"{"), CMD_OK);
    const Case keyCases[] = {
        {"a marker", {L"keyDown q {", L"keyDown w }"}},
        {"the command of an if", {L"keyDown q if (1 == 1) {", L"keyDown w if (1 == 2) t_key no else }"}},
    };
    for (const Case& c : keyCases)
    {
        SCOPED_TRACE(c.what);
        for (const std::wstring& line : c.lines)
            ASSERT_EQ(Run(line), CMD_OK);
        log.Clear();
        Tap(L"q");
        Tap(L"w");
        EXPECT_EQ(log.Count(L"Command: { error. invalid tokens"), 1u);
        EXPECT_EQ(log.Count(L"Command: } error. invalid tokens"), 1u);
    }
    EXPECT_TRUE(ran.empty());
}

TEST_F(KeyBindingCommandsTest, AHeldKeyRunsItsPressBindingAgainAndAgain)
{
    ASSERT_EQ(Run(L"keyPress q t_key held"), CMD_OK);
    Press(L"q");
    for (int tick = 0; tick < 20; ++tick)
        Update();
    EXPECT_GT(ran.size(), 1u);
    for (const std::wstring& line : ran)
        EXPECT_EQ(line, L"t_key held");
    const size_t held = ran.size();
    ReleaseAll();
    Update();
    EXPECT_EQ(ran.size(), held);
}

TEST_F(KeyBindingCommandsTest, AMainBindingWaitsWhileAnotherScreenSpaceIsOnTop)
{
    ASSERT_EQ(Run(L"keyDown q t_key main"), CMD_OK);
    ASSERT_EQ(Run(L"screenSpaceStart menu"), CMD_OK);
    ReleaseAll();
    Tap(L"q");
    EXPECT_TRUE(ran.empty());

    ASSERT_EQ(Run(L"keyDown w t_key menu"), CMD_OK);
    ASSERT_EQ(Run(L"keyTriggerReset"), CMD_OK);
    Tap(L"w");
    EXPECT_TRUE(ran.empty()) << "the menu's bindings are gone";

    ASSERT_EQ(Run(L"screenSpaceFin menu"), CMD_OK);
    ReleaseAll();
    Tap(L"q");
    EXPECT_EQ(ran, (Texts{L"t_key main"})) << "the reset in the menu kept the main bindings";
}

TEST_F(KeyBindingCommandsTest, AKeyHeldWhenAScreenSpaceStartsIsReleasedIntoIt)
{
    // The start releases every held key: the new screen space reads it up for one tick,
    // and its up binding runs, although the key is still held.
    Press(L"q");
    Update();
    ASSERT_EQ(Run(L"screenSpaceStart menu"), CMD_OK);
    ASSERT_EQ(Run(L"keyUp q t_key up in menu"), CMD_OK);
    Update();
    EXPECT_EQ(ran, (Texts{L"t_key up in menu"}));
    ReleaseAll();
    EXPECT_EQ(ran, (Texts{L"t_key up in menu"})) << "let go later: the key was already up";

    ran.clear();
    Tap(L"q");
    EXPECT_EQ(ran, (Texts{L"t_key up in menu"}));
}

TEST_F(KeyBindingCommandsTest, AKeyUpBindingOfAScreenSpaceStartedAgainRunsOnce)
{
    // The bindings of a closed screen space go with it; bound again in the new one of the
    // same name, the key-up runs once a tap, and the old one never.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_EQ(Run(L"screenSpaceStart menu"), CMD_OK);
        ASSERT_EQ(Run(L"keyUp q t_key up in menu"), CMD_OK);
        ReleaseAll();
        ran.clear();
        Tap(L"q");
        EXPECT_EQ(ran, (Texts{L"t_key up in menu"}));
        ASSERT_EQ(Run(L"screenSpaceFin menu"), CMD_OK);
        ReleaseAll();
        ran.clear();
        Tap(L"q");
        EXPECT_TRUE(ran.empty()) << "closed with its screen space";
    }
}

TEST_F(KeyBindingCommandsTest, ALockedScreenSpaceRunsNoBindingAndItsButtonsTakeNoClick)
{
    std::shared_ptr<krwtest::TestObj> button = krwtest::MakeObj(L"button");
    krwtest::Node(*CoreHelper::Entities().pRoot).AddChild(button);
    krwtest::Add<CTransform>(*button);
    CClickable& clickable = krwtest::Add<CClickable>(*button);
    clickable._screenspace_name = std::wstring(SysVars::kMainScreenSpace);
    clickable._touch_mode = CClickable::TouchMode::touch;
    clickable.SetHitTest([](CoreMath::Vector2<float>) { return true; });
    bool pressed = false;
    clickable.SetOnState2([&pressed] { pressed = true; });

    ASSERT_EQ(Run(L"keyDown q t_key q"), CMD_OK);
    ASSERT_EQ(Run(L"inputLock true"), CMD_OK);
    Tap(L"q");
    devices->buttonMask = SDL_BUTTON_LMASK;
    CInputMgr::GetInstance().UpdateKrwKeyState(L"l.click", false);
    Update();
    ReleaseAll();
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(pressed);

    ASSERT_EQ(Run(L"inputLock false"), CMD_OK);
    Tap(L"q");
    devices->buttonMask = SDL_BUTTON_LMASK;
    CInputMgr::GetInstance().UpdateKrwKeyState(L"l.click", false);
    Update();
    ReleaseAll();
    EXPECT_EQ(ran, (Texts{L"t_key q"}));
    EXPECT_TRUE(pressed);
}

} // namespace
