#include "platform/Sdl2Application.h"

#include "buffers/ImageDecoder.h"
#include "core/IdleFrameGate.h"
#include "foundation/Debugger.h"
#include "foundation/Log.h"
#include "foundation/StopRequest.h"
#include "platform/GlDriverPin.h"
#include "platform/MessageBox.h"
#include "platform/XConnection.h"
#include "render/gl/Context.h"

#include <SDL.h>
#include <GLES3/gl3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace CoreApp {

namespace {

// SIGHUP: the terminal the program runs in was closed.
constexpr int kExitSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Set by the signal handler, taken by the loop.
std::atomic<bool> s_exitSignalReceived{false};
// The applications alive; the first installs the handler, the last puts back what was there.
int s_signalHandlerUsers = 0;
struct sigaction s_previousActions[std::size(kExitSignals)];

// ---- The exit watchdog ------------------------------------------------------------------
// A signal wakes it; when the process still runs a second later (the core thread is busy
// with work that did not stop), it writes what it may and ends the process.

constexpr auto kExitWatchdogGrace = std::chrono::seconds(1);
// How long after the signal the watchdog waits for the engine's state to write with it.
constexpr auto kExitWatchdogWriteDeadline = std::chrono::milliseconds(1700);
// The same for a signal that came once the start was complete. A frame the signal came in
// holds the state until it ends, and the close that comes after it writes the settings and
// the global save: with the start's deadline, a frame of a few hundred large pictures on a
// software renderer outlasted it, and the program ended without writing them. A desktop or a
// container stop gives several seconds before it kills.
constexpr auto kExitWatchdogFrameDeadline = std::chrono::seconds(5);
// How often the watchdog that waits for the state looks whether the application has closed.
constexpr auto kExitWatchdogQuitLook = std::chrono::milliseconds(50);
// What the loop's close after a signal answers.
constexpr int kExitCodeAfterSignal = 0;

sem_t s_exitWatchdogWake;
std::mutex s_exitWatchdogMutex;
std::condition_variable s_exitWatchdogCondition;
bool s_exitWatchdogQuit = false;
std::thread s_exitWatchdog;
// CLOCK_MONOTONIC of the first signal, in nanoseconds; 0 before one came.
std::atomic<std::int64_t> s_firstSignalNs{0};
std::atomic<void (*)()> s_forcedExitWriter{nullptr};
std::atomic<bool (*)(std::string_view)> s_watchdogLineWriter{nullptr};

std::int64_t WatchdogMonotonicNowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The whole text, with write alone: safe in a signal handler.
void WriteAllTo(int fd, std::string_view text)
{
    while (!text.empty())
    {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// How long the line, and the lines before it, get to reach stderr before the process ends.
constexpr auto kWatchdogLineStill = std::chrono::milliseconds(250);
constexpr auto kWatchdogLineBound = std::chrono::seconds(1);

// The process ends with _exit, which drains nothing: the copy to stderr gets its chance here.
void FlushStderrBeforeExit()
{
    krw::FlushDebuggerOutput(kWatchdogLineStill, kWatchdogLineBound);
}

void WriteWatchdogLine(std::string_view text)
{
    // Not through stdio: the core thread may hold its lock. Through the debugger output, whose
    // flush is bounded: into a pipe that nobody read, the watchdog waited for good on its own
    // line, and the process it was there to end ran on.
    krw::DebuggerOutput(text);
    FlushStderrBeforeExit();
}

bool ExitWatchdogQuit()
{
    std::lock_guard lock(s_exitWatchdogMutex);
    return s_exitWatchdogQuit;
}

// The watchdog's last line: how long after the signal it ends the process, whether it found
// the engine's state busy, and what became of the settings and the global save.
std::string WatchdogLine(std::chrono::steady_clock::duration waited, bool stateTaken)
{
    std::string_view writes = "the settings and the global save were not written";
    switch (krw::ClosingWritesDone())
    {
    case krw::ClosingWrites::Written:
        writes = "the settings and the global save were written";
        break;
    case krw::ClosingWrites::Failed:
        writes = "writing the settings and the global save failed";
        break;
    case krw::ClosingWrites::NotWritten:
        break;
    }
    return fmt::format("Sdl2Application: the engine had not closed {:.1f} s after the signal{}; {}; the program "
                       "ends\n",
                       std::chrono::duration<double>(waited).count(), stateTaken ? "" : " and its state stayed busy",
                       writes);
}

std::atomic<bool> s_startComplete{false};
// The first signal came once the start was complete (the core thread then runs frames).
std::atomic<bool> s_signalledAfterStart{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");

void EndProcessAfterSignal(std::chrono::steady_clock::time_point signalled)
{
    using Duration = std::chrono::steady_clock::duration;
    const std::chrono::steady_clock::time_point deadline =
        signalled + (s_signalledAfterStart.load() ? Duration(kExitWatchdogFrameDeadline)
                                                  : Duration(kExitWatchdogWriteDeadline));
    // In pieces: an application that closes meanwhile stops the watchdog, which then must not
    // hold up its end until the deadline.
    bool stateTaken = false;
    for (;;)
    {
        const auto now = std::chrono::steady_clock::now();
        stateTaken = krw::TakeEngineStateBefore(std::min(deadline, now + kExitWatchdogQuitLook));
        if (stateTaken || std::chrono::steady_clock::now() >= deadline)
            break;
        if (ExitWatchdogQuit())
            return;
    }
    if (stateTaken)
    {
        if (void (*writer)() = s_forcedExitWriter.load())
            writer();
        std::fflush(stdout);
    }
    // What happened, as it happened: it said "within 1 s" after waiting up to 5 s, and "without
    // writing" where the close had written the settings and the global save before it stalled.
    const std::string line = WatchdogLine(std::chrono::steady_clock::now() - signalled, stateTaken);
    if (bool (*writeLine)(std::string_view) = s_watchdogLineWriter.load())
        writeLine(line);
    WriteWatchdogLine(line);
    _exit(kExitCodeAfterSignal);
}

void RunExitWatchdog()
{
    while (sem_wait(&s_exitWatchdogWake) != 0 && errno == EINTR)
    {
    }
    std::unique_lock lock(s_exitWatchdogMutex);
    if (s_exitWatchdogQuit)
        return;
    // steady_clock is CLOCK_MONOTONIC on Linux.
    const std::chrono::steady_clock::time_point signalled{std::chrono::nanoseconds(s_firstSignalNs.load())};
    if (s_exitWatchdogCondition.wait_until(lock, signalled + kExitWatchdogGrace, [] { return s_exitWatchdogQuit; }))
        return;
    lock.unlock();
    EndProcessAfterSignal(signalled);
}

void StopExitWatchdog();

// A library may end the process with exit() while the application runs: Xlib does when the
// connection to its display breaks, at any point of the start or the loop. The watchdog is
// then still joinable, and the destructor of its std::thread would turn that exit into
// std::terminate, an abort and a crash report. It is stopped first.
void StopExitWatchdogAtExit()
{
    if (!s_exitWatchdog.joinable())
        return;
    // Put back what was there before: a signal during the exit-time clean-up ends the
    // process as it would without the application, not through a watchdog that is gone.
    for (std::size_t i = 0; i < std::size(kExitSignals); ++i)
        sigaction(kExitSignals[i], &s_previousActions[i], nullptr);
    if (s_exitWatchdog.get_id() == std::this_thread::get_id())
    {
        // The watchdog itself ends with _exit; should it reach exit(), it cannot wait for itself.
        s_exitWatchdog.detach();
        return;
    }
    StopExitWatchdog();
}

void StartExitWatchdog()
{
    static std::once_flag s_stopAtExit;
    std::call_once(s_stopAtExit, [] { std::atexit(&StopExitWatchdogAtExit); });
    s_exitWatchdogQuit = false;
    s_firstSignalNs.store(0);
    sem_init(&s_exitWatchdogWake, 0, 0);
    // The signals go to the other threads: the handler never runs on the watchdog.
    sigset_t signals;
    sigset_t previous;
    sigemptyset(&signals);
    for (const int signal : kExitSignals)
        sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    s_exitWatchdog = std::thread(&RunExitWatchdog);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void StopExitWatchdog()
{
    {
        std::lock_guard lock(s_exitWatchdogMutex);
        s_exitWatchdogQuit = true;
    }
    s_exitWatchdogCondition.notify_all();
    sem_post(&s_exitWatchdogWake);
    if (s_exitWatchdog.joinable())
        s_exitWatchdog.join();
    sem_destroy(&s_exitWatchdogWake);
}

void OnExitSignal(int)
{
    const int savedErrno = errno;
    s_exitSignalReceived.store(true);
    krw::RequestStop();
    std::int64_t none = 0;
    if (s_firstSignalNs.compare_exchange_strong(none, WatchdogMonotonicNowNs()))
    {
        s_signalledAfterStart.store(s_startComplete.load());
        sem_post(&s_exitWatchdogWake);
    }
    // The loop sees the request only once a box open now has gone.
    krw::CloseMessageBoxes();
    errno = savedErrno;
}

void InstallExitSignalHandler()
{
    if (s_signalHandlerUsers++ > 0)
        return;
    s_exitSignalReceived.store(false);
    s_startComplete.store(false);
    s_signalledAfterStart.store(false);
    krw::ClearStopRequest();
    krw::HoldEngineState();
    StartExitWatchdog();
    struct sigaction action{};
    action.sa_handler = OnExitSignal;
    // Calls that other threads are in go on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kExitSignals); ++i)
        sigaction(kExitSignals[i], &action, &s_previousActions[i]);
}

void RestoreExitSignalHandler()
{
    if (--s_signalHandlerUsers > 0)
        return;
    for (std::size_t i = 0; i < std::size(kExitSignals); ++i)
        sigaction(kExitSignals[i], &s_previousActions[i], nullptr);
    StopExitWatchdog();
    krw::ReleaseEngineState();
    krw::ClearStopRequest();
}

// ---- A lost display ---------------------------------------------------------------------
// When the connection to the X server breaks, Xlib calls its I/O error handler and then ends
// the process with exit(1): what the close would write is lost. The handler installed here
// ends the program as a close after SIGTERM does instead: the cause logged, the settings and
// the global save written (the forced-exit writer), exit code 0. Before the start is
// complete (SDL's video starting, the window being made) it ends it as a failed start: the
// cause logged (on stderr while the log is not open), exit code 1. It never returns.

struct XDisplayHandle;
using XIOErrorHandler = int (*)(XDisplayHandle*);
using XSetIOErrorHandlerFunction = XIOErrorHandler (*)(XIOErrorHandler);

XSetIOErrorHandlerFunction s_setIOErrorHandler = nullptr;
XIOErrorHandler s_previousIOErrorHandler = nullptr;
bool s_ioErrorHandlerInstalled = false;
// Xlib as loaded for the handler; held until the handler goes.
void* s_xlib = nullptr;
// The process and the thread that run the loop; they hold the engine's state.
pid_t s_loopProcess = 0;
std::thread::id s_loopThread;
std::atomic<bool (*)()> s_logOpen{nullptr};
constexpr int kExitCodeOfFailedStart = 1;

int OnDisplayConnectionLost(XDisplayHandle*)
{
    // SDL shows its X11 message boxes in a copy of this process, which sees the same loss:
    // the copy only goes away; the program itself sees the loss on its own connection.
    if (::getpid() != s_loopProcess)
        _exit(1);
    krw::RequestStop();
    krw::CloseMessageBoxes();
    const bool startComplete = s_startComplete.load();
    if (!startComplete)
    {
        constexpr std::string_view cause =
            "Sdl2Application: the connection to the X display was lost during the start; the start fails";
        bool (*logOpen)() = s_logOpen.load();
        if (logOpen && logOpen())
            krw::LogNarrow(krw::LogType::Warning, cause);
        else
            WriteWatchdogLine(std::string(cause) + "\n");
        // Nothing to write before a complete start; the writer writes the log's queued lines.
        if (void (*writer)() = s_forcedExitWriter.load())
            writer();
        std::fflush(stdout);
        std::fflush(stderr);
        FlushStderrBeforeExit();
        _exit(kExitCodeOfFailedStart);
    }
    krw::LogNarrow(krw::LogType::Warning,
                   "Sdl2Application: the connection to the X display was lost; the program ends as after SIGTERM");
    // Another thread (a library's) may have met the loss while the loop works: it writes only
    // once the loop lets go of the engine's state, as the exit watchdog does.
    const bool stateHeld =
        std::this_thread::get_id() == s_loopThread ||
        krw::TakeEngineStateBefore(std::chrono::steady_clock::now() + kExitWatchdogWriteDeadline);
    if (stateHeld)
        if (void (*writer)() = s_forcedExitWriter.load())
            writer();
    std::fflush(stdout);
    std::fflush(stderr);
    FlushStderrBeforeExit();
    _exit(kExitCodeAfterSignal);
}

// ---- A refused request ------------------------------------------------------------------
// When the X server refuses a request (a window title too long for one request, say), Xlib
// calls its error handler, whose default prints the error and ends the process with exit(1):
// nothing logged, the settings and the global save not written. The handler installed here
// logs the refusal and lets the program go on; what the server refused stays as it was.

// Xlib's XErrorEvent, as far as it is read here.
struct XErrorEventView
{
    int type;
    XDisplayHandle* display;
    unsigned long resourceid;
    unsigned long serial;
    unsigned char error_code;
    unsigned char request_code;
    unsigned char minor_code;
};
using XErrorHandler = int (*)(XDisplayHandle*, XErrorEventView*);
using XSetErrorHandlerFunction = XErrorHandler (*)(XErrorHandler);
using XGetErrorTextFunction = int (*)(XDisplayHandle*, int, char*, int);

XSetErrorHandlerFunction s_setErrorHandler = nullptr;
XGetErrorTextFunction s_getErrorText = nullptr;
XErrorHandler s_previousErrorHandler = nullptr;

int OnXProtocolError(XDisplayHandle* display, XErrorEventView* event)
{
    // A copy of the process showing a message box leaves the log to the program.
    if (::getpid() != s_loopProcess || !event)
        return 0;
    char text[256] = "";
    if (s_getErrorText)
        s_getErrorText(display, event->error_code, text, sizeof text);
    krw::LogNarrow(krw::LogType::Warning,
                   fmt::format("Sdl2Application: the X server refused a request (request code {}.{}): {}; the "
                               "program goes on",
                               event->request_code, event->minor_code, text));
    return 0;
}

// Installed before SDL's video starts: SDL's X11 driver talks to the server from its start
// on, and a loss there (or while the window was made) went to Xlib's own handler, which ended
// the process with exit code 1 and nothing logged. Xlib is loaded here when nothing has loaded
// it yet (SDL's driver then finds it loaded); without it there is no connection to lose.
void InstallDisplayLossHandler()
{
    if (s_ioErrorHandlerInstalled)
        return;
    s_xlib = dlopen("libX11.so.6", RTLD_LAZY);
    if (!s_xlib)
        return;
    s_setIOErrorHandler = reinterpret_cast<XSetIOErrorHandlerFunction>(dlsym(s_xlib, "XSetIOErrorHandler"));
    s_setErrorHandler = reinterpret_cast<XSetErrorHandlerFunction>(dlsym(s_xlib, "XSetErrorHandler"));
    s_getErrorText = reinterpret_cast<XGetErrorTextFunction>(dlsym(s_xlib, "XGetErrorText"));
    if (!s_setIOErrorHandler || !s_setErrorHandler)
    {
        dlclose(s_xlib);
        s_xlib = nullptr;
        return;
    }
    s_loopProcess = ::getpid();
    s_loopThread = std::this_thread::get_id();
    s_startComplete.store(false);
    s_previousIOErrorHandler = s_setIOErrorHandler(&OnDisplayConnectionLost);
    s_previousErrorHandler = s_setErrorHandler(&OnXProtocolError);
    s_ioErrorHandlerInstalled = true;
}

// SDL's X11 driver puts in an error handler of its own as it starts; the refusals (and a
// loss, should a driver have taken that too) go to this program's handlers again.
void ReinstallDisplayHandlers()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!s_ioErrorHandlerInstalled || !driver || std::string_view(driver) != "x11")
        return;
    s_setIOErrorHandler(&OnDisplayConnectionLost);
    s_setErrorHandler(&OnXProtocolError);
}

void RemoveDisplayLossHandler()
{
    if (!s_ioErrorHandlerInstalled)
        return;
    s_setIOErrorHandler(s_previousIOErrorHandler);
    s_setErrorHandler(s_previousErrorHandler);
    s_ioErrorHandlerInstalled = false;
}

// After SDL's video has ended: Xlib, held for the handler, is let go.
void ReleaseXlib()
{
    if (s_xlib)
        dlclose(std::exchange(s_xlib, nullptr));
}

// ---- A display lost while the window is made -----------------------------------------------
// The GL driver's GLX code talks to the X server past Xlib and does not check every reply: a
// loss while SDL makes the window and its context ended there in a SIGSEGV, never reaching
// the I/O error handler. While the window is made on the X11 driver, a SIGSEGV or SIGBUS of
// that thread whose X connection the server has closed ends the start as a lost display does;
// any other goes on at once to the crash handler, from the faulting instruction.
//
// The handler decides with calls a signal handler may make, on what was noted before the
// window's making began (the X connections, the log's file), and never returns into the
// window's making. It once jumped back there and looked for the server with calls that
// allocate and sleep: a fault raised while the allocator's lock was held (in the driver, in
// the allocator itself) then hung the program for good, and a crash reached the crash handler
// two seconds late, its report showing the raise instead of the faulting frame.

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS};
struct sigaction s_previousFaultActions[std::size(kFaultSignals)];
std::atomic<bool> s_creatingWindow{false};
std::atomic<pid_t> s_creatingThread{0};
// The process's local X connections when the window's making began, and the log's file
// (-1: none).
int s_xConnections[8];
std::size_t s_xConnectionCount = 0;
int s_creationLogFile = -1;
std::atomic<int (*)()> s_logFile{nullptr};

void RestoreFaultActions()
{
    for (std::size_t i = 0; i < std::size(kFaultSignals); ++i)
        sigaction(kFaultSignals[i], &s_previousFaultActions[i], nullptr);
}

bool NotedXConnectionDropped()
{
    for (std::size_t i = 0; i < s_xConnectionCount; ++i)
        if (krw::XConnectionDropped(s_xConnections[i]) == true)
            return true;
    return false;
}

void OnFaultWhileCreatingWindow(int signal, siginfo_t* info, void*)
{
    if (s_creatingWindow.load() && ::gettid() == s_creatingThread.load() && NotedXConnectionDropped())
    {
        constexpr std::string_view cause =
            "Sdl2Application: the connection to the X display was lost during the start; the start fails\n";
        // What stderr takes at once, written here: a signal handler may not take the debugger
        // output's lock, and a full pipe would hold the failed start for good.
        krw::WriteWithoutWaiting(STDERR_FILENO, cause);
        if (s_creationLogFile >= 0)
        {
            WriteAllTo(s_creationLogFile, "(warning) ");
            WriteAllTo(s_creationLogFile, cause);
        }
        _exit(kExitCodeOfFailedStart);
    }
    // The crash handler that was there before takes it. A fault the kernel raised comes again
    // at the faulting instruction once this handler returns; a signal sent by a process or
    // raised is sent again, and arrives once this handler returns, in the same place.
    RestoreFaultActions();
    if (!info || info->si_code <= 0)
        raise(signal);
}

// Guards the making of the window from its construction to its destruction.
class WindowCreationGuard
{
public:
    WindowCreationGuard()
    {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!s_ioErrorHandlerInstalled || !driver || std::string_view(driver) != "x11")
            return;
        s_xConnectionCount = krw::FindLocalXConnections(s_xConnections, std::size(s_xConnections));
        int (*logFile)() = s_logFile.load();
        s_creationLogFile = logFile ? logFile() : -1;
        s_creatingThread.store(::gettid());
        struct sigaction action{};
        action.sa_sigaction = OnFaultWhileCreatingWindow;
        // On the crash handler's stack, where there is one.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kFaultSignals); ++i)
            sigaction(kFaultSignals[i], &action, &s_previousFaultActions[i]);
        s_creatingWindow.store(true);
        _active = true;
    }
    ~WindowCreationGuard()
    {
        if (!_active)
            return;
        s_creatingWindow.store(false);
        RestoreFaultActions();
    }
    WindowCreationGuard(const WindowCreationGuard&) = delete;
    WindowCreationGuard& operator=(const WindowCreationGuard&) = delete;

private:
    bool _active = false;
};

// Logs the failure as a warning and answers its text.
std::string LogSdlFailure(std::string_view what)
{
    std::string text = fmt::format("Sdl2Application: {} failed: {}", what, SDL_GetError());
    krw::LogNarrow(krw::LogType::Warning, text);
    return text;
}

// "OpenGL ES 3.2 Mesa 22.3.6" -> (3, 2); nothing for a desktop or unreadable version.
std::optional<std::pair<int, int>> ReadGlesVersion(const char* text)
{
    int major = 0;
    int minor = 0;
    if (!text || std::sscanf(text, "OpenGL ES %d.%d", &major, &minor) != 2)
        return std::nullopt;
    return std::make_pair(major, minor);
}

Sdl2Application::Pointer PointerFromButton(std::uint8_t button, std::uint32_t which)
{
    // SDL turns touches into mouse events too; those belong to the touch handling.
    if (which == SDL_TOUCH_MOUSEID)
        return Sdl2Application::Pointer::Other;
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return Sdl2Application::Pointer::MouseLeft;
    case SDL_BUTTON_MIDDLE:
        return Sdl2Application::Pointer::MouseMiddle;
    case SDL_BUTTON_RIGHT:
        return Sdl2Application::Pointer::MouseRight;
    default:
        return Sdl2Application::Pointer::Other;
    }
}

} // namespace

