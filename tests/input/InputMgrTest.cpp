/*
 * Drives the input manager tick by tick with a test backend in place of the real devices, and
 * checks the key states, pointer, wheel and triggers it reports. A key takes one event per window;
 * further ones go to the main event queue and are replayed after the tick ends. The ageing pass
 * then moves keys without an event of their own by what the backend says is held. The order is
 * events, ageing, reading, StartFrame, queue, and several tests break it on purpose to see the
 * failed check.
 */
#include "input/InputMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "expr/Token.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "support/EngineHarness.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "support/ScopedCoreVars.h"
#include "support/TestInputBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace krw;
using State = TriggerKeyState;

namespace {

// Each test gets a new input manager and core. The member initialisers run before SetUp, so the
// input manager is created before the core, and devices must stay declared after input, which it
// is installed into.
class InputMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoreMgr::CreateInstance(&app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        // This is the game screen size that the pointer tests convert to and from. Their expected
        // numbers hold only for 1280 by 720.
        coreVars->appResolution = {1280, 720};
    }
    void TearDown() override
    {
        // The member input is a reference to this instance, so nothing may use it after this call.
        CInputMgr::DestroyInstance();
        CoreMgr::DestroyInstance();
    }

    // One tick as the core runs it: ageing, (the managers, which read the states),
    // the end-of-tick reset, the deferred events. Answers the state the managers read.
    State Tick(const wchar_t* key)
    {
        input.UpdateHeldKeyStates();
        // The state is copied before the tick ends, because a deferred event replayed by the queue
        // can already move the key to the state of the next tick.
        const State read = StateOf(key);
        input.StartFrame();
        CoreMgr::GetInstance().ProcessEventFunctionQueues();
        return read;
    }
    // Every key none, at the start of a window of events.
    void Reset()
    {
        input.ResetAllKeyStates();
        // StartFrame fails its check when no ageing pass came since the last one, so the two are
        // called as a pair here too.
        input.UpdateHeldKeyStates();
        input.StartFrame();
    }
    State StateOf(const wchar_t* key) { return input.GetKrwKeyStateInfo(key).state; }
    const SysVars::UserVars& Vars() { return CoreHelper::SysVars().variables.getCurVal(); }

    krwtest::ScopedCoreVars coreVars;
    krwtest::TestApp app;
    // The instance, so that deferred events find it.
    CInputMgr& input = CInputMgr::CreateInstance();
    krwtest::TestInputBackend& devices = krwtest::TestInputBackend::Install(input);
};

TEST_F(InputMgrTest, TheKeyTableHasItsNamesInOrder)
{
    const std::vector<std::wstring> names = input.KeyNamesInOrder();
    ASSERT_EQ(names.size(), 69u);
    const std::vector<std::wstring> head(names.begin(), names.begin() + 17);
    EXPECT_EQ(head, (std::vector<std::wstring>{L"l.click", L"r.click", L"wheel.up", L"wheel.down", L"wheel.click",
                                               L"enter", L"space", L"backspace", L"esc", L"ctrl.l", L"ctrl.r",
                                               L"shift.l", L"shift.r", L"/", L"+", L"-", L"*"}));
    EXPECT_EQ(names.back(), L"z");
    // Every keycode of the table, and how many codes give each name.
    size_t codes = 0;
    // Names without keycodes, such as l.click, give a null set and are skipped. The sum can still
    // exceed the 69 names because keys like enter and 0 have two codes each.
    for (const std::wstring& name : names)
        if (const auto* set = input.ImplCodesOfKey(name))
            codes += set->size();
    EXPECT_EQ(codes, 75u);
    const struct
    {
        const wchar_t* name;
        std::set<int32_t> codes;
    } shared[] = {
        {L"enter", {SDLK_RETURN, SDLK_KP_ENTER}},
        {L"0", {SDLK_0, SDLK_KP_0}},
        {L"9", {SDLK_9, SDLK_KP_9}},
        {L"*", {SDLK_KP_MULTIPLY}},
        {L"+", {SDLK_PLUS}},
        {L"/", {SDLK_SLASH}},
    };
    for (const auto& c : shared)
    {
        const auto* set = input.ImplCodesOfKey(c.name);
        ASSERT_NE(set, nullptr) << NHelper::toUtf8(c.name);
        // Both sides are compared as sorted sets, so the order in which the manager keeps the
        // codes does not matter.
        EXPECT_EQ(std::set<int32_t>(set->begin(), set->end()), c.codes) << NHelper::toUtf8(c.name);
    }
    EXPECT_EQ(input.ImplCodesOfKey(L"l.click"), nullptr);
    EXPECT_TRUE(input.IsKrwKey(L"wheel.click"));
    EXPECT_FALSE(input.IsKrwKey(L"tab"));
}

