#include "input/InputMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "support/EngineHarness.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "support/ScopedCoreVars.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>

using namespace krw;
using State = TriggerKeyState;

namespace {

std::set<std::wstring> g_held;
bool HeldFromSet(std::wstring_view name, const CInputMgr&) { return g_held.count(std::wstring(name)) != 0; }

class InputMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_held.clear();
        CInputMgr::SetHeldKeyQuery(&HeldFromSet);
        CoreMgr::CreateInstance(&app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        coreVars->appResolution = {1280, 720};
    }
    void TearDown() override
    {
        CInputMgr::SetHeldKeyQuery(nullptr);
        CoreMgr::DestroyInstance();
    }

    // One tick: ageing, (the managers), the end-of-tick reset.
    void Tick()
    {
        input.UpdateHeldKeyStates();
        input.StartFrame();
    }
    State StateOf(const wchar_t* key) { return input.GetKrwKeyStateInfo(key).state; }

    krwtest::ScopedCoreVars coreVars;
    krwtest::TestApp app;
    CInputMgr input;
};

TEST_F(InputMgrTest, AnEventMovesTheKeyStateOnce)
{
    const struct
    {
        State before;
        bool up;
        State after;
    } cases[] = {
        {State::none, false, State::down},          {State::down, false, State::pressed_start},
        {State::pressed_start, false, State::pressed}, {State::pressed, false, State::pressed},
        {State::up, false, State::down},            {State::none, true, State::none},
        {State::down, true, State::up},             {State::pressed_start, true, State::up},
        {State::pressed, true, State::up},          {State::up, true, State::none},
    };
    for (const auto& c : cases)
    {
        KeyStateInfo& key = input.GetKrwKeyStateInfo(L"q");
        key.state = c.before;
        key.updated = false;
        input.UpdateKrwKeyState(L"q", c.up);
        EXPECT_EQ(key.state, c.after) << static_cast<int>(c.before) << (c.up ? " up" : " down");
        EXPECT_TRUE(key.updated);
    }
}

TEST_F(InputMgrTest, ASecondEventInOneWindowIsDeferredToTheMainQueue)
{
    krwtest::LogCapture log;
    input.StartFrame();
    input.UpdateKrwKeyState(L"a", false);
    input.UpdateKrwKeyState(L"a", true);
    EXPECT_EQ(StateOf(L"a"), State::down);
    EXPECT_TRUE(log.Contains(L"delegating. UpdateKrwKeyState. key: a state: 1"));
    EXPECT_EQ(CoreMgr::GetInstance().GetEventFunctionQueues().QueueSize(EventQueueId::Main), 1u);
}

TEST_F(InputMgrTest, KeyCodesMapToTheirNamesAndOthersAreReported)
{
    const struct
    {
        int32_t keycode;
        const wchar_t* name; // null: unhandled
    } cases[] = {
        {SDLK_RETURN, L"enter"}, {SDLK_KP_ENTER, L"enter"}, {SDLK_BACKSPACE, L"backspace"},
        {SDLK_PLUS, L"+"},       {SDLK_a, L"a"},            {SDLK_KP_7, L"7"},
        {SDLK_F12, L"f12"},      {SDLK_KP_PLUS, nullptr},   {SDLK_TAB, nullptr},
    };
    for (const auto& c : cases)
    {
        input.StartFrame();
        if (c.name)
            input.GetKrwKeyStateInfo(c.name).state = State::none;
        krwtest::LogCapture log;
        input.UpdateImplKeyState(c.keycode, false);
        if (c.name)
        {
            EXPECT_EQ(StateOf(c.name), State::down) << c.keycode;
            EXPECT_EQ(input.KeyNameOfImplCode(c.keycode), c.name);
        }
        else
        {
            EXPECT_EQ(log.Count(L"[UpdateImplKeyState] unhandled impl key: '"), 1u) << c.keycode;
            EXPECT_TRUE(log.Contains(fmt::format(L"', impl_keycode: '{}'", c.keycode)));
        }
        input.UpdateHeldKeyStates();
    }
}

TEST_F(InputMgrTest, AgeingFollowsWhetherTheKeyIsStillHeld)
{
    krwtest::LogCapture log;
    input.StartFrame();
    input.UpdateKrwKeyState(L"a", false);
    input.UpdateKrwKeyState(L"wheel.down", false);
    g_held = {L"a"};
    // The tick after the press reads down (its event set the state), then the key ages.
    const State held[] = {State::down, State::pressed_start, State::pressed, State::pressed};
    for (State expected : held)
    {
        Tick();
        EXPECT_EQ(StateOf(L"a"), expected);
        if (expected == State::down)
        {
            EXPECT_EQ(StateOf(L"wheel.down"), State::down);
        }
    }
    EXPECT_EQ(StateOf(L"wheel.down"), State::none); // a notch lasts one tick
    g_held.clear();
    Tick();
    EXPECT_EQ(StateOf(L"a"), State::up);
    EXPECT_TRUE(log.Contains(L"key up. key: a"));
    Tick();
    EXPECT_EQ(StateOf(L"a"), State::none);
}

