#include "platform/Sdl2Application.h"

#include "buffers/ImageDecoder.h"
#include "platform/BlockingBoxHelper.h"
#include "support/FullStderrPipe.h"
#include "platform/MessageBox.h"
#include "foundation/StopRequest.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <GLES3/gl3.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using CoreApp::Sdl2Application;

std::string Text(Sdl2Application::Vector2 v)
{
    return fmt::format("({},{})", v.x, v.y);
}

std::string Text(Sdl2Application::Vector2i v)
{
    return fmt::format("({},{})", v.x, v.y);
}

const char* Text(Sdl2Application::Pointer pointer)
{
    switch (pointer)
    {
    case Sdl2Application::Pointer::MouseLeft:
        return "MouseLeft";
    case Sdl2Application::Pointer::MouseMiddle:
        return "MouseMiddle";
    case Sdl2Application::Pointer::MouseRight:
        return "MouseRight";
    case Sdl2Application::Pointer::Other:
        return "Other";
    }
    return "?";
}

// Writes one line for every handler call; ticks and draws are counted.
class RecordingApp : public Sdl2Application
{
public:
    explicit RecordingApp(Arguments arguments = {}) : Sdl2Application(arguments) {}

    std::vector<std::string> lines;
    std::vector<std::uint32_t> anyEventTypes;
    int ticks = 0;
    int draws = 0;
    int exitEvents = 0;
    bool refuseExit = false;
    std::function<void(RecordingApp&)> onTick;

    void Drain()
    {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        lines.clear();
        anyEventTypes.clear();
    }

protected:
    void viewportEvent(ViewportEvent& e) override
    {
        lines.push_back("viewport window " + Text(e.windowSize()) + " framebuffer " + Text(e.framebufferSize()) +
                        " dpi " + Text(e.dpiScaling()));
    }
    void drawEvent() override { ++draws; }
    void tickEvent() override
    {
        ++ticks;
        if (onTick)
            onTick(*this);
    }
    void pointerPressEvent(PointerEvent& e) override { lines.push_back("press " + Pointer(e)); }
    void pointerReleaseEvent(PointerEvent& e) override { lines.push_back("release " + Pointer(e)); }
    void pointerMoveEvent(PointerMoveEvent& e) override
    {
        lines.push_back("move " + Text(e.position()) + " rel " + Text(e.relativePosition()) +
                        (e.isFromTouch() ? " touch" : ""));
    }
    void scrollEvent(ScrollEvent& e) override { lines.push_back("scroll " + Text(e.offset())); }
    void keyPressEvent(KeyEvent& e) override { lines.push_back("keyPress " + Key(e)); }
    void keyReleaseEvent(KeyEvent& e) override { lines.push_back("keyRelease " + Key(e)); }
    void textInputEvent(TextInputEvent& e) override { lines.push_back("text " + std::string(e.text())); }
    void textEditingEvent(TextEditingEvent& e) override
    {
        lines.push_back(fmt::format("edit {} {} {}", e.text(), e.start(), e.length()));
    }
    void exitEvent(ExitEvent& e) override
    {
        ++exitEvents;
        lines.push_back("exit");
        e.setAccepted(!refuseExit);
    }
    void anyEvent(SDL_Event& e) override { anyEventTypes.push_back(e.type); }

private:
    static std::string Pointer(const PointerEvent& e)
    {
        return fmt::format("{} {} button {}{}", Text(e.pointer()), Text(e.position()), e.button(),
                           e.isFromTouch() ? " touch" : "");
    }
    static std::string Key(const KeyEvent& e)
    {
        return fmt::format("{} mod {}{}", e.key(), e.modifiers(), e.isRepeated() ? " repeated" : "");
    }
};

class Sdl2ApplicationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The test run sets these; a direct run of the program gets the same headless set-up.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    }
};

// A created window whose start-up events are already consumed.
class CreatedAppTest : public Sdl2ApplicationTest
{
protected:
    void SetUp() override
    {
        Sdl2ApplicationTest::SetUp();
        ASSERT_TRUE(app.tryCreate({}, {}));
        app.Drain();
    }

    RecordingApp app;
};

SDL_Event MouseButton(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0)
{
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}

SDL_Event MouseMotion(int x, int y, int dx, int dy, Uint32 which = 0)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    e.motion.which = which;
    return e;
}