Sdl2Application::Sdl2Application(const Arguments& arguments)
{
    // No command-line options of this layer's own: every argument stays for the program.
    // SDL's own handlers would only queue a quit event, which waits behind an open box.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    InstallDisplayLossHandler();
    if (SDL_Init(SDL_INIT_VIDEO) == 0)
        _sdlStarted = true;
    else
        LogSdlFailure("SDL_Init(SDL_INIT_VIDEO)");
    InstallExitSignalHandler();
    if (_sdlStarted)
        ReinstallDisplayHandlers();
}

void Sdl2Application::markStartComplete() { s_startComplete.store(true); }

void Sdl2Application::setLogOpenQuery(bool (*logOpen)()) { s_logOpen.store(logOpen); }

void Sdl2Application::setLogFileQuery(int (*logFile)()) { s_logFile.store(logFile); }

void Sdl2Application::setWatchdogLineWriter(bool (*writeLine)(std::string_view line))
{
    s_watchdogLineWriter.store(writeLine);
}

void Sdl2Application::setForcedExitWriter(void (*writer)())
{
    s_forcedExitWriter.store(writer);
}

Sdl2Application::~Sdl2Application()
{
    RestoreExitSignalHandler();
    destroyWindow();
    if (_arrowCursor)
        SDL_FreeCursor(_arrowCursor);
    // SDL_Quit closes the connection.
    RemoveDisplayLossHandler();
    if (_sdlStarted)
        SDL_Quit();
    ReleaseXlib();
}