TEST_F(InputMgrTest, AnEventMovesTheKeyStateOnce)
{
    // A press climbs from down through pressed_start to pressed and stays there. A release turns
    // these three into up, and a second release turns up into none. A press on a key that is up
    // starts again at down, and a release on an idle key changes nothing.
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
        // With the flag still set from the row before, the event would be deferred and the state
        // would stay as it was put in.
        key.updated = false;
        input.UpdateKrwKeyState(L"q", c.up);
        EXPECT_EQ(key.state, c.after) << static_cast<int>(c.before) << (c.up ? " up" : " down");
        EXPECT_TRUE(key.updated);
    }
}

TEST_F(InputMgrTest, KeyCodesMapToTheirNamesAndOthersAreReported)
{
    devices.keyNames[SDLK_F13] = "\xC3\x89tendue"; // a non-ASCII name reaches the log whole
    const struct
    {
        int32_t keycode;
        const wchar_t* name;        // null: unhandled
        const wchar_t* warnedName;  // the name in the warning
    } cases[] = {
        {SDLK_RETURN, L"enter", nullptr},   {SDLK_KP_ENTER, L"enter", nullptr}, {SDLK_BACKSPACE, L"backspace", nullptr},
        {SDLK_PLUS, L"+", nullptr},         {SDLK_a, L"a", nullptr},            {SDLK_KP_7, L"7", nullptr},
        {SDLK_F12, L"f12", nullptr},        {SDLK_KP_MULTIPLY, L"*", nullptr},  {SDLK_KP_PLUS, nullptr, L"Keypad +"},
        {SDLK_TAB, nullptr, L"Tab"},        {SDLK_ASTERISK, nullptr, L"*"},     {SDLK_F13, nullptr, L"\u00C9tendue"},
    };
    for (const auto& c : cases)
    {
        // Two rows lead to enter. Without a new record the second press would be deferred, and its
        // check would pass on the down state left by the first.
        if (c.name)
            input.GetKrwKeyStateInfo(c.name) = KeyStateInfo{};
        krwtest::LogCapture log;
        input.UpdateImplKeyState(c.keycode, false);
        if (c.name)
        {
            EXPECT_EQ(StateOf(c.name), State::down) << c.keycode;
            EXPECT_EQ(input.KeyNameOfImplCode(c.keycode), c.name);
            EXPECT_EQ(log.Count(L"unhandled impl key"), 0u) << c.keycode;
        }
        else
        {
            // The warning carries the name the backend gives for the keycode. The main * key and
            // the keypad + are reported too, since the table holds only the keypad * and the main
            // +.
            EXPECT_TRUE(log.Contains(fmt::format(L"[UpdateImplKeyState] unhandled impl key: '{}', impl_keycode: '{}'",
                                                 c.warnedName, c.keycode)))
                << c.keycode;
        }
    }
    // This pins the number that the warning prints for the key: SDL sets bit 30 over the scancode,
    // so 1073741824 + 87 = 1073741911.
    EXPECT_EQ(SDLK_KP_PLUS, 1073741911);
}

// How a key is held in a case of the ageing table: keycodes down and the button mask.
struct Holding
{
    std::vector<int32_t> keycodes;
    uint32_t buttons;
};