SDL_Event Wheel(float preciseX, float preciseY)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseX = preciseX;
    e.wheel.preciseY = preciseY;
    e.wheel.x = static_cast<Sint32>(preciseX);
    e.wheel.y = static_cast<Sint32>(preciseY);
    return e;
}

SDL_Event Key(Uint32 type, SDL_Keycode key, Uint16 mod = 0, Uint8 repeat = 0)
{
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event TextInput(const char* text)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
    return e;
}

SDL_Event TextEditing(const char* text, int start, int length)
{
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    SDL_strlcpy(e.edit.text, text, sizeof(e.edit.text));
    e.edit.start = start;
    e.edit.length = length;
    return e;
}

SDL_Event WindowEvent(Uint8 which, int data1 = 0, int data2 = 0)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

TEST_F(Sdl2ApplicationTest, CreatesTheWindowWithAnOpenGlEs3Context)
{
    RecordingApp app;
    ASSERT_TRUE(app.tryCreate({}, {}));
    ASSERT_NE(app.window(), nullptr);

    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version).rfind("OpenGL ES 3", 0), 0u) << version;

    EXPECT_STREQ(SDL_GetWindowTitle(app.window()), "Kirrow");
    EXPECT_EQ(app.windowTitle(), "Kirrow");
    // SDL makes the 0 x 0 of the configuration one pixel.
    EXPECT_EQ(app.windowSize(), (Sdl2Application::Vector2i{1, 1}));
    EXPECT_EQ(app.framebufferSize(), (Sdl2Application::Vector2i{1, 1}));
    EXPECT_EQ(app.dpiScaling(), (Sdl2Application::Vector2{1.0f, 1.0f}));

    // Sizes are minimums to the driver (an X server may hand out a 32-bit depth buffer);
    // what was asked to be absent must be absent.
    const struct
    {
        SDL_GLattr attribute;
        int expected;
        bool atLeast;
    } attributes[] = {
        {SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES, false},
        {SDL_GL_RED_SIZE, 8, false},
        {SDL_GL_GREEN_SIZE, 8, false},
        {SDL_GL_BLUE_SIZE, 8, false},
        {SDL_GL_ALPHA_SIZE, 8, false},
        {SDL_GL_DEPTH_SIZE, 24, true},
        {SDL_GL_STENCIL_SIZE, 0, false},
        {SDL_GL_MULTISAMPLEBUFFERS, 0, false},
        {SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0, false},
    };
    for (const auto& a : attributes)
    {
        int value = -1;
        EXPECT_EQ(SDL_GL_GetAttribute(a.attribute, &value), 0) << SDL_GetError();
        if (a.atLeast)
        {
            EXPECT_GE(value, a.expected) << "attribute " << a.attribute;
        }
        else
        {
            EXPECT_EQ(value, a.expected) << "attribute " << a.attribute;
        }
    }
    if (app.setSwapInterval(0))
    {
        EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    }
}

TEST_F(Sdl2ApplicationTest, WindowFlagsFollowTheConfiguration)
{
    const struct
    {
        bool resizable;
        bool borderless;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases)
    {
        RecordingApp app;
        Sdl2Application::Configuration configuration;
        configuration.resizable = c.resizable;
        configuration.borderless = c.borderless;
        ASSERT_TRUE(app.tryCreate(configuration, {}));
        const std::uint32_t flags = app.windowFlags();
        EXPECT_EQ((flags & SDL_WINDOW_RESIZABLE) != 0, c.resizable) << c.resizable << c.borderless;
        EXPECT_EQ((flags & SDL_WINDOW_BORDERLESS) != 0, c.borderless) << c.resizable << c.borderless;
        EXPECT_NE(flags & SDL_WINDOW_OPENGL, 0u);
    }
}