void Sdl2Application::destroyWindow()
{
    if (_glContext)
    {
        SDL_GL_DeleteContext(_glContext);
        _glContext = nullptr;
    }
    if (_window)
    {
        SDL_DestroyWindow(_window);
        _window = nullptr;
    }
}

bool Sdl2Application::tryCreate(const Configuration& configuration, const GLConfiguration& glConfiguration)
{
    const auto fail = [this](std::string fault) {
        _createFault = std::move(fault);
        return false;
    };
    const auto warn = [&fail](std::string fault) {
        krw::LogNarrow(krw::LogType::Warning, fault);
        return fail(std::move(fault));
    };
    if (!_sdlStarted)
        return warn("Sdl2Application::tryCreate: SDL video is not initialised");
    if (_window)
        return warn("Sdl2Application::tryCreate: the window exists already");

    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, glConfiguration.majorVersion);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, glConfiguration.minorVersion);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, glConfiguration.redBits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, glConfiguration.greenBits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, glConfiguration.blueBits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, glConfiguration.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, glConfiguration.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, glConfiguration.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, glConfiguration.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, glConfiguration.samples);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, glConfiguration.srgbCapable ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (configuration.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (configuration.borderless)
        flags |= SDL_WINDOW_BORDERLESS;

    const int width = static_cast<int>(static_cast<float>(configuration.size.x) * configuration.dpiScaling.x);
    const int height = static_cast<int>(static_cast<float>(configuration.size.y) * configuration.dpiScaling.y);
    const WindowCreationGuard guard;
    _window = SDL_CreateWindow(configuration.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, flags);
    if (!_window)
        return fail(LogSdlFailure("SDL_CreateWindow"));
    _glContext = SDL_GL_CreateContext(_window);
    if (!_glContext)
    {
        std::string fault = LogSdlFailure("SDL_GL_CreateContext");
        destroyWindow();
        return fail(std::move(fault));
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build's leak check can then tell the driver's own blocks from ours.
    krw::KeepGlDriverLoaded();
#endif

    // Drivers may hand out a lesser context than asked for instead of failing.
    const char* versionText = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto version = ReadGlesVersion(versionText);
    if (!version || *version < std::make_pair(glConfiguration.majorVersion, glConfiguration.minorVersion))
    {
        std::string fault = fmt::format("Sdl2Application::tryCreate: OpenGL ES {}.{} asked for, got '{}'",
                                        glConfiguration.majorVersion, glConfiguration.minorVersion,
                                        versionText ? versionText : "nothing");
        krw::LogNarrow(krw::LogType::Warning, fault);
        destroyWindow();
        return fail(std::move(fault));
    }

    // A new context starts with GL's default state, not what was cached for an earlier one.
    krw::GL::NotifyContextCreated();
    _dpiScaling = configuration.dpiScaling;
    _title = configuration.title;
    _redrawRequested = true;
    _createFault.clear();
    return true;
}

int Sdl2Application::exec()
{
    while (mainLoopIteration())
    {
    }
    return _exitCode;
}

bool Sdl2Application::mainLoopIteration()
{
    if (_exitRequested)
        return false;
    const Uint64 start = _minimalLoopPeriod ? SDL_GetTicks64() : 0;

    SDL_Event event;
    while (SDL_PollEvent(&event))
        dispatchEvent(event);
    if (s_exitSignalReceived.exchange(false))
    {
        ExitEvent exitRequest(true);
        exitEvent(exitRequest);
        if (exitRequest.isAccepted())
            exit(0);
    }

    tickEvent();
    // A signal that came during the tick (a long script, say) closes in the next pass: a
    // frame drawn first would only delay it.
    if (_redrawRequested && !s_exitSignalReceived.load())
    {
        _redrawRequested = false;
        drawEvent();
    }

    if (_minimalLoopPeriod)
    {
        const Uint64 elapsed = SDL_GetTicks64() - start;
        if (elapsed < _minimalLoopPeriod)
            SDL_Delay(static_cast<Uint32>(_minimalLoopPeriod - elapsed));
    }
    return !_exitRequested;
}

bool Sdl2Application::signalReceived() { return s_firstSignalNs.load() != 0; }

void Sdl2Application::exit(int exitCode)
{
    _exitRequested = true;
    _exitCode = exitCode;
}

void Sdl2Application::dispatchEvent(SDL_Event& event)
{
    // Any event may change what the window shows: the next due frame is drawn.
    krw::IdleFrameGate::NoteActivity();
    switch (event.type)
    {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        {
            ViewportEvent viewport({event.window.data1, event.window.data2}, framebufferSize(), _dpiScaling);
            viewportEvent(viewport);
        }
        else if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
            _redrawRequested = true;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        PointerEvent pointer(PointerFromButton(event.button.button, event.button.which),
                             {static_cast<float>(event.button.x), static_cast<float>(event.button.y)},
                             event.button.button, event.button.which == SDL_TOUCH_MOUSEID);
        if (event.type == SDL_MOUSEBUTTONDOWN)
            pointerPressEvent(pointer);
        else
            pointerReleaseEvent(pointer);
        break;
    }
    case SDL_MOUSEMOTION:
    {
        PointerMoveEvent move({static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)},
                              {static_cast<float>(event.motion.xrel), static_cast<float>(event.motion.yrel)},
                              event.motion.which == SDL_TOUCH_MOUSEID);
        pointerMoveEvent(move);
        break;
    }
    case SDL_MOUSEWHEEL:
    {
        ScrollEvent scroll({event.wheel.preciseX, event.wheel.preciseY});
        scrollEvent(scroll);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        KeyEvent key(event.key.keysym.sym, event.key.keysym.scancode, event.key.keysym.mod, event.key.repeat != 0);
        if (event.type == SDL_KEYDOWN)
            keyPressEvent(key);
        else
            keyReleaseEvent(key);
        break;
    }
    case SDL_TEXTINPUT:
    {
        TextInputEvent text(event.text.text);
        textInputEvent(text);
        break;
    }
    case SDL_TEXTEDITING:
    {
        TextEditingEvent editing(event.edit.text, event.edit.start, event.edit.length);
        textEditingEvent(editing);
        break;
    }
    case SDL_QUIT:
    {
        ExitEvent exitRequest;
        exitEvent(exitRequest);
        if (exitRequest.isAccepted())
            exit(0);
        break;
    }
    default:
        break;
    }
    anyEvent(event);
}