TEST_F(InputMgrTest, AgeingFollowsWhatHoldsEachKindOfKey)
{
    // For a letter key even all three buttons together must not count as holding it.
    const uint32_t allButtons = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK;
    const struct
    {
        const wchar_t* key;
        Holding held;  // what keeps it held
        Holding other; // what does not
        bool wheel;    // never held, none after every pass
    } cases[] = {
        {L"a", {{SDLK_a}, 0}, {{SDLK_RETURN, SDLK_b}, allButtons}, false},
        {L"enter", {{SDLK_KP_ENTER}, 0}, {{SDLK_a}, SDL_BUTTON_LMASK}, false},
        {L"l.click", {{}, SDL_BUTTON_LMASK}, {{SDLK_a}, SDL_BUTTON_MMASK | SDL_BUTTON_RMASK}, false},
        {L"r.click", {{}, SDL_BUTTON_RMASK}, {{}, SDL_BUTTON_LMASK | SDL_BUTTON_MMASK}, false},
        {L"wheel.click", {{}, SDL_BUTTON_MMASK}, {{}, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK}, false},
        {L"wheel.up", {{SDLK_a}, 0xFF}, {{}, 0}, true},
        {L"wheel.down", {{SDLK_a}, 0xFF}, {{}, 0}, true},
    };
    const auto hold = [this](const Holding& holding) {
        devices.heldKeycodes = std::set<int32_t>(holding.keycodes.begin(), holding.keycodes.end());
        devices.buttonMask = holding.buttons;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.key));
        Reset();
        krwtest::LogCapture log;
        // The devices are set before the press, because the ageing passes from the second tick on
        // ask them whether the key is still held.
        hold(c.held);
        input.UpdateKrwKeyState(c.key, false);
        if (c.wheel)
        {
            // A wheel notch reads down for one tick and then none, with no up in between, even
            // while a key and every button bit are held. The key up line is still logged once.
            EXPECT_EQ(Tick(c.key), State::down);
            EXPECT_EQ(Tick(c.key), State::none);
            EXPECT_EQ(Tick(c.key), State::none);
            EXPECT_EQ(log.Count(fmt::format(L"key up. key: {}", c.key)), 1u);
            continue;
        }
        // The first pass leaves the state alone, as the press came in this window. Each later pass
        // moves a held key one step: pressed_start, then pressed, where it stays.
        EXPECT_EQ(Tick(c.key), State::down);
        EXPECT_EQ(Tick(c.key), State::pressed_start);
        EXPECT_EQ(Tick(c.key), State::pressed);
        EXPECT_EQ(Tick(c.key), State::pressed);
        EXPECT_EQ(log.Count(L"key up."), 0u);
        // Now only inputs of other keys are held. For enter that is the letter a and the left
        // button, so the next pass must find enter released.
        hold(c.other);
        EXPECT_EQ(Tick(c.key), State::up);
        EXPECT_TRUE(log.Contains(fmt::format(L"key up. key: {}", c.key)));
        EXPECT_EQ(Tick(c.key), State::none);
    }
}

// One window of events before a tick, and the state the tick reads.
struct Window
{
    std::vector<bool> events; // false a press, true a release
    bool held;                // the key is physically down during the tick
    State reads;
    bool releaseAll = false;  // focus lost in this window (after the events)
};