TEST_F(Sdl2ApplicationTest, FailedCreationLeavesNothingAndMayBeTriedAgain)
{
    RecordingApp app;
    Sdl2Application::GLConfiguration tooNew;
    tooNew.majorVersion = 9;
    EXPECT_FALSE(app.tryCreate({}, tooNew));
    EXPECT_FALSE(app.isCreated());
    EXPECT_EQ(app.window(), nullptr);
    // The cause, for the start's fatal box: SDL's refusal of the context or the lesser version.
    EXPECT_NE(app.createFault().find("Sdl2Application"), std::string::npos) << app.createFault();
    EXPECT_TRUE(app.createFault().find("SDL_GL_CreateContext failed: ") != std::string::npos ||
                app.createFault().find("OpenGL ES 9.0 asked for, got '") != std::string::npos)
        << app.createFault();

    EXPECT_TRUE(app.tryCreate({}, {}));
    EXPECT_EQ(app.createFault(), "");
    // A second window is refused; the first one stays.
    SDL_Window* first = app.window();
    EXPECT_FALSE(app.tryCreate({}, {}));
    EXPECT_EQ(app.window(), first);
    EXPECT_EQ(app.createFault(), "Sdl2Application::tryCreate: the window exists already");
}

TEST_F(Sdl2ApplicationTest, WithoutVideoNoWindowIsCreated)
{
    const char* previous = std::getenv("SDL_VIDEODRIVER");
    const std::string saved = previous ? previous : "";
    setenv("SDL_VIDEODRIVER", "no-such-video-driver", 1);
    {
        RecordingApp app;
        EXPECT_FALSE(app.tryCreate({}, {}));
        EXPECT_FALSE(app.isCreated());
    }
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
}

TEST_F(CreatedAppTest, EachEventReachesItsHandler)
{
    app.startTextInput();
    const struct
    {
        const char* name;
        SDL_Event event;
        std::string expected;
    } cases[] = {
        {"left press", MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20), "press MouseLeft (10,20) button 1"},
        {"middle press", MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 2),
         "press MouseMiddle (1,2) button 2"},
        {"right release", MouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 3, 4), "release MouseRight (3,4) button 3"},
        {"fourth button", MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 5, 6), "press Other (5,6) button 4"},
        {"fifth button release", MouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, 5, 6), "release Other (5,6) button 5"},
        {"touch made left press", MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 7, 8, SDL_TOUCH_MOUSEID),
         "press Other (7,8) button 1 touch"},
        {"motion", MouseMotion(30, 40, 2, -3), "move (30,40) rel (2,-3)"},
        {"touch made motion", MouseMotion(31, 41, 1, 1, SDL_TOUCH_MOUSEID), "move (31,41) rel (1,1) touch"},
        {"wheel down", Wheel(0.0f, -2.7f), "scroll (0,-2.7)"},
        {"wheel half up", Wheel(0.25f, 0.5f), "scroll (0.25,0.5)"},
        {"key press", Key(SDL_KEYDOWN, SDLK_a), "keyPress 97 mod 0"},
        {"key repeat with shift", Key(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT, 1), "keyPress 97 mod 1 repeated"},
        {"key release", Key(SDL_KEYUP, SDLK_RETURN), "keyRelease 13 mod 0"},
        {"backspace", Key(SDL_KEYDOWN, SDLK_BACKSPACE), "keyPress 8 mod 0"},
        {"text input", TextInput("\xC3\xA9t\xC3\xA9"), "text \xC3\xA9t\xC3\xA9"},
        {"composition", TextEditing("\xE3\x81\x8B", 1, 2), "edit \xE3\x81\x8B 1 2"},
        {"composition cancelled", TextEditing("", 0, 0), "edit  0 0"},
        {"size changed", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480),
         "viewport window (640,480) framebuffer (1,1) dpi (1,1)"},
    };
    for (const auto& c : cases)
    {
        app.lines.clear();
        app.anyEventTypes.clear();
        SDL_Event event = c.event;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << c.name << ": " << SDL_GetError();
        EXPECT_TRUE(app.mainLoopIteration()) << c.name;
        EXPECT_EQ(app.lines, std::vector<std::string>{c.expected}) << c.name;
        EXPECT_EQ(app.anyEventTypes, std::vector<std::uint32_t>{c.event.type}) << c.name;
    }
}