Sdl2Application::Vector2i Sdl2Application::windowSize() const
{
    Vector2i size;
    if (_window)
        SDL_GetWindowSize(_window, &size.x, &size.y);
    return size;
}

Sdl2Application::Vector2i Sdl2Application::framebufferSize() const
{
    Vector2i size;
    if (_window)
        SDL_GL_GetDrawableSize(_window, &size.x, &size.y);
    return size;
}

void Sdl2Application::setWindowSize(Vector2i size)
{
    if (!_window)
        return;
    SDL_SetWindowSize(_window, static_cast<int>(static_cast<float>(size.x) * _dpiScaling.x),
                      static_cast<int>(static_cast<float>(size.y) * _dpiScaling.y));
}

Sdl2Application::Vector2i Sdl2Application::windowPosition() const
{
    Vector2i position;
    if (_window)
        SDL_GetWindowPosition(_window, &position.x, &position.y);
    return position;
}

void Sdl2Application::setWindowPosition(Vector2i position)
{
    if (_window)
        SDL_SetWindowPosition(_window, position.x, position.y);
}

void Sdl2Application::centerWindowOnItsDisplay()
{
    if (!_window)
        return;
    const int display = SDL_GetWindowDisplayIndex(_window);
    SDL_SetWindowPosition(_window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

int Sdl2Application::windowDisplayIndex() const
{
    return _window ? SDL_GetWindowDisplayIndex(_window) : -1;
}

std::uint32_t Sdl2Application::windowFlags() const
{
    return _window ? SDL_GetWindowFlags(_window) : 0;
}

bool Sdl2Application::isWindowMinimized() const
{
    return (windowFlags() & SDL_WINDOW_MINIMIZED) != 0;
}

bool Sdl2Application::hasInputFocus() const
{
    return (windowFlags() & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void Sdl2Application::setWindowTitle(const std::string& utf8Title)
{
    // The game refreshes its title on every update; most refreshes change nothing.
    if (!_window || utf8Title == _title)
        return;
    SDL_SetWindowTitle(_window, utf8Title.c_str());
    _title = utf8Title;
}

SDL_Surface* Sdl2Application::createRgbaSurface(const krw::RgbaImage& image)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return nullptr;
    // Masks that read the bytes R, G, B, A in memory order on either byte order.
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    const Uint32 red = 0xff000000, green = 0x00ff0000, blue = 0x0000ff00, alpha = 0x000000ff;
#else
    const Uint32 red = 0x000000ff, green = 0x0000ff00, blue = 0x00ff0000, alpha = 0xff000000;
#endif
    return SDL_CreateRGBSurfaceFrom(const_cast<std::uint8_t*>(image.pixels.data()), image.width, image.height, 32,
                                    image.width * 4, red, green, blue, alpha);
}

bool Sdl2Application::setWindowIcon(const krw::RgbaImage& image)
{
    if (!_window)
        return false;
    SDL_Surface* surface = createRgbaSurface(image);
    if (!surface)
        return false;
    // SDL keeps its own copy of the icon.
    SDL_SetWindowIcon(_window, surface);
    SDL_FreeSurface(surface);
    return true;
}

void Sdl2Application::swapBuffers()
{
    if (_window)
        SDL_GL_SwapWindow(_window);
}

bool Sdl2Application::setSwapInterval(int interval)
{
    if (!_glContext)
        return false;
    // Some drivers (Xvfb's among them) cannot change it; the caller decides whether that
    // matters, so nothing is logged here.
    return SDL_GL_SetSwapInterval(interval) == 0;
}

void Sdl2Application::setCursor(Cursor cursor)
{
    if (cursor == Cursor::Hidden)
    {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    if (!_arrowCursor)
        _arrowCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (_arrowCursor)
        SDL_SetCursor(_arrowCursor);
    SDL_ShowCursor(SDL_ENABLE);
}

void Sdl2Application::startTextInput()
{
    SDL_StartTextInput();
}

void Sdl2Application::stopTextInput()
{
    SDL_StopTextInput();
}

bool Sdl2Application::isTextInputActive() const
{
    return SDL_IsTextInputActive() == SDL_TRUE;
}

bool Sdl2Application::setClipboardText(const std::string& utf8Text)
{
    return SDL_SetClipboardText(utf8Text.c_str()) == 0;
}

std::optional<Sdl2Application::DisplayMode> Sdl2Application::desktopDisplayMode(std::string* error) const
{
    const int display = _window ? SDL_GetWindowDisplayIndex(_window) : 0;
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0)
    {
        if (error)
            *error = SDL_GetError();
        return std::nullopt;
    }
    return DisplayMode{mode.w, mode.h, mode.refresh_rate};
}

} // namespace CoreApp