TEST_F(InputMgrTest, EventsCountInTheTickTheirWindowLeadsTo)
{
    // PressAndReleaseInOneWindow shows the deferral: the press gives down and the release is
    // queued, so tick 0 reads down although the key is no longer held. The queue replays the
    // release after that tick, tick 1 reads up and tick 2 reads none. A key tapped within one
    // window is therefore not lost.
    const struct
    {
        const char* name;
        std::vector<Window> windows;
        size_t delegated; // "delegating. " lines
    } cases[] = {
        {"ShortPress",
         {{{false}, true, State::down},
          {{}, true, State::pressed_start},
          {{}, true, State::pressed},
          {{}, true, State::pressed},
          {{true}, false, State::up},
          {{}, false, State::none}},
         0},
        {"TwoPressesInOneWindow", {{{false, false}, true, State::down}, {{}, true, State::pressed_start}}, 1},
        {"PressAndReleaseInOneWindow",
         {{{false, true}, false, State::down}, {{}, false, State::up}, {{}, false, State::none}},
         1},
        // The second deferred press meets the first one's update and waits once more.
        {"ADeferredEventIsDeferredAgain",
         {{{false, false, false}, true, State::down}, {{}, true, State::pressed_start}, {{}, true, State::pressed}},
         3},
        {"RepeatedPressesOfAHeldKey",
         {{{false}, true, State::down}, {{false}, true, State::pressed_start}, {{false}, true, State::pressed}},
         0},
        // Focus lost: up for one tick, then none while still held, until a new press.
        {"FocusLoss",
         {{{false}, true, State::down},
          {{}, true, State::pressed_start},
          {{}, true, State::up, true},
          {{}, true, State::none},
          {{false}, true, State::down}},
         0},
        {"ReleaseWhileIdle", {{{true}, false, State::none}}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        krwtest::LogCapture log;
        for (size_t i = 0; i < c.windows.size(); ++i)
        {
            const Window& window = c.windows[i];
            for (bool up : window.events)
                input.UpdateKrwKeyState(L"q", up);
            if (window.releaseAll)
                input.ReleaseAllKeys();
            // The held keys are set before the tick, since its ageing pass reads them. They matter
            // only when the window brought the key no event.
            devices.heldKeycodes = window.held ? std::set<int32_t>{SDLK_q} : std::set<int32_t>{};
            EXPECT_EQ(Tick(L"q"), window.reads) << "tick " << i;
        }
        // A replayed event that has to wait again logs another line. Three presses in one window
        // give two lines at first and a third when the queue replays both, so 3 in all.
        EXPECT_EQ(log.Count(L"delegating. "), c.delegated);
    }
}

// Where the pointer was when the left button's release came, read in the tick that reads
// that release (a release deferred behind its press keeps the place where it came); every
// other tick, and a button made up without its release event (a release of all keys, the
// ageing pass finding it no longer held), reads where the pointer is.
TEST_F(InputMgrTest, TheLeftReleaseKeepsWhereThePointerWasWhenItCame)
{
    enum class Ev
    {
        at10,
        at50,
        press,
        release,
        releaseAll,
        letGo, // the device no longer holds the button, and no event says so
    };
    struct Window
    {
        std::vector<Ev> events;
        State reads;
        float releaseX;
    };
    const struct
    {
        // In the second case the release comes at 10 but waits in the queue while the pointer
        // moves to 50. Tick 1 reads up and still answers 10, and tick 2 answers 50. In the fourth
        // case the 10 kept from the earlier release must not return when all keys are released.
        const char* what;
        std::vector<Window> windows;
    } cases[] = {
        {"released, then moved in the same window",
         {{{Ev::at10, Ev::press}, State::down, 10}, {{Ev::release, Ev::at50}, State::up, 10}, {{}, State::none, 50}}},
        {"released in its press's window, moved in the next",
         {{{Ev::at10, Ev::press, Ev::release}, State::down, 10}, {{Ev::at50}, State::up, 10}, {{}, State::none, 50}}},
        {"moved, then released", {{{Ev::at10, Ev::press}, State::down, 10}, {{Ev::at50, Ev::release}, State::up, 50}}},
        {"a release of all keys after an earlier release",
         {{{Ev::at10, Ev::press}, State::down, 10},
          {{Ev::release}, State::up, 10},
          {{Ev::press}, State::down, 10},
          {{Ev::releaseAll, Ev::at50}, State::up, 50}}},
        {"no longer held, without an event",
         {{{Ev::at10, Ev::press}, State::down, 10}, {{Ev::letGo, Ev::at50}, State::up, 50}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset();
        for (size_t i = 0; i < c.windows.size(); ++i)
        {
            const Window& window = c.windows[i];
            for (Ev event : window.events)
                switch (event)
                {
                case Ev::at10:
                // The case gives screen positions, but the manager takes window positions, so they
                // are converted first. The expected 10 and 50 then hold whatever the window size.
                case Ev::at50: input.UpdateMouseKrwPosition(input.ScreenToWindowPos({event == Ev::at10 ? 10.f : 50.f, 0.f})); break;
                case Ev::press:
                case Ev::release:
                    // The button mask follows the event, so the ageing pass does not see a pressed
                    // button as already let go.
                    devices.buttonMask = event == Ev::press ? SDL_BUTTON_LMASK : 0;
                    input.UpdateKrwKeyState(L"l.click", event == Ev::release);
                    break;
                case Ev::releaseAll: input.ReleaseAllKeys(); break;
                case Ev::letGo: devices.buttonMask = 0; break;
                }
            // Tick is not used here, because the release position has to be read between the
            // ageing pass and the end of the tick.
            input.UpdateHeldKeyStates();
            EXPECT_EQ(StateOf(L"l.click"), window.reads) << "tick " << i;
            EXPECT_FLOAT_EQ(input.GetLeftReleasePosition().x, window.releaseX) << "tick " << i;
            input.StartFrame();
            CoreMgr::GetInstance().ProcessEventFunctionQueues();
        }
        devices.buttonMask = 0;
    }
}

TEST_F(InputMgrTest, TheDelegatedEventNamesTheKeyAndTheEvent)
{
    krwtest::LogCapture log;
    input.StartFrame();
    input.UpdateKrwKeyState(L"a", false);
    input.UpdateKrwKeyState(L"a", false);
    input.UpdateKrwKeyState(L"a", true);
    // The number in the line is the event and not the key's state: 0 for a press, 1 for a release.
    EXPECT_TRUE(log.Contains(L"delegating. UpdateKrwKeyState. key: a state: 0"));
    EXPECT_TRUE(log.Contains(L"delegating. UpdateKrwKeyState. key: a state: 1"));
    // Three events came in, the first was applied at once and the other two wait in the queue.
    EXPECT_EQ(CoreMgr::GetInstance().GetEventFunctionQueues().QueueSize(EventQueueId::Main), 2u);
}

TEST_F(InputMgrTest, TheWheelDeltaLastsUntilTheEndOfTheTick)
{
    input.SetWheelDelta(-2);
    EXPECT_EQ(input.GetWheelDelta(), -2);
    input.UpdateHeldKeyStates();
    // The ageing pass must leave the delta alone, because the managers read it after that pass.
    EXPECT_EQ(input.GetWheelDelta(), -2);
    input.StartFrame();
    EXPECT_EQ(input.GetWheelDelta(), 0);
}

TEST_F(InputMgrTest, PositionsMapBetweenWindowAndGameScreenWithLetterbox)
{
    // The smaller ratio sets the scale and the rest is split into two bars. For 2000 by 1080 the
    // ratios are 1.5625 and 1.5, so the picture is 1280 * 1.5 = 1920 wide with (2000 - 1920) / 2 =
    // 40 on each side. Window x 1960 then gives (1960 - 40) / 1.5 = 1280.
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
        {{1280, 1000}, {640, 500}, {640, 360}},
        {{2560, 1440}, {0, 0}, {0, 0}},      // equal ratios: scale 2, no offset
        {{2560, 1440}, {2560, 1440}, {1280, 720}},
        {{1280, 1001}, {0, 140}, {0, 0}},    // the offset is truncated: 140.5 gives 140
        {{0, 0}, {10, 20}, {10, 20}},        // no window size yet: positions pass through
    };
    for (const auto& c : cases)
    {
        // The window size is changed between conversions with no call to the manager, so it has to
        // be read from the app each time.
        app.windowSize = c.window;
        const CoreMath::Vector2<float> screen = input.WindowToScreenPos(c.windowPos);
        EXPECT_FLOAT_EQ(screen.x, c.screenPos.x) << c.window.x << "x" << c.window.y;
        EXPECT_FLOAT_EQ(screen.y, c.screenPos.y) << c.window.x << "x" << c.window.y;
        // The way back must use the same truncated offset, or the 1280 by 1001 row would return
        // 140.5 instead of 140.
        const CoreMath::Vector2<float> back = input.ScreenToWindowPos(c.screenPos);
        EXPECT_FLOAT_EQ(back.x, c.windowPos.x);
        EXPECT_FLOAT_EQ(back.y, c.windowPos.y);
    }
}

TEST_F(InputMgrTest, ThePointerIsPublishedWithTheDeltaOfItsLastMove)
{
    app.windowSize = {1920, 1080};
    const auto expectVars = [this](double x, double y, double dx, double dy) {
        const struct
        {
            const wchar_t* name;
            double value;
        } expected[] = {{L"vn_mouse_x", x}, {L"vn_mouse_y", y}, {L"vn_mouse_delta_x", dx}, {L"vn_mouse_delta_y", dy}};
        for (const auto& e : expected)
        {
            // ASSERT leaves only the lambda, not the test. It is needed before at(), which would
            // throw on a missing name.
            ASSERT_TRUE(Vars().count(e.name)) << NHelper::toUtf8(e.name);
            const VNVar& var = Vars().at(e.name);
            EXPECT_EQ(var.range, VNVarRange::SYSTEM_NON_MODIFIABLE);
            EXPECT_NEAR(var.GetNumber(), e.value, 1e-4) << NHelper::toUtf8(e.name);
            // The type follows the value: a whole number such as 120 is published as INTEGER, and
            // 220.666666 as FLOAT.
            EXPECT_EQ(var.value->type, e.value == static_cast<int>(e.value) ? Calc::TokenType::INTEGER
                                                                           : Calc::TokenType::FLOAT)
                << NHelper::toUtf8(e.name);
        }
    };
    // The first end of a tick publishes the pointer before any pointer event.
    EXPECT_EQ(Vars().count(L"vn_mouse_x"), 0u);
    input.StartFrame();
    expectVars(0, 0, 0, 0);

    // A press then a move in one window: the move's step only.
    input.UpdateHeldKeyStates();
    input.UpdateMouseKrwPosition({300, 150});
    input.UpdateKrwKeyState(L"l.click", false);
    input.UpdateMouseKrwPosition({331, 180});
    // The window is 1.5 times the game screen. The move from 300 to 331 gives 331 / 1.5 = 220.667
    // with a step of 31 / 1.5 = 20.667, and y gives 180 / 1.5 = 120 with a step of 20. The earlier
    // jump from 0 to 300 is not added in.
    expectVars(220.666666, 120, 20.666666, 20);
    input.StartFrame();
    // The end of the tick clears the step and keeps the position.
    expectVars(220.666666, 120, 0, 0);

    input.UpdateHeldKeyStates();
    // A reset is not a move: the step stays 0 instead of becoming -220.667.
    input.ResetMousePosition();
    EXPECT_EQ(input.GetMousePosition(), (CoreMath::Vector2<float>{0, 0}));
    expectVars(0, 0, 0, 0);
}

TEST_F(InputMgrTest, AfterTheTriggerPassKeysAndPointerAreRefusedUntilTheNextFrame)
{
    const struct
    {
        const char* name;
        std::function<void(CInputMgr&)> call;
    } cases[] = {
        {"UpdateKrwKeyState", [](CInputMgr& in) { in.UpdateKrwKeyState(L"a", false); }},
        {"UpdateImplKeyState", [](CInputMgr& in) { in.UpdateImplKeyState(SDLK_a, false); }},
        {"UpdateMouseKrwPosition", [](CInputMgr& in) { in.UpdateMouseKrwPosition({100, 100}); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // This also lifts the refusal left by the previous case, so each case starts in a new
        // frame.
        input.StartFrame();
        input.UpdateHeldKeyStates();
        input.ExecuteTriggers();
        ASSERT_TRUE(input.TriggersRanThisFrame());
        krwtest::FailedCheckRecorder checks;
        c.call(input);
        EXPECT_EQ(StateOf(L"a"), State::none);
        EXPECT_EQ(input.GetMousePosition(), (CoreMath::Vector2<float>{0, 0}));
        // Exactly one check may fail. An operation that passed its work on to another one before
        // refusing could report twice or under the wrong name.
        ASSERT_EQ(checks.Texts().size(), 1u);
        EXPECT_NE(checks.Texts()[0].find(L"!_keyriggers_triggered_this_frame"), std::wstring::npos);
        // The line break after the name makes the match cover the whole function name and not just
        // its beginning.
        EXPECT_NE(checks.Texts()[0].find(L"FUNCTION:" + NHelper::fromUtf8(c.name) + L"\n"), std::wstring::npos)
            << "the check names the refused operation";
    }
    input.StartFrame();
    input.UpdateKrwKeyState(L"a", false);
    EXPECT_EQ(StateOf(L"a"), State::down);
}

TEST_F(InputMgrTest, ASecondEndOfTickWithoutAgeingIsAFailedCheck)
{
    // On a new manager the first end of a tick passes without an ageing pass. Only the second in a
    // row trips the check.
    input.StartFrame();
    krwtest::FailedCheckRecorder checks;
    input.StartFrame();
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"!_frame_started"), std::wstring::npos);
}

TEST_F(InputMgrTest, ReleasingAllKeysAfterTheTriggerPassIsRefused)
{
    input.StartFrame();
    input.UpdateKrwKeyState(L"a", false);
    // The key stays held on the device, so that after the refusal it can age on to pressed_start
    // and not to up.
    devices.heldKeycodes = {SDLK_a};
    input.UpdateHeldKeyStates();
    input.ExecuteTriggers();
    krwtest::FailedCheckRecorder checks;
    input.ReleaseAllKeys();
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"!_keyriggers_triggered_this_frame"), std::wstring::npos);
    EXPECT_NE(checks.Texts()[0].find(L"FUNCTION:ReleaseAllKeys\n"), std::wstring::npos);
    EXPECT_EQ(StateOf(L"a"), State::down);
    input.StartFrame();
    // An empty queue shows that the release was dropped and not deferred, so it cannot come
    // through in the next tick.
    EXPECT_EQ(CoreMgr::GetInstance().GetEventFunctionQueues().QueueSize(EventQueueId::Main), 0u) << "nothing else";
    CoreMgr::GetInstance().ProcessEventFunctionQueues();
    EXPECT_EQ(Tick(L"a"), State::pressed_start);
}