TEST_F(CreatedAppTest, WindowEventsWithoutAHandlerReachOnlyAnyEvent)
{
    const Uint8 events[] = {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_MOVED};
    for (Uint8 which : events)
    {
        SDL_Event event = WindowEvent(which);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    app.mainLoopIteration();
    EXPECT_TRUE(app.lines.empty());
    EXPECT_EQ(app.anyEventTypes, (std::vector<std::uint32_t>(3, SDL_WINDOWEVENT)));
}

TEST_F(Sdl2ApplicationTest, TheLoopEndsOnlyWhenTheExitFlagIsSet)
{
    const struct
    {
        const char* name;
        bool pushQuit;
        bool refuseExit;
        bool exitBeforeExec;
        int tickThatExits; // 0: none
        int tickExitCode;
        int expectedCode;
        int expectedTicks;
        int expectedExitEvents;
    } cases[] = {
        {"accepted quit ends after its pass", true, false, false, 0, 0, 0, 1, 1},
        {"refused quit keeps running", true, true, false, 3, 5, 5, 3, 1},
        {"exit from a tick gives its code", false, false, false, 2, 7, 7, 2, 0},
        {"exit before exec runs no pass", false, false, true, 0, 0, 4, 0, 0},
    };
    for (const auto& c : cases)
    {
        RecordingApp app;
        ASSERT_TRUE(app.tryCreate({}, {}));
        app.Drain();
        app.refuseExit = c.refuseExit;
        app.onTick = [&c](RecordingApp& self) {
            if (self.ticks == c.tickThatExits)
                self.exit(c.tickExitCode);
        };
        if (c.pushQuit)
        {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            ASSERT_EQ(SDL_PushEvent(&quit), 1);
        }
        if (c.exitBeforeExec)
            app.exit(4);
        EXPECT_EQ(app.exec(), c.expectedCode) << c.name;
        EXPECT_EQ(app.ticks, c.expectedTicks) << c.name;
        EXPECT_EQ(app.exitEvents, c.expectedExitEvents) << c.name;
        // The pass that set the flag still draws (the application decides what to draw).
        EXPECT_EQ(app.draws, c.expectedTicks > 0 ? 1 : 0) << c.name;
    }
}

TEST_F(Sdl2ApplicationTest, InterruptAndTerminateSignalsAskToExit)
{
    for (int signal : {SIGINT, SIGTERM})
    {
        RecordingApp app;
        ASSERT_TRUE(app.tryCreate({}, {}));
        app.Drain();
        app.onTick = [](RecordingApp& self) {
            if (self.ticks == 5)
                self.exit(9); // the signal was lost
        };
        std::raise(signal);
        EXPECT_EQ(app.exec(), 0) << signal;
        EXPECT_EQ(app.exitEvents, 1) << signal;
    }
}

// A signal that comes during a tick (a long script) is taken in the next pass at once: the
// tick's pass draws nothing.
TEST_F(Sdl2ApplicationTest, ASignalDuringATickIsTakenWithoutADraw)
{
    RecordingApp app;
    ASSERT_TRUE(app.tryCreate({}, {}));
    app.Drain();
    app.onTick = [](RecordingApp& self) {
        self.redraw();
        if (self.ticks == 2)
            std::raise(SIGTERM);
        if (self.ticks == 5)
            self.exit(9); // the signal was lost
    };
    EXPECT_EQ(app.exec(), 0);
    EXPECT_EQ(app.exitEvents, 1);
    EXPECT_EQ(app.ticks, 3);
    // The first pass draws; the second raised the signal; the third took it and still draws.
    EXPECT_EQ(app.draws, 2);
}

void WriterThatRan() { std::fputs("the writer ran\n", stderr); }

// A tick that never returns after the signal: the watchdog ends the process a second later
// with the exit code of a close after a signal, calling the writer only when the core thread
// is in work that leaves the engine's state alone. closeWrote: the tick notes that the
// close wrote the settings and the global save before it stands still.
void StuckAfterSignal(bool inLongWork, bool closeWrote = false, void (*writer)() = &WriterThatRan)
{
    Sdl2Application::setForcedExitWriter(writer);
    RecordingApp app;
    app.onTick = [inLongWork, closeWrote](RecordingApp&) {
        if (closeWrote)
            krw::NoteClosingWrites(true);
        std::raise(SIGTERM);
        EXPECT_TRUE(krw::StopRequested());
        std::optional<krw::LongWorkScope> longWork;
        if (inLongWork)
            longWork.emplace();
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    app.exec();
    std::exit(7); // the watchdog did not end the process
}

// The seconds the watchdog's line gives, at least those it must have waited (tenths).
const char* kAtLeastOneSecond = "([1-9]|[1-9][0-9]+)\\.[0-9]";
const char* kAtLeastTheStartsDeadline = "(1\\.[7-9]|([2-9]|[1-9][0-9]+)\\.[0-9])";
const char* kAtLeastTheFramesDeadline = "([5-9]|[1-9][0-9]+)\\.[0-9]";

TEST(Sdl2ApplicationWatchdogTest, ASignalEndsAStuckLoopWithinTwoSeconds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StuckAfterSignal(true), testing::ExitedWithCode(0), "the writer ran\n");
    EXPECT_EXIT(StuckAfterSignal(false), testing::ExitedWithCode(0), "its state stayed busy");
}

// The watchdog's line says how long after the signal the engine had not closed and what became
// of the settings and the global save (written by the writer or by the close before it stood
// still, or not), on stderr and in the log's file, through the line writer.
bool g_writeFails = false;

void WriterThatNotes()
{
    WriterThatRan();
    krw::NoteClosingWrites(!g_writeFails);
}

TEST(Sdl2ApplicationWatchdogTest, TheWatchdogsLineSaysHowLongItWaitedAndWhatWasWritten)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* name;
        bool inLongWork;
        bool closeWrote;
        bool writeFails;
        std::string said;
    } cases[] = {
        {"long work, written by the writer", true, false, false,
         fmt::format("{} s after the signal; the settings and the global save were written", kAtLeastOneSecond)},
        {"long work, the writer's write failed", true, false, true,
         fmt::format("{} s after the signal; writing the settings and the global save failed", kAtLeastOneSecond)},
        {"busy, nothing written", false, false, false,
         fmt::format("{} s after the signal and its state stayed busy; the settings and the global save were not "
                     "written",
                     kAtLeastTheStartsDeadline)},
        {"busy after the close wrote", false, true, false,
         fmt::format("{} s after the signal and its state stayed busy; the settings and the global save were "
                     "written",
                     kAtLeastTheStartsDeadline)},
    };
    for (const auto& c : cases)
    {
        const std::string line = "Sdl2Application: the engine had not closed " + c.said + "; the program ends\n";
        EXPECT_EXIT(
            {
                g_writeFails = c.writeFails;
                Sdl2Application::setWatchdogLineWriter([](std::string_view text) {
                    std::fprintf(stderr, "log file: %.*s", static_cast<int>(text.size()), text.data());
                    return true;
                });
                StuckAfterSignal(c.inLongWork, c.closeWrote, &WriterThatNotes);
            },
            testing::ExitedWithCode(0),
            std::string(c.inLongWork ? "the writer ran\n" : "") + "log file: " + line + line)
            << c.name;
    }
}

