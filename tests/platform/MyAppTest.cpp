/*
 * Drives the application object through its event handlers and checks what it does to the window,
 * the input manager, the message queues and the log. Most tests use WindowlessApp, which replaces
 * the calls that reach the desktop with recorders; a few at the end open a real window for the
 * icon and the depth buffer. The fixtures build on one another, each adding the engine singletons
 * its tests need, and the base destructor takes the singletons down again. Where a game folder and
 * its loader are involved, the singletons have to go before the loader does.
 */
#include "platform/MyApp.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/CoreVersion.h"
#include "core/EventFunctionQueues.h"
#include "core/ReleaseVersion.h"
#include "core/VNLayerMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "input/InputMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "resources/LogMgr.h"
#include "render/ShaderMgr.h"
#include "resources/StreamLoadMgr.h"
#include "support/CommandFiles.h"
#include "support/EngineHarness.h"
#include "support/FailedCheckRecorder.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/TestInputBackend.h"
#include "support/TestTextHost.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <GLES3/gl3.h>

#include <stb/stb_image_write.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using CoreApp::MyApp;
using Vec2i = CoreMath::Vector2<int>;

// Sizes are compared in this form so that a failed check prints both numbers, such as (1600,900)
// against (1600,720).
std::string Text(Vec2i v)
{
    return fmt::format("({},{})", v.x, v.y);
}

std::vector<std::wstring> ErrorLines(const krwtest::LogCapture& log)
{
    std::vector<std::wstring> errors;
    for (const auto& line : log.Lines())
        if (line.type == krw::LogType::Error)
            errors.push_back(line.text);
    return errors;
}

// The application object without a window: run mode 2 starts nothing, then the test says
// application mode. The window system's answers are the test's, and boxes and resizes
// are recorded.
class WindowlessApp : public MyApp
{
public:
    WindowlessApp() : MyApp({}, 2) { krw::CoreHelper::CoreVars().runMode = 1; }

    struct Box
    {
        std::string title;
        std::string text;
        // What goes to stderr after the box's text (a failed start's cause), outside the box.
        std::string cause;
    };

    using MyApp::anyEvent;
    using MyApp::exitEvent;
    using MyApp::keyPressEvent;
    using MyApp::pointerMoveEvent;
    using MyApp::pointerPressEvent;
    using MyApp::pointerReleaseEvent;
    using MyApp::scrollEvent;
    using MyApp::textEditingEvent;
    using MyApp::textInputEvent;
    using MyApp::viewportEvent;

    // Calls the handler directly, past SDL's event queue. Apart from the type and the window
    // event's id, the event stays zero.
    void WindowEvent(SDL_WindowEventID id)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = static_cast<Uint8>(id);
        anyEvent(event);
    }
    void PressKey(SDL_Keycode key)
    {
        KeyEvent event(key, 0, 0, false);
        keyPressEvent(event);
    }
    void Type(const char* utf8)
    {
        TextInputEvent event(utf8);
        textInputEvent(event);
    }

    // In the order shown. A box that is still queued does not appear here, which is how the tests
    // tell a waiting box from one already shown.
    std::vector<Box> boxes;
    std::vector<Vec2i> resizes;
    // The desktop mode the test wants reported; empty makes the query fail.
    std::optional<DisplayMode> display;

protected:
    void showMessageBoxNow(const std::string& title, const std::string& text, const std::string& cause) override
    {
        boxes.push_back({title, text, cause});
    }
    std::optional<DisplayMode> queryDesktopDisplayMode(std::string* error) const override
    {
        // The caller may pass no place for the error text, and the text is written only when the
        // query fails.
        if (!display && error)
            *error = "no such display";
        return display;
    }
    void resizeWindow(Vec2i size) override { resizes.push_back(size); }
};

class MyAppTest : public ::testing::Test
{
protected:
    // This body runs before the members are destroyed, so an engine that was given the address of
    // the app goes while the app still exists. Derived fixtures may have called the same function
    // already, so a second call has to be harmless.
    ~MyAppTest() override { krwtest::DestroyEngineSingletons(); }

    // The app is declared before the log, so the capture starts after the app was built and ends
    // before it is destroyed.
    WindowlessApp app;
    krwtest::LogCapture log;
};

// ---- Window sizes --------------------------------------------------------------------

struct ViewportCase
{
    const char* name;
    // The size the engine remembers before the event; the next member is the size the window
    // reports.
    Vec2i stored;
    Vec2i actual;
    bool adjustable;
    bool freeRatio;
    uint8_t windowMode;
    std::optional<Vec2i> resize; // what the window is given, if anything
    Vec2i storedAfter;
};

// GoogleTest finds this by argument type and uses it to print the parameter; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const ViewportCase& c, std::ostream* out)
{
    *out << c.name;
}

class ViewportTest : public MyAppTest, public ::testing::WithParamInterface<ViewportCase>
{
};

TEST_P(ViewportTest, KeepsTheWindowSizePolicy)
{
    const ViewportCase& c = GetParam();
    krw::CoreVars& vars = krw::CoreHelper::CoreVars();
    vars.windowSize = c.stored;
    vars.windowSizeAdjustable = c.adjustable;
    vars.windowSizeAllowFreeRatio = c.freeRatio;
    vars.windowMode = c.windowMode;

    // Window size and framebuffer size are equal and the scaling is 1, so pixels and window units
    // are the same numbers in these cases. The scaled ones are checked on the static functions
    // below.
    CoreApp::Sdl2Application::ViewportEvent event({c.actual.x, c.actual.y}, {c.actual.x, c.actual.y}, {1.0f, 1.0f});
    app.viewportEvent(event);

    // One event may cause one resize at most. A second one would mean that the policy answers its
    // own correction.
    if (c.resize)
    {
        ASSERT_EQ(app.resizes.size(), 1u);
        EXPECT_EQ(Text(app.resizes[0]), Text(*c.resize));
    }
    else
        EXPECT_TRUE(app.resizes.empty());
    // Checked in the cases without a resize too: there the remembered size has to stay what it
    // was, even when the window reports another.
    EXPECT_EQ(Text(vars.windowSize), Text(c.storedAfter));
    EXPECT_TRUE(log.Contains(fmt::format(L"twcore size: viewportEvent. window size: ({}, {}). dpi scaling: (1, 1). "
                                         L"framebuffer size: ({}, {})",
                                         c.actual.x, c.actual.y, c.actual.x, c.actual.y)));
}