TEST_F(InputMgrTest, AKeyOutsideTheTableIsAFailedCheckAndAScratchRecord)
{
    krwtest::FailedCheckRecorder checks;
    KeyStateInfo& scratch = input.GetKrwKeyStateInfo(L"tab");
    EXPECT_EQ(scratch.state, State::none);
    // The write goes to the scratch record only. The next lookup of the same name must start from
    // none again, and it fails a check of its own.
    scratch.state = State::pressed;
    EXPECT_EQ(input.GetKrwKeyStateInfo(L"tab").state, State::none) << "changes to the scratch record are dropped";
    // This lookup reports an unknown key through its result and fails no check, so three texts are
    // expected below for four calls.
    EXPECT_FALSE(input.FindKrwKeyStateInfo(L"tab"));
    input.UpdateKrwKeyState(L"tab", false);
    const std::vector<std::wstring> texts = checks.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find(L"iter != CurFrameData().krwkey_states.end()"), std::wstring::npos);
    // The update looks the key up itself and so fails on another expression than the two lookups
    // before it.
    EXPECT_NE(texts[2].find(L"iter != data.krwkey_states.end()"), std::wstring::npos);
    // Each check names the operation that was asked for.
    const wchar_t* const functions[] = {L"GetKrwKeyStateInfo", L"GetKrwKeyStateInfo", L"UpdateKrwKeyState"};
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_NE(texts[i].find(std::wstring(L"FUNCTION:") + functions[i] + L"\n"), std::wstring::npos)
            << NHelper::toUtf8(texts[i]);
    for (const std::wstring& text : texts)
        EXPECT_EQ(text.find(L"INFO:"), std::wstring::npos) << "the expression alone: " << NHelper::toUtf8(text);
}

TEST_F(InputMgrTest, ThePointerWarpGoesToTheBackend)
{
    // The test backend records the warp instead of moving a real pointer, so the position can be
    // compared as it arrived.
    input.GetBackend().WarpMouseInWindow({12, 34});
    ASSERT_EQ(devices.warps.size(), 1u);
    EXPECT_EQ(devices.warps[0], (CoreMath::Vector2<int>{12, 34}));
}

} // namespace