// Once the start is complete, a tick that holds the engine's state past the signal (a frame
// too big for a software renderer) is waited for, and the close after it runs; one that
// never ends is ended by the watchdog, which writes nothing. frameSeconds < 0: never ends.
void FrameAfterSignal(int frameSeconds)
{
    Sdl2Application::setForcedExitWriter([] { std::fputs("the writer ran\n", stderr); });
    RecordingApp app;
    Sdl2Application::markStartComplete();
    app.onTick = [frameSeconds](RecordingApp& self) {
        if (self.ticks != 1)
            return;
        std::raise(SIGTERM);
        if (frameSeconds < 0)
            for (;;)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::seconds(frameSeconds));
    };
    const int code = app.exec();
    std::fputs("the close ran\n", stderr);
    std::exit(code);
}

TEST(Sdl2ApplicationWatchdogTest, ASlowFrameAfterTheStartIsWaitedForAndTheCloseRuns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FrameAfterSignal(3), testing::ExitedWithCode(0), "the close ran");
    EXPECT_EXIT(FrameAfterSignal(-1), testing::ExitedWithCode(0),
                fmt::format("the engine had not closed {} s after the signal and its state stayed busy; the "
                            "settings and the global save were not written",
                            kAtLeastTheFramesDeadline));
}

// With stderr a pipe that nobody reads, full: the watchdog's line is left out and the process
// still ends. The line went through a write that waited for a reader, for good.
TEST(Sdl2ApplicationWatchdogTest, AFullStderrPipeHoldsUpNoWatchdog)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const krwtest::FullStderrPipe full;
            if (!full.Made())
                std::exit(5);
            // The process ends within the bound, or says that it did not on its stdout.
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(60));
                std::fputs("the watchdog did not end the process\n", stdout);
                std::fflush(stdout);
                _exit(7);
            }).detach();
            StuckAfterSignal(false);
        },
        testing::ExitedWithCode(0), "");
}

