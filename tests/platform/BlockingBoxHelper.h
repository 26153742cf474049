#pragma once
// A box nobody clicks, for the platform tests. Where there is a Wayland display, SDL shows
// a box by running the program zenity and waits until it ends; while this object lives,
// WAYLAND_DISPLAY names a display and PATH finds a stand-in of that name first, which
// records its process id and then blocks until it is ended. DISPLAY stays unset (the
// tests run without it), so SDL finds no other way to show a box.

#include "support/GameFolder.h"
#include "support/TempDir.h"

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace krwtest {

class BlockingBoxHelper
{
public:
    BlockingBoxHelper();

    // The stand-ins started so far, in order.
    std::vector<pid_t> Started() const;
    // Waits (at most 20 s) until that many stand-ins have started.
    bool WaitForStarted(std::size_t count) const;
    // The process exists (a process that ended and was waited for does not).
    static bool IsRunning(pid_t process);

private:
    TempDir _folder;
    ScopedEnv _path;
    ScopedEnv _display;
};

} // namespace krwtest