TEST_F(InputMgrTest, ReleasingAllKeysMakesHeldKeysUpForOneTick)
{
    input.StartFrame();
    input.UpdateKrwKeyState(L"a", false);
    Tick();
    g_held = {L"a"};
    ASSERT_EQ(StateOf(L"a"), State::down);
    input.ReleaseAllKeys(); // focus lost while the key is down
    Tick();
    EXPECT_EQ(StateOf(L"a"), State::up);
    Tick();
    EXPECT_EQ(StateOf(L"a"), State::none); // still physically held, but it needs a new press
}

TEST_F(InputMgrTest, AfterTheTriggerPassKeysAndPointerAreRefusedUntilTheNextFrame)
{
    input.StartFrame();
    input.UpdateHeldKeyStates();
    input.ExecuteTriggers();
    krwtest::FailedCheckRecorder checks;
    input.UpdateKrwKeyState(L"a", false);
    input.ReleaseAllKeys();
    EXPECT_EQ(StateOf(L"a"), State::none);
    input.StartFrame();
    input.StartFrame(); // a second end of tick without ageing
    const std::vector<std::wstring> texts = checks.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find(L"!_keyriggers_triggered_this_frame"), std::wstring::npos);
    EXPECT_NE(texts[1].find(L"!_keyriggers_triggered_this_frame"), std::wstring::npos);
    EXPECT_NE(texts[2].find(L"!_frame_started"), std::wstring::npos);
    input.UpdateKrwKeyState(L"a", false);
    EXPECT_EQ(StateOf(L"a"), State::down);
}

TEST_F(InputMgrTest, TheWheelDeltaLastsUntilTheEndOfTheTick)
{
    input.SetWheelDelta(-2);
    EXPECT_EQ(input.GetWheelDelta(), -2);
    input.UpdateHeldKeyStates();
    EXPECT_EQ(input.GetWheelDelta(), -2);
    input.StartFrame();
    EXPECT_EQ(input.GetWheelDelta(), 0);
}

TEST_F(InputMgrTest, PositionsMapBetweenWindowAndGameScreenWithLetterbox)
{
    const struct
    {
        CoreMath::Vector2<int> window;
        CoreMath::Vector2<float> windowPos;
        CoreMath::Vector2<float> screenPos;
    } cases[] = {
        {{1920, 1080}, {960, 540}, {640, 360}},
        {{2000, 1080}, {40, 0}, {0, 0}},
        {{2000, 1080}, {1960, 1080}, {1280, 720}},
        {{1280, 1000}, {0, 140}, {0, 0}},
        {{0, 0}, {10, 20}, {10, 20}}, // no window size yet: positions pass through
    };
    for (const auto& c : cases)
    {
        app.windowSize = c.window;
        const CoreMath::Vector2<float> screen = input.WindowToScreenPos(c.windowPos);
        EXPECT_FLOAT_EQ(screen.x, c.screenPos.x) << c.window.x << "x" << c.window.y;
        EXPECT_FLOAT_EQ(screen.y, c.screenPos.y) << c.window.x << "x" << c.window.y;
        const CoreMath::Vector2<float> back = input.ScreenToWindowPos(c.screenPos);
        EXPECT_FLOAT_EQ(back.x, c.windowPos.x);
        EXPECT_FLOAT_EQ(back.y, c.windowPos.y);
    }
}

TEST_F(InputMgrTest, ThePointerIsPublishedWithTheDeltaOfItsLastMove)
{
    app.windowSize = {1920, 1080};
    input.StartFrame();
    input.UpdateMouseKrwPosition({300, 150});
    input.UpdateMouseKrwPosition({330, 180});
    const SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
    const struct
    {
        const wchar_t* name;
        double value;
    } expected[] = {{L"vn_mouse_x", 220}, {L"vn_mouse_y", 120}, {L"vn_mouse_delta_x", 20}, {L"vn_mouse_delta_y", 20}};
    for (const auto& e : expected)
    {
        ASSERT_TRUE(vars.count(e.name)) << NHelper::toUtf8(e.name);
        EXPECT_EQ(vars.at(e.name).range, VNVarRange::SYSTEM_NON_MODIFIABLE);
        EXPECT_DOUBLE_EQ(vars.at(e.name).GetNumber(), e.value) << NHelper::toUtf8(e.name);
    }
    input.ResetMousePosition();
    EXPECT_EQ(input.GetMousePosition(), (CoreMath::Vector2<float>{0, 0}));
    EXPECT_DOUBLE_EQ(vars.at(L"vn_mouse_delta_x").GetNumber(), 0.0);
}

} // namespace