// A library may end the process with exit() while the application is alive: Xlib does when
// the connection to the display breaks, during the start or in the loop. The process ends
// with that code; the watchdog thread must not turn it into an abort (and a crash report).
TEST(Sdl2ApplicationWatchdogTest, ExitWhileTheApplicationLivesEndsWithItsCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* name;
        bool inTheLoop;
    } cases[] = {{"during the start", false}, {"during a tick", true}};
    for (const auto& c : cases)
        EXPECT_EXIT(
            {
                RecordingApp app;
                if (!c.inTheLoop)
                    std::exit(3);
                app.onTick = [](RecordingApp&) { std::exit(3); };
                app.exec();
                std::exit(9); // the tick did not run
            },
            testing::ExitedWithCode(3), "")
            << c.name;
}

// A box nobody clicks, shown from a tick: the signal still ends the loop, and the box goes.
void SignalEndsTheLoopWhileABoxIsOpen()
{
    krwtest::BlockingBoxHelper helper;
    RecordingApp app;
    ASSERT_TRUE(app.tryCreate({}, {}));
    app.Drain();
    std::atomic<bool> boxReturned{false};
    app.onTick = [&boxReturned](RecordingApp& self) {
        if (self.ticks == 1)
        {
            krw::ShowMessageBox("Kirrow ERROR", "held open", self.window());
            boxReturned = true;
        }
        if (self.ticks == 5)
            self.exit(9); // the signal was lost
    };
    std::thread terminal([&helper, &boxReturned] {
        if (!helper.WaitForStarted(1))
            return;
        ::kill(::getpid(), SIGTERM);
        // A box that stays would hold the test forever.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!boxReturned && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!boxReturned)
            ::kill(helper.Started().front(), SIGKILL);
    });
    const int code = app.exec();
    terminal.join();
    ASSERT_EQ(helper.Started().size(), 1u) << "no box was shown";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app.exitEvents, 1);
    // The pass after the box's tick takes the signal.
    EXPECT_EQ(app.ticks, 2);
    EXPECT_FALSE(krwtest::BlockingBoxHelper::IsRunning(helper.Started().front()));
}