// The stored 1280 x 720 gives the ratio. With the width dragged to 1600 the height becomes 1600 *
// 720 / 1280 = 900; with the height dragged to 900 the width becomes 900 * 1280 / 720 = 1600. A
// window already at 1600 x 900 holds the ratio, so it is neither resized nor stored. With a free
// ratio the reported size is taken as it is, and a window that is not adjustable goes back to the
// stored size.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewportTest,
    ::testing::Values(
        ViewportCase{"WidthDraggedHeightFollows", {1280, 720}, {1600, 720}, true, false, 1, Vec2i{1600, 900}, {1600, 900}},
        ViewportCase{"HeightDraggedWidthFollows", {1280, 720}, {1280, 900}, true, false, 1, Vec2i{1600, 900}, {1600, 900}},
        ViewportCase{"RatioAlreadyHeld", {1280, 720}, {1600, 900}, true, false, 1, std::nullopt, {1280, 720}},
        ViewportCase{"SizeAsExpected", {1280, 720}, {1280, 720}, true, false, 1, std::nullopt, {1280, 720}},
        ViewportCase{"FreeRatioFollowsTheUser", {1280, 720}, {1000, 700}, true, true, 1, Vec2i{1000, 700}, {1000, 700}},
        ViewportCase{"FixedSizeSnapsBack", {1280, 720}, {1000, 700}, false, false, 1, Vec2i{1280, 720}, {1280, 720}},
        ViewportCase{"FixedSizeUnchanged", {1280, 720}, {1280, 720}, false, false, 1, std::nullopt, {1280, 720}},
        // Before the game sized the window there is no ratio to hold.
        ViewportCase{"NoSizeYet", {0, 0}, {1, 1}, true, false, 1, std::nullopt, {0, 0}},
        ViewportCase{"FullScreenOnlyLogs", {1280, 720}, {1922, 1082}, false, false, 2, std::nullopt, {1280, 720}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MyAppWindowRules, ScaledDisplaysAndWindows)
{
    // The policy works in pixels and stores window units.
    EXPECT_EQ(MyApp::ResizeAfterViewportChange({640, 360}, {1600, 720}, {2.0f, 2.0f}, true, false),
              (MyApp::WindowResize{{800, 450}, true}));
    // 640 x 360 units at a scaling of 2 are the 1280 x 720 pixels reported, so there is nothing to
    // correct. In the call above, 1600 pixels of width ask for 900 of height, which is 800 x 450
    // in units.
    EXPECT_EQ(MyApp::ResizeAfterViewportChange({640, 360}, {1280, 720}, {2.0f, 2.0f}, false, false), std::nullopt);
    // 1000 / 1.5 is 666.67 and is cut to 666, not rounded up; 750 / 1.5 is exactly 500.
    EXPECT_EQ(Text(MyApp::UnscaledWindowSize({1000, 750}, {1.5f, 1.5f})), "(666,500)");
    // The result is the unscaled desktop size plus 2 in each direction. The 2 is added after the
    // division: 3840 / 2 + 2 gives 1922, whereas adding first would give 1921.
    EXPECT_EQ(Text(MyApp::FullScreenWindowSize({1920, 1080, 60}, {1.0f, 1.0f})), "(1922,1082)");
    EXPECT_EQ(Text(MyApp::FullScreenWindowSize({3840, 2160, 60}, {2.0f, 2.0f})), "(1922,1082)");
}

// With SDL_VIDEODRIVER unset SDL falls back to a driver without windows when it finds no
// display; a driver the user chose is the user's business.
TEST(MyAppWindowRules, WithoutADisplayOnlyAChosenDriverMayStart)
{
    struct Case
    {
        const char* requested;
        const char* inUse;
        bool lacks;
    };
    // An empty request counts as none. Without a request the drivers "offscreen", "dummy" and
    // "evdev", or no driver at all, mean that there is no display; the same "offscreen" or "dummy"
    // is accepted once it was asked for.
    for (const Case& c : std::vector<Case>{{nullptr, "x11", false},
                                           {nullptr, "wayland", false},
                                           {nullptr, "KMSDRM", false},
                                           {nullptr, "offscreen", true},
                                           {"", "offscreen", true},
                                           {nullptr, "dummy", true},
                                           {nullptr, "evdev", true},
                                           {nullptr, nullptr, true},
                                           {"offscreen", "offscreen", false},
                                           {"dummy", "dummy", false}})
        EXPECT_EQ(MyApp::LacksADisplay(c.requested, c.inUse), c.lacks)
            << (c.requested ? c.requested : "(unset)") << " / " << (c.inUse ? c.inUse : "(none)");
}

TEST_F(MyAppTest, ScreenModes)
{
    app.display = CoreApp::Sdl2Application::DisplayMode{1920, 1080, 60};
    // Mode 0 takes its size from the desktop mode and disregards the size passed in; mode 1 uses
    // the size passed in.
    app.setScreenMode(0, {1280, 720});
    app.setScreenMode(1, {800, 600});
    ASSERT_EQ(app.resizes.size(), 2u);
    EXPECT_EQ(Text(app.resizes[0]), "(1922,1082)");
    EXPECT_EQ(Text(app.resizes[1]), "(800,600)");

    // Without a desktop mode the window stays as it was.
    app.display.reset();
    // Mode 3 needs the desktop mode as well, so with none to be had it logs an error and asks for
    // no resize.
    app.setScreenMode(3, {1280, 720});
    EXPECT_EQ(app.resizes.size(), 2u);
    const std::vector<std::wstring> errors = ErrorLines(log);
    ASSERT_EQ(errors.size(), 1u);
    // The message ends with the place in the source. Its start and the function name are compared
    // and what lies between them is left open, so the test survives edits that move the call.
    EXPECT_EQ(errors[0].rfind(L"SDL_GetDesktopDisplayMode failed: no such display\n(Kirrow/src/platform/", 0), 0u);
    EXPECT_NE(errors[0].find(L":setScreenMode)"), std::wstring::npos);
}

// ---- Pointer, wheel and focus --------------------------------------------------------

class InputTest : public MyAppTest
{
protected:
    // The input manager is made after the app and is taken down by the base destructor, so the
    // tests of this fixture need no teardown of their own.
    InputTest() { krw::CInputMgr::CreateInstance(); }
    krw::CInputMgr& Input() { return krw::CInputMgr::GetInstance(); }
    // The result of the lookup is used unchecked, so the name has to be one the input manager
    // knows.
    krw::TriggerKeyState State(const wchar_t* key) { return Input().FindKrwKeyStateInfo(key)->state; }
    // Lists the mouse and wheel keys whose state is exactly "down". Comparing the whole list also
    // catches an event that sets a second key besides the expected one.
    std::vector<std::wstring> KeysDown()
    {
        std::vector<std::wstring> down;
        for (const wchar_t* key : {L"l.click", L"r.click", L"wheel.click", L"wheel.up", L"wheel.down"})
            if (State(key) == krw::TriggerKeyState::down)
                down.push_back(key);
        return down;
    }
};

struct PointerCase
{
    const char* name;
    CoreApp::Sdl2Application::Pointer pointer;
    int button;
    const wchar_t* key; // null: no key
};

void PrintTo(const PointerCase& c, std::ostream* out)
{
    *out << c.name;
}

class PointerTest : public InputTest, public ::testing::WithParamInterface<PointerCase>
{
};

TEST_P(PointerTest, PressAndReleaseMapToKeys)
{
    const PointerCase& c = GetParam();
    CoreApp::Sdl2Application::PointerEvent press(c.pointer, {10.7f, 20.2f}, c.button, false);
    app.pointerPressEvent(press);
    // The event is accepted exactly when a key belongs to the button; a button without a key is
    // left unaccepted and changes no key state.
    EXPECT_EQ(press.isAccepted(), c.key != nullptr);
    if (c.key)
        EXPECT_EQ(KeysDown(), std::vector<std::wstring>{c.key});
    else
        EXPECT_TRUE(KeysDown().empty());

    // Moves on to the next frame, so press and release do not fall into the same one.
    Input().StartFrame();
    CoreApp::Sdl2Application::PointerEvent release(c.pointer, {10.7f, 20.2f}, c.button, false);
    app.pointerReleaseEvent(release);
    EXPECT_EQ(release.isAccepted(), c.key != nullptr);
    if (c.key)
    {
        // The release has to reach the same key as the press, so the two handlers must agree on
        // the mapping.
        EXPECT_EQ(State(c.key), krw::TriggerKeyState::up);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PointerTest,
                         ::testing::Values(PointerCase{"Left", CoreApp::Sdl2Application::Pointer::MouseLeft, 1, L"l.click"},
                                           PointerCase{"Middle", CoreApp::Sdl2Application::Pointer::MouseMiddle, 2,
                                                       L"wheel.click"},
                                           PointerCase{"Right", CoreApp::Sdl2Application::Pointer::MouseRight, 3, L"r.click"},
                                           PointerCase{"FourthButton", CoreApp::Sdl2Application::Pointer::Other, 4,
                                                       nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ScrollCase
{
    const char* name;
    float offset;
    int32_t delta;
    const wchar_t* key;
};

void PrintTo(const ScrollCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScrollTest : public InputTest, public ::testing::WithParamInterface<ScrollCase>
{
};

// The offset is cut towards zero to whole steps: -2.7 gives -2, where rounding down would give -3,
// and half a step either way gives 0. The key follows the cut value, so a half step presses
// nothing.
TEST_P(ScrollTest, WheelDeltaAndKey)
{
    const ScrollCase& c = GetParam();
    CoreApp::Sdl2Application::ScrollEvent scroll({0.0f, c.offset});
    app.scrollEvent(scroll);
    EXPECT_EQ(Input().GetWheelDelta(), c.delta);
    if (c.key)
        EXPECT_EQ(KeysDown(), std::vector<std::wstring>{c.key});
    else
        EXPECT_TRUE(KeysDown().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrollTest,
                         ::testing::Values(ScrollCase{"Half", 0.5f, 0, nullptr}, ScrollCase{"HalfDown", -0.5f, 0, nullptr},
                                           ScrollCase{"Down", -2.7f, -2, L"wheel.down"},
                                           ScrollCase{"OneUp", 1.0f, 1, L"wheel.up"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, FocusLossReleasesHeldKeys)
{
    // Keys stay held until the window says otherwise.
    krwtest::TestInputBackend& devices = krwtest::TestInputBackend::Install(Input());
    // The test's devices report the key and the buttons as physically held. The update of held
    // keys therefore has no reason to release them, and the release seen below comes from the lost
    // focus.
    devices.heldKeycodes = {SDLK_a};
    devices.buttonMask = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK;
    // The end of one tick and the start of the next window of events.
    const auto nextFrame = [this] {
        Input().UpdateHeldKeyStates();
        Input().StartFrame();
    };
    Input().UpdateKrwKeyState(L"l.click", false);
    Input().UpdateImplKeyState(SDLK_a, false);
    nextFrame();
    nextFrame();
    // Two boundaries after the press the key is no longer "down" but "pressed_start", which shows
    // that it really was being held when the focus went.
    EXPECT_EQ(State(L"a"), krw::TriggerKeyState::pressed_start);
    app.WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(State(L"l.click"), krw::TriggerKeyState::up);
    EXPECT_EQ(State(L"a"), krw::TriggerKeyState::up);
    EXPECT_TRUE(log.Contains(L"WINDOWEVENT_FOCUS_LOST"));

    // Outside application mode the keys stay as they are.
    nextFrame();
    Input().UpdateKrwKeyState(L"r.click", false);
    nextFrame();
    // The same event as before, now with a run mode other than 1. It must not touch the keys, so
    // the right button keeps its state.
    krw::CoreHelper::CoreVars().runMode = 2;
    app.WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(State(L"r.click"), krw::TriggerKeyState::down);

    app.WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    app.WindowEvent(SDL_WINDOWEVENT_MOVED);
    EXPECT_TRUE(log.Contains(L"WINDOWEVENT_FOCUS_GAINED"));
    // A window event without a name of its own in the log is written with its number.
    EXPECT_TRUE(log.Contains(fmt::format(L"event: {}", static_cast<int>(SDL_WINDOWEVENT_MOVED))));
}

// ---- Typed text ----------------------------------------------------------------------

class TextWaitTest : public InputTest
{
protected:
    // The host is a member and so exists before this body runs. It has to say that it waits for
    // text before typing starts, because typed characters reach the textbox only during such a
    // wait.
    TextWaitTest()
    {
        host.waitsForText = true;
        app.startTextInput();
    }
    krwtest::TestTextHost host;
};

TEST_F(TextWaitTest, TypingAndBackspace)
{
    app.Type("a");
    app.Type("b");
    app.PressKey(SDLK_BACKSPACE);
    // "a", then "ab", then the last character is taken off again.
    EXPECT_EQ(host.textbox, L"a");
    // Backspace was used by the wait; no trigger fires for it.
    EXPECT_TRUE(Input().GetKrwKeyStateInfo(L"backspace").triggered);
    EXPECT_TRUE(log.Contains(L"text input: b"));
}

TEST_F(TextWaitTest, CompositionCommittedAsOneCharacter)
{
    // Each preview replaces the one before it. Appending them would leave "kka" in the textbox
    // instead of "ka".
    for (const char* preview : {"k", "ka"})
    {
        CoreApp::Sdl2Application::TextEditingEvent editing(preview, 0, 2);
        app.textEditingEvent(editing);
    }
    EXPECT_EQ(host.textbox, L"ka");
    // Backspace belongs to the input method while it composes.
    app.PressKey(SDLK_BACKSPACE);
    EXPECT_EQ(host.textbox, L"ka");
    // The three bytes are the UTF-8 form of U+304B. The committed character takes the place of the
    // two-letter preview, so the textbox ends with one character and not three.
    app.Type("\xE3\x81\x8B");
    EXPECT_EQ(host.textbox, L"\u304B");
    EXPECT_TRUE(log.Contains(L"text edit: ka (start-point:0, length:2)"));
}

TEST_F(TextWaitTest, EnterEndsTheWait)
{
    app.Type("x");
    app.PressKey(SDLK_RETURN);
    // Enter lets the script go on once, ends text input and marks the key as used. It adds no
    // character: the textbox still holds "x" afterwards.
    EXPECT_EQ(host.continued, 1);
    EXPECT_FALSE(app.isTextInputActive());
    EXPECT_TRUE(Input().GetKrwKeyStateInfo(L"enter").triggered);
    EXPECT_TRUE(log.Contains(L"UpdateKeyboard::end text input"));
    EXPECT_EQ(host.textbox, L"x");

    // The script reads on: typing no longer reaches the textbox.
    app.Type("y");
    EXPECT_EQ(host.textbox, L"x");
}

TEST_F(TextWaitTest, NothingWithoutTextbox)
{
    // The host still says that it waits, but there is no textbox to type into. Enter then does not
    // end the wait and stays unused, so a trigger for it may still fire.
    host.hasTextbox = false;
    app.Type("a");
    app.PressKey(SDLK_RETURN);
    EXPECT_EQ(host.continued, 0);
    EXPECT_FALSE(Input().GetKrwKeyStateInfo(L"enter").triggered);
}

// The script has ended (no parser left): keys and text are no text-input wait, and no
// failed check is reported for the empty stack.
TEST_F(InputTest, EndedScriptWaitsForNothing)
{
    krwtest::FailedCheckRecorder checks;
    // The manager is created without a parser, so its stack is empty. The recorder already exists
    // at this point and would catch a failed check from any access to the top of the stack.
    krw::CParserMgr::CreateInstance();
    app.startTextInput();
    app.Type("a");
    app.PressKey(SDLK_RETURN);
    EXPECT_TRUE(checks.Texts().empty());
    EXPECT_FALSE(Input().GetKrwKeyStateInfo(L"enter").triggered);
    // Enter ended no wait, so text input is still on and the test switches it off itself.
    EXPECT_TRUE(app.isTextInputActive());
    app.stopTextInput();
}

// ---- Closing the window ----------------------------------------------------------------

class CoreAppTest : public MyAppTest
{
protected:
    // The core is created but its Init is not called; the tests need the objects, not a running
    // game. It is given one state by hand, and the layer manager, which collects the pending
    // signals, comes last.
    CoreAppTest()
    {
        krw::CoreMgr::CreateInstance(&app);
        krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>());
        krw::CVNLayerMgr::CreateInstance();
    }
    krw::SysVars& Vars() { return krw::CoreHelper::SysVars(); }
};

TEST_F(CoreAppTest, ExitRequestBecomesCloseSignalUnlessLocked)
{
    CoreApp::Sdl2Application::ExitEvent first;
    app.exitEvent(first);
    // Not accepting the event keeps the window open. The request lives on as one pending signal,
    // which leaves the script to decide about the closing.
    EXPECT_FALSE(first.isAccepted());
    EXPECT_EQ(krw::CVNLayerMgr::GetInstance().PendingSignalCount(), 1u);
    EXPECT_EQ(log.Count(L"exitEvent"), 1u);

    // Input locked for the innermost screen space: the request is ignored.
    Vars().input_locked_screenspaces.pushCurVal().insert(std::wstring(krw::SysVars::kMainScreenSpace));
    CoreApp::Sdl2Application::ExitEvent locked;
    app.exitEvent(locked);
    EXPECT_EQ(krw::CVNLayerMgr::GetInstance().PendingSignalCount(), 1u);

    // No screen space at all locks nothing.
    Vars().screenSpaceStack.pushCurVal().clear();
    CoreApp::Sdl2Application::ExitEvent unlocked;
    // The lock set above is still in place. It names a screen space, and with the stack empty
    // there is none for it to match, so the count goes from 1 to 2.
    app.exitEvent(unlocked);
    EXPECT_EQ(krw::CVNLayerMgr::GetInstance().PendingSignalCount(), 2u);
}

// The system or a terminal ends the program: what holds a closed window open does not count.
TEST_F(CoreAppTest, ASignalClosesWhateverHoldsAClosedWindowOpen)
{
    // Two things that would stop an ordinary close request are set up: the input lock and a script
    // event that answers the close signal. The signal passes by both and sets the close request
    // directly, so no signal is left pending for the script.
    Vars().input_locked_screenspaces.pushCurVal().insert(std::wstring(krw::SysVars::kMainScreenSpace));
    krw::CVNLayerMgr::GetInstance().SetEvent(L"close_signal", 1, L"jump ask_before_closing");
    CoreApp::Sdl2Application::ExitEvent signal(true);
    app.exitEvent(signal);
    EXPECT_FALSE(signal.isAccepted());
    EXPECT_TRUE(krw::CoreHelper::CoreVars().closeRequested);
    EXPECT_EQ(krw::CVNLayerMgr::GetInstance().PendingSignalCount(), 0u);
    EXPECT_EQ(log.Count(L"exitEvent"), 1u);
    EXPECT_FALSE(app.isExitRequested()); // the engine closes first, in the next update
}

TEST_F(MyAppTest, ASignalWithoutAnEngineQuitsAtOnce)
{
    // This fixture creates no core, so there is no engine to close first and the exit is requested
    // inside the handler. The exec call then returns 0 without the test having to end a loop.
    CoreApp::Sdl2Application::ExitEvent signal(true);
    app.exitEvent(signal);
    EXPECT_TRUE(app.isExitRequested());
    EXPECT_EQ(app.exec(), 0);
}

// ---- Message boxes -------------------------------------------------------------------

// A box title: the name, then the release number in brackets and ten blanks.
std::string BoxTitle(const std::string& name)
{
    return name + " (" + std::string(krw::kReleaseVersion) + ")          ";
}

TEST(MyAppBoxes, Titles)
{
    const std::string suffix = " (" + krw::GetCoreVersion() + ")          ";
    EXPECT_EQ(krw::GetCoreVersion(), krw::kReleaseVersion);
    struct Case
    {
        MyApp::BoxKind kind;
        std::string title;
        std::string expected;
    };
    // An empty plain title falls back to the system message, and a given one is put before the
    // program's name. An error box keeps its fixed title whatever is passed.
    for (const Case& c : std::vector<Case>{{MyApp::BoxKind::Plain, "", "Kirrow System Message"},
                                           {MyApp::BoxKind::Plain, "Save", "Save - Kirrow"},
                                           {MyApp::BoxKind::Error, "ignored", "Kirrow ERROR"},
                                           {MyApp::BoxKind::Fatal, "", "Kirrow FATAL"}})
        EXPECT_EQ(MyApp::MessageBoxTitle(c.kind, c.title), c.expected + suffix);
    EXPECT_EQ(MyApp::MessageBoxTitle(MyApp::BoxKind::Fatal, ""), BoxTitle("Kirrow FATAL"));
}

TEST(MyAppBoxes, Texts)
{
    // The last line counts with its line feed.
    const std::string title(20, 'T');
    struct Case
    {
        std::string text;
        std::string expected;
    };
    // The text is padded with blanks until its last line is as wide as the title, here 20. "short"
    // has 5 characters and gets 15 blanks. "second" counts 7 with its line feed and gets 13; "end"
    // counts 4 and gets 16, although the line before it is already wider than the title. The two
    // characters backslash and n in the input become a line feed first.
    for (const Case& c : std::vector<Case>{
             {"short", "short" + std::string(15, ' ')},
             {"first\\nsecond", "first\nsecond" + std::string(13, ' ')},
             {"a line that is longer than the title", "a line that is longer than the title"},
             {"long first line of the text\\nend", "long first line of the text\nend" + std::string(16, ' ')}})
        EXPECT_EQ(MyApp::MessageBoxText(c.text, title), c.expected) << c.text;
}

TEST_F(MyAppTest, BeforeTheCoreBoxesShowAtOnce)
{
    app.ShowNativeMessageBox("hello", "");
    app.ShowNativeMessageBoxError("broken");
    app.ShowFatalMessageBox("fatal\\nline");
    ASSERT_EQ(app.boxes.size(), 3u);
    EXPECT_EQ(app.boxes[0].title, BoxTitle("Kirrow System Message"));
    EXPECT_EQ(app.boxes[1].title, BoxTitle("Kirrow ERROR"));
    EXPECT_EQ(app.boxes[2].title, BoxTitle("Kirrow FATAL"));
    // The first 11 characters are "fatal", a line feed, "line" and one blank. They show that the
    // escape was turned into a line feed and that padding follows; how much depends on the title.
    EXPECT_EQ(app.boxes[2].text.substr(0, 11), "fatal\nline ");
}

class BoxQueueTest : public CoreAppTest
{
protected:
    BoxQueueTest()
    {
        // The loader reads the game folder when it is made, so the settings have to be written
        // before it.
        game.Settings(R"(NovelTitle="Demo")");
        loader.emplace(game);
        krw::CInputMgr::CreateInstance();
    }
    ~BoxQueueTest() override
    {
        // The base destructor would come too late: the loader is a member of this class and is
        // destroyed before the base part. The singletons are therefore taken down here, while the
        // loader still exists.
        krwtest::DestroyEngineSingletons();
        loader.reset();
    }
    krw::CoreMgr& Core() { return krw::CoreMgr::GetInstance(); }

    krwtest::GameFolder game;
    // Optional, so that it can be ended at a chosen moment in the destructor and replaced by a
    // derived fixture.
    std::optional<krwtest::LoaderSession> loader;
};

TEST_F(BoxQueueTest, PlainAndErrorBoxesWaitForTheImmediatePass)
{
    krw::CInputMgr::GetInstance().UpdateKrwKeyState(L"l.click", false);
    bool triggerRan = false;
    bool genericRan = false;
    app.ShowNativeMessageBox("one", "Save");
    app.ShowNativeMessageBoxError("two");
    EXPECT_TRUE(app.boxes.empty());
    // With a core present the two boxes wait as entries in the immediate queue, and nothing is
    // shown until the queues are processed.
    EXPECT_EQ(Core().GetEventFunctionQueues().QueueSize(krw::EventQueueId::Immediate), 2u);
    // Key triggers still waiting when a box has been shown belong to a moment that passed.
    Core().PushEventFunction_Lazy(krw::EventFunction::KeyTrigger(L"l.click", [&] { triggerRan = true; }),
                                  krw::EventPushMode::Merge);
    Core().PushEventFunction_Lazy(krw::EventFunction::Generic(L"other", [&] { genericRan = true; }),
                                  krw::EventPushMode::Merge);

    krw::CInputMgr::GetInstance().StartFrame();
    Core().ProcessEventFunctionQueues();
    ASSERT_EQ(app.boxes.size(), 2u);
    EXPECT_EQ(app.boxes[0].title, BoxTitle("Save - Kirrow"));
    EXPECT_EQ(app.boxes[0].text.substr(0, 4), "one ");
    EXPECT_EQ(app.boxes[1].title, BoxTitle("Kirrow ERROR"));
    // The trigger was queued lazily and was still waiting when the boxes were shown, so it is
    // dropped. The generic function beside it in the same queue is kept and runs.
    EXPECT_FALSE(triggerRan);
    EXPECT_TRUE(genericRan);
    // A key held when the box opened never saw its release.
    EXPECT_EQ(krw::CInputMgr::GetInstance().FindKrwKeyStateInfo(L"l.click")->state, krw::TriggerKeyState::up);
}

// Boxes shown one after another in a pass clear the key triggers and release the keys as a
// box alone does; clearing leaves the batch being run, so triggers queued among and behind
// the boxes before the pass still run.
TEST_F(BoxQueueTest, ARunOfBoxesLeavesTheTriggersOfTheBatchBeingRun)
{
    krw::CInputMgr& input = krw::CInputMgr::GetInstance();
    input.UpdateKrwKeyState(L"l.click", false);
    std::vector<std::string> ran;
    const auto push = [&](krw::EventFunction function) {
        Core().PushEventFunction_Immediate(std::move(function), krw::EventPushMode::Append);
    };
    const auto trigger = [&](const wchar_t* key) {
        // The lambda copies the pointer and not the text, so the name has to live until the queue
        // is processed; the string literals passed here do.
        return krw::EventFunction::KeyTrigger(key, [&ran, key] { ran.push_back(NHelper::toUtf8(key)); });
    };
    app.ShowNativeMessageBoxError("one");
    app.ShowNativeMessageBoxError("two");
    push(trigger(L"a"));
    app.ShowNativeMessageBox("three", "");
    app.ShowNativeMessageBoxError("four");
    push(trigger(L"b"));
    push(krw::EventFunction::Generic(L"after", [&ran] { ran.push_back("after"); }));

    // The batch now holds: box one, box two, trigger a, box three, box four, trigger b, the
    // generic function.
    input.StartFrame();
    Core().ProcessEventFunctionQueues();
    ASSERT_EQ(app.boxes.size(), 4u);
    // Both triggers run in their places although boxes were shown before each of them. Unlike in
    // the test before, they belong to the batch being run and not to one that is still waiting.
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "after"}));
    EXPECT_EQ(input.FindKrwKeyStateInfo(L"l.click")->state, krw::TriggerKeyState::up);
}

// The engine shows its boxes after the end of the tick. A box closed between the trigger
// pass and the end of the tick cannot release the keys: the release is a failed check that
// changes nothing, and nothing waits for a later moment. Every box of a run tries.
TEST_F(BoxQueueTest, ABoxClosedAfterTheTriggerPassCannotReleaseTheKeys)
{
    krw::CInputMgr& input = krw::CInputMgr::GetInstance();
    // The devices report the left button as held, so the update of held keys below does not
    // release it by itself.
    krwtest::TestInputBackend::Install(input).buttonMask = SDL_BUTTON_LMASK;
    input.UpdateKrwKeyState(L"l.click", false);
    app.ShowNativeMessageBox("one", "Save");
    app.ShowNativeMessageBoxError("two");
    input.UpdateHeldKeyStates();
    // The trigger pass is what closes the frame for key releases. It has to run before the boxes
    // are shown, and the assertion after it makes sure that the test really is in that state.
    input.ExecuteTriggers();
    ASSERT_TRUE(input.TriggersRanThisFrame());
    krwtest::FailedCheckRecorder checks;
    Core().ProcessEventFunctionQueues();
    ASSERT_EQ(app.boxes.size(), 2u);
    EXPECT_EQ(app.boxes[0].text.substr(0, 4), "one ");
    EXPECT_EQ(input.FindKrwKeyStateInfo(L"l.click")->state, krw::TriggerKeyState::down);
    // One failed check for each of the two boxes: the refused release does not stop the second box
    // from trying again.
    ASSERT_EQ(checks.Texts().size(), 2u);
    for (const std::wstring& text : checks.Texts())
        EXPECT_NE(text.find(L"!_keyriggers_triggered_this_frame"), std::wstring::npos);
    // In the new frame a release would be possible again. The key staying down shows that the
    // earlier attempts left nothing behind to be done later.
    input.StartFrame();
    Core().ProcessEventFunctionQueues();
    EXPECT_EQ(input.FindKrwKeyStateInfo(L"l.click")->state, krw::TriggerKeyState::down);
}

TEST_F(BoxQueueTest, FatalBoxIsShownInsideTheCall)
{
    // The core exists here, so a plain box would wait. The fatal box appears before the call
    // returns and leaves no entry in the queue.
    app.ShowFatalMessageBox("now");
    ASSERT_EQ(app.boxes.size(), 1u);
    EXPECT_EQ(Core().GetEventFunctionQueues().QueueSize(krw::EventQueueId::Immediate), 0u);
}

class DisallowedPopupsTest : public BoxQueueTest
{
protected:
    DisallowedPopupsTest()
    {
        // The base constructor has already started a loader on the old settings, so the file is
        // rewritten first and the loader is then made again.
        game.Settings(R"(NovelTitle="Demo" disallowPopups="true")");
        // A fresh loader reads the new settings.
        loader.reset();
        loader.emplace(game);
        // Registers a script line for the event that reports a suppressed box. The callback below
        // records the lines handed over, each with its label.
        krw::CVNLayerMgr::GetInstance().SetEvent(L"disallow_popups", 1, L"jump popups");
        krw::CVNLayerMgr::GetInstance().SetTemporaryLineQueue(
            [this](const std::wstring& label, const std::wstring& line) { events.push_back(label + L" -> " + line); });
    }
    std::vector<std::wstring> events;
};

TEST_F(DisallowedPopupsTest, OnlyTheFatalBoxIsShown)
{
    app.ShowNativeMessageBox("one", "");
    app.ShowNativeMessageBoxError("two");
    app.ShowFatalMessageBox("three");
    Core().ProcessEventFunctionQueues();
    ASSERT_EQ(app.boxes.size(), 1u);
    EXPECT_EQ(app.boxes[0].title, BoxTitle("Kirrow FATAL"));
    // One entry for each of the two boxes that were held back; the fatal box is shown and raises
    // no event.
    EXPECT_EQ(events, (std::vector<std::wstring>{L"event: 'disallow_popups' type: '1' -> jump popups",
                                                 L"event: 'disallow_popups' type: '1' -> jump popups"}));
}

// ---- A failed start of the engine -----------------------------------------------------

std::string GlslEs300() { return "OpenGL ES GLSL ES 3.00"; }

// The engine core started on a game whose initial script is missing.
class FailedStartTest : public MyAppTest
{
protected:
    FailedStartTest()
    {
        game.Settings(fmt::format(R"(NovelTitle="Demo" Width="1280" Height="720" {})", krwtest::kCommandFileSettings),
                      R"(InitialScript="nosuch.txt" Width="1280" Height="720")")
            .File("Config/commands.xml", krwtest::CommandFile());
        loader.emplace(game);
        // There is no window and so no OpenGL context to ask for the shader language version; this
        // function gives the answer in its place. It has to be set before the core starts.
        krw::CShaderMgr::SetVersionQuery(&GlslEs300);
        krw::CLogMgr::CreateInstance(krw::CStreamLoadMgr::GetInstance());
        krw::CoreMgr::CreateInstance(&app);
    }
    ~FailedStartTest() override
    {
        // The version answer and the loader stay in place until the singletons are gone; only then
        // is each of them reset.
        krwtest::DestroyEngineSingletons();
        krw::CShaderMgr::SetVersionQuery(nullptr);
        loader.reset();
    }
    // Picks the boxes by the start of their title, since the release number and the padding follow
    // the name.
    std::vector<WindowlessApp::Box> FatalBoxes() const
    {
        std::vector<WindowlessApp::Box> fatal;
        for (const WindowlessApp::Box& box : app.boxes)
            if (box.title.rfind("Kirrow FATAL", 0) == 0)
                fatal.push_back(box);
        return fatal;
    }

    krwtest::GameFolder game;
    std::optional<krwtest::LoaderSession> loader;
};

// The fatal boxes of a core that fails to start hold their own texts only; the error line
// behind them is in the log.
TEST_F(FailedStartTest, FatalBoxesHoldTheirOwnTextOnly)
{
    // Init shows a fatal box of its own for the check that failed, and the call after it adds the
    // second one. That makes the two boxes expected below, in this order.
    EXPECT_FALSE(krw::CoreMgr::GetInstance().Init());
    app.ShowFatalMessageBox("CoreMgr Init failed");

    const std::vector<WindowlessApp::Box> fatal = FatalBoxes();
    ASSERT_EQ(fatal.size(), 2u);
    const std::string cause = "script: /scripts/nosuch.txt does not exist";
    EXPECT_EQ(fatal[0].text.rfind("FAILED CHECK: krw::CVNLayerMgr::GetInstance().Init()", 0), 0u) << fatal[0].text;
    EXPECT_EQ(fatal[1].text, MyApp::MessageBoxText("CoreMgr Init failed", fatal[1].title));
    for (const WindowlessApp::Box& box : fatal)
    {
        // The missing script is the actual reason for the failure. It must not appear in a box
        // text or as a box's cause, and is looked for in the log instead.
        EXPECT_EQ(box.text.find(cause), std::string::npos) << box.text;
        EXPECT_EQ(box.cause, "");
    }
    EXPECT_TRUE(log.Contains(NHelper::fromUtf8(cause)));
}

// ---- Start-up and the icon ------------------------------------------------------------

// A 2 x 2 PNG, made the way an artist's tool would make it.
std::string TinyPng()
{
    // Four RGBA pixels: red, green, blue, and a white one that is fully transparent.
    const unsigned char pixels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0};
    std::string file;
    // The writer hands its output to the callback, which appends it, so the result is right
    // however many pieces arrive. The last argument is the length of a row in bytes, 2 pixels of 4
    // bytes.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
        },
        &file, 2, 2, 4, pixels, 2 * 4);
    return file;
}

class StartTest : public MyAppTest
{
protected:
    ~StartTest() override { loader.reset(); }
    void Open(std::string_view settings)
    {
        // A default string view has a null pointer and means that no settings file is written. An
        // empty string has a valid pointer and would still produce a file.
        if (settings.data())
            game.Settings(settings);
        game.Data("Images/icon.png", TinyPng()).Data("Images/broken.png", "not an image at all");
        loader.emplace(game);
    }
    krwtest::GameFolder game;
    std::optional<krwtest::LoaderSession> loader;
};

// The first start fails for want of settings; a second start is refused outright.
TEST_F(StartTest, StartsOnceAndNeedsSettings)
{
    Open({});
    EXPECT_FALSE(app.Init({}));
    ASSERT_EQ(app.boxes.size(), 1u);
    EXPECT_EQ(app.boxes[0].title, BoxTitle("Kirrow FATAL"));
    EXPECT_EQ(app.boxes[0].text.rfind(
                  NHelper::toUtf8(L"settings.xml file does not exist, exiting application. (read directory: " +
                                  game.ReadDirectory() + L")"),
                  0),
              0u);
    EXPECT_TRUE(log.Contains(L"checking ConfigFileExists"));
    // The start gives up at the missing settings file, before the core is created.
    EXPECT_FALSE(krw::CoreMgr::Exists());

    // The log that did not open drops what it is given: the recorder stands in front of it.
    krwtest::FailedCheckRecorder checks;
    EXPECT_FALSE(app.Init({}));
    // The count is still 1: the refused second start reports a failed check and shows no further
    // box.
    EXPECT_EQ(app.boxes.size(), 1u);
    ASSERT_FALSE(checks.Texts().empty());
    EXPECT_NE(checks.Texts().back().find(L"!s_started"), std::wstring::npos);
}

struct IconCase
{
    const char* name;
    const char* settings;
    int runMode;
    // Whether the case needs a real window, because it gets as far as loading the icon file.
    bool window;
    bool result;
    const char* box;   // the fatal box's text (before its padding), null: none
    const char* cause; // what follows it on stderr and in the log, outside the box; null: nothing
};

void PrintTo(const IconCase& c, std::ostream* out)
{
    *out << c.name;
}

class IconTest : public StartTest, public ::testing::WithParamInterface<IconCase>
{
};

TEST_P(IconTest, SetsTheIconNamedBySettings)
{
    const IconCase& c = GetParam();
    Open(c.settings);
    krw::CoreHelper::CoreVars().runMode = c.runMode;
    if (c.window)
    {
        ASSERT_TRUE(app.tryCreate({}, {}));
    }
    EXPECT_EQ(app.SetAppIcon(), c.result);
    if (c.box)
    {
        ASSERT_EQ(app.boxes.size(), 1u);
        EXPECT_EQ(app.boxes[0].text, MyApp::MessageBoxText(c.box, app.boxes[0].title));
        // A null cause in the table stands for an empty string in the recorded box.
        EXPECT_EQ(app.boxes[0].cause, c.cause ? c.cause : "");
    }
    else
        EXPECT_TRUE(app.boxes.empty());
}

// A missing key, an empty key and a run mode other than 1 count as success before any file is
// touched; the third row names a file that does not exist and passes all the same. Once a file is
// needed, a missing one and one that cannot be decoded give different texts, and only the second
// has a cause from the decoder. The paths in the messages are in lower case, although the folder
// was written as "Images".
INSTANTIATE_TEST_SUITE_P(
    Cases, IconTest,
    ::testing::Values(IconCase{"NoKey", R"(NovelTitle="Demo")", 1, false, true, nullptr, nullptr},
                      IconCase{"EmptyKey", R"(Icon="")", 1, false, true, nullptr, nullptr},
                      IconCase{"OutsideApplicationMode", R"(Icon="missing.png")", 2, false, true, nullptr, nullptr},
                      IconCase{"Icon", R"(Icon="icon.png")", 1, true, true, nullptr, nullptr},
                      IconCase{"MissingFile", R"(Icon="missing.png")", 1, true, false,
                               "setAppIcon: get icon file: '/images/missing.png' failed (set in: settings.xml)",
                               nullptr},
                      IconCase{"NotAnImage", R"(Icon="broken.png")", 1, true, false,
                               "setAppIcon: importer->openData failed for /images/broken.png (set in: settings.xml)",
                               "unknown image type"}),
    [](const auto& info) { return std::string(info.param.name); });

// The game's window gets colour and a depth buffer, and no stencil buffer. A triangle drawn
// behind the cleared depth fails the depth test only where a depth buffer exists.
TEST_F(MyAppTest, TheGameWindowHoldsColourAndDepth)
{
    ASSERT_TRUE(app.tryCreate({}, MyApp::WindowGLConfiguration()));
    const struct
    {
        SDL_GLattr attribute;
        int expected;
        bool atLeast; // sizes are minimums to the driver
    } attributes[] = {
        {SDL_GL_RED_SIZE, 8, false},   {SDL_GL_GREEN_SIZE, 8, false}, {SDL_GL_BLUE_SIZE, 8, false},
        {SDL_GL_ALPHA_SIZE, 8, false}, {SDL_GL_DEPTH_SIZE, 24, true}, {SDL_GL_STENCIL_SIZE, 0, false},
    };
    for (const auto& a : attributes)
    {
        // Starts at a value that no row expects, so a query that fails without writing cannot pass
        // for a stencil size of 0.
        int value = -1;
        EXPECT_EQ(SDL_GL_GetAttribute(a.attribute, &value), 0) << SDL_GetError();
        if (a.atLeast)
            EXPECT_GE(value, a.expected) << "attribute " << a.attribute;
        else
            EXPECT_EQ(value, a.expected) << "attribute " << a.attribute;
    }

    // The compile status is not asked for here. A shader that failed to compile also makes the
    // link fail, and that is checked below.
    const auto compile = [](GLenum kind, const char* source) {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, "#version 300 es\n"
                                                      "in vec2 p;\n"
                                                      "void main() { gl_Position = vec4(p, 0.5, 1.0); }\n"));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, "#version 300 es\n"
                                                        "precision mediump float;\n"
                                                        "out vec4 c;\n"
                                                        "void main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n"));
    // A bound location takes effect at the next link, so this has to come before it; the vertex
    // array below relies on location 0.
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);

    // One triangle reaching out to 3 covers the whole square from -1 to 1, so the pixel read back
    // is sure to be inside it.
    const float corners[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    // Framebuffer 0 is the window's own, the one whose depth buffer is in question.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 1, 1);
    glUseProgram(program);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

    struct Case
    {
        float clearDepth;
        const char* expected;
    };
    // The triangle lies at depth 0.75: in front of a cleared 1, behind a cleared 0.5.
    for (const Case& c : {Case{1.0f, "0 255 0 255"}, Case{0.5f, "255 0 0 255"}})
    {
        glDisable(GL_DEPTH_TEST);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClearDepthf(c.clearDepth);
        // Clearing depth obeys the depth mask; with the mask off the value set above would not be
        // written.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        // The shader's z of 0.5 becomes a depth of (0.5 + 1) / 2 = 0.75. Against a cleared 1 it
        // passes GL_LESS and the pixel turns green; against a cleared 0.5 it fails and the red of
        // the clear stays.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        unsigned char pixel[4] = {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // OpenGL keeps an error until it is asked for, so in the first round this also covers the
        // calls made before the loop.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(fmt::format("{} {} {} {}", pixel[0], pixel[1], pixel[2], pixel[3]), c.expected)
            << "depth cleared to " << c.clearDepth;
    }
    glDisable(GL_DEPTH_TEST);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
}

} // namespace
