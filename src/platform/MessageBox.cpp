#include "platform/MessageBox.h"

#include "foundation/Debugger.h"

#include <SDL.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace krw {

namespace {

std::atomic<bool> g_closed{false};

// How soon an open box notices that the boxes were closed.
constexpr auto kWatchPeriod = std::chrono::milliseconds(10);

bool HasDisplay()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// SDL shows a box only on the window system of its parent. A window of a driver that has
// none (offscreen) would keep the box from appearing at all: such a box stands alone.
SDL_Window* BoxParent(SDL_Window* window)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!window || !driver)
        return nullptr;
    const std::string_view name(driver);
    return name == "x11" || name == "wayland" ? window : nullptr;
}

// The processes the given thread of this process started and that are still there.
std::vector<pid_t> ChildrenOfThread(pid_t thread)
{
    std::vector<pid_t> children;
    std::ifstream file(fmt::format("/proc/self/task/{}/children", thread));
    pid_t pid = 0;
    while (file >> pid)
        children.push_back(pid);
    return children;
}

// SDL shows a box in a helper process that it starts from the calling thread (a copy of
// this process for X11, zenity for Wayland) and then waits for that process; nothing but
// the end of the helper ends the wait. While one box is up, this watch ends the helpers
// once the boxes are closed: every process the box's thread started after the box opened
// (the thread is inside the box, so it starts nothing else), also those SDL starts when it
// tries a further back-end after a helper ended.
class HelperProcessWatch
{
public:
    HelperProcessWatch()
        : _boxThread(gettid()), _childrenBefore(ChildrenOfThread(_boxThread)), _watcher([this] { Run(); })
    {
    }

    ~HelperProcessWatch()
    {
        {
            std::lock_guard lock(_mutex);
            _boxDone = true;
        }
        _wake.notify_one();
        _watcher.join();
    }

    HelperProcessWatch(const HelperProcessWatch&) = delete;
    HelperProcessWatch& operator=(const HelperProcessWatch&) = delete;

private:
    void Run()
    {
        // The flag comes from a signal handler, which cannot notify: it is looked at
        // every period.
        std::unique_lock lock(_mutex);
        while (!_boxDone)
        {
            if (g_closed.load())
                EndHelpers();
            _wake.wait_for(lock, kWatchPeriod);
        }
    }

    void EndHelpers()
    {
        for (pid_t child : ChildrenOfThread(_boxThread))
        {
            if (std::find(_childrenBefore.begin(), _childrenBefore.end(), child) != _childrenBefore.end())
                continue;
            // The descriptor holds on to this very process; it is still the thread's child
            // after the descriptor was opened, so the number was not handed on to another
            // process meanwhile (SDL reaps its helper when it ends).
            // Through syscall: Debian 12's C library declares its wrappers without C linkage.
            const int process = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
            if (process < 0)
                continue;
            const std::vector<pid_t> now = ChildrenOfThread(_boxThread);
            // SIGKILL: a helper that is a copy of this process has this process's handlers
            // for the polite signals.
            if (std::find(now.begin(), now.end(), child) != now.end())
                ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0);
            ::close(process);
        }
    }

    const pid_t _boxThread;
    const std::vector<pid_t> _childrenBefore;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _boxDone = false;
    // Last: it starts running once everything it reads is in place.
    std::thread _watcher;
};

} // namespace

void ShowMessageBox(const std::string& title, const std::string& text, SDL_Window* parent, const std::string& note)
{
    // Through the debugger output, which never waits for stderr's reader: into a pipe that
    // nobody read, the core thread waited here for good at the first box after the pipe filled.
    std::string copy = title + "\n" + text + "\n";
    if (!note.empty())
        copy += note + "\n";
    krw::DebuggerOutput(copy);
    // Without a display SDL would still try its back-ends (X11, a helper program for
    // Wayland) before giving up; headless runs skip that. An ending program shows nothing.
    if (!HasDisplay() || g_closed.load())
        return;
    HelperProcessWatch watch;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), BoxParent(parent));
}

void CloseMessageBoxes()
{
    g_closed.store(true);
}

} // namespace krw