// In a process of its own: a signal closes the boxes for good.
TEST_F(Sdl2ApplicationTest, ASignalEndsTheLoopWhileABoxIsOpen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SignalEndsTheLoopWhileABoxIsOpen();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(CreatedAppTest, DrawsWhenARedrawWasAskedFor)
{
    const struct
    {
        const char* name;
        bool redrawEveryTick;
        bool exposeOnce;
        int expectedDraws; // over three passes, the first one included
    } cases[] = {
        {"first pass only", false, false, 1},
        {"every pass that asks", true, false, 3},
        {"an exposed window is drawn again", false, true, 2},
    };
    for (const auto& c : cases)
    {
        app.draws = 0;
        app.redraw(); // as after creation
        app.onTick = [&c](RecordingApp& self) {
            if (c.redrawEveryTick)
                self.redraw();
        };
        for (int pass = 0; pass < 3; ++pass)
        {
            if (pass == 1 && c.exposeOnce)
            {
                SDL_Event exposed = WindowEvent(SDL_WINDOWEVENT_EXPOSED);
                ASSERT_EQ(SDL_PushEvent(&exposed), 1);
            }
            app.mainLoopIteration();
        }
        EXPECT_EQ(app.draws, c.expectedDraws) << c.name;
    }
}

TEST_F(Sdl2ApplicationTest, WindowSizesAreScaledAndReportedInAViewportEvent)
{
    const struct
    {
        Sdl2Application::Vector2 dpiScaling;
        Sdl2Application::Vector2i requested;
        Sdl2Application::Vector2i expectedWindow;
    } cases[] = {
        {{1.0f, 1.0f}, {640, 480}, {640, 480}},
        {{1.5f, 1.5f}, {100, 61}, {150, 91}},
        {{2.0f, 1.0f}, {320, 200}, {640, 200}},
    };
    for (const auto& c : cases)
    {
        RecordingApp app;
        Sdl2Application::Configuration configuration;
        configuration.dpiScaling = c.dpiScaling;
        ASSERT_TRUE(app.tryCreate(configuration, {}));
        app.Drain();
        app.setWindowSize(c.requested);
        EXPECT_EQ(app.windowSize(), c.expectedWindow);
        EXPECT_EQ(app.framebufferSize(), c.expectedWindow);
        app.mainLoopIteration();
        const std::string viewport = "viewport window " + Text(c.expectedWindow) + " framebuffer " +
                                     Text(c.expectedWindow) + " dpi " + Text(c.dpiScaling);
        // A real window system may add pointer events; one viewport event must come.
        std::vector<std::string> viewports;
        for (const auto& line : app.lines)
            if (line.rfind("viewport", 0) == 0)
                viewports.push_back(line);
        EXPECT_EQ(viewports, std::vector<std::string>{viewport});
    }
}

TEST_F(CreatedAppTest, TitleReachesTheWindowSystemOnlyWhenItChanged)
{
    app.setWindowTitle("Demo - Kirrow");
    EXPECT_STREQ(SDL_GetWindowTitle(app.window()), "Demo - Kirrow");
    // Changed behind the application's back: the same title again is not sent.
    SDL_SetWindowTitle(app.window(), "elsewhere");
    app.setWindowTitle("Demo - Kirrow");
    EXPECT_STREQ(SDL_GetWindowTitle(app.window()), "elsewhere");
    app.setWindowTitle("Demo - Kirrow (fps)");
    EXPECT_STREQ(SDL_GetWindowTitle(app.window()), "Demo - Kirrow (fps)");
    EXPECT_EQ(app.windowTitle(), "Demo - Kirrow (fps)");
}

TEST_F(CreatedAppTest, WindowStateQueries)
{
    app.setWindowSize({200, 100});
    app.setWindowPosition({30, 40});
    EXPECT_EQ(app.windowPosition(), (Sdl2Application::Vector2i{30, 40}));
    EXPECT_GE(app.windowDisplayIndex(), 0);

    std::string error;
    const auto mode = app.desktopDisplayMode(&error);
    ASSERT_TRUE(mode.has_value()) << error;
    EXPECT_GT(mode->width, 0);
    EXPECT_GT(mode->height, 0);

    app.centerWindowOnItsDisplay();
    EXPECT_EQ(app.windowPosition(), (Sdl2Application::Vector2i{(mode->width - 200) / 2, (mode->height - 100) / 2}));
    // The offscreen driver cannot minimise; a shown window is neither minimised nor hidden.
    EXPECT_FALSE(app.isWindowMinimized());
}

TEST_F(CreatedAppTest, TextInputAndCursorSwitch)
{
    app.startTextInput();
    EXPECT_TRUE(app.isTextInputActive());
    app.stopTextInput();
    EXPECT_FALSE(app.isTextInputActive());

    app.setCursor(Sdl2Application::Cursor::Hidden);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    app.setCursor(Sdl2Application::Cursor::Arrow);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST(Sdl2ApplicationIconTest, SurfaceReadsThePixelsInRgbaOrder)
{
    const krw::RgbaImage image{2, 1, {10, 20, 30, 40, 200, 150, 100, 50}};
    SDL_Surface* surface = Sdl2Application::createRgbaSurface(image);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    EXPECT_EQ(surface->w, 2);
    EXPECT_EQ(surface->h, 1);
    const auto* pixels = static_cast<const Uint32*>(surface->pixels);
    for (int x = 0; x < 2; ++x)
    {
        Uint8 r, g, b, a;
        SDL_GetRGBA(pixels[x], surface->format, &r, &g, &b, &a);
        const std::uint8_t* expected = &image.pixels[static_cast<std::size_t>(x) * 4];
        EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{expected[0], expected[1], expected[2], expected[3]}))
            << "pixel " << x;
    }
    SDL_FreeSurface(surface);
}

TEST_F(Sdl2ApplicationTest, WindowIconNeedsAWindowAndWholePixels)
{
    const krw::RgbaImage icon{2, 2, std::vector<std::uint8_t>(16, 255)};
    RecordingApp app;
    EXPECT_FALSE(app.setWindowIcon(icon)) << "no window yet";
    ASSERT_TRUE(app.tryCreate({}, {}));
    EXPECT_TRUE(app.setWindowIcon(icon));
    EXPECT_FALSE(app.setWindowIcon(krw::RgbaImage{}));
    EXPECT_FALSE(app.setWindowIcon(krw::RgbaImage{2, 2, std::vector<std::uint8_t>(15, 255)}));
}

} // namespace
