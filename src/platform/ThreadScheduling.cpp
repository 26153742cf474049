// How the libraries the program loads may schedule its threads: only on the CPUs the
// process was given (its main thread's set, as taskset or a parent left it), and never at a
// lower priority than the process's own.
//
// Mesa's software GL driver did both, and the core thread then waited on a thread that
// hardly ran. On AMD Zen processors the thread that starts the driver (the core thread,
// while the window is made) is pinned to every CPU of the machine in turn, to learn which of
// them share a cache; a CPU outside the set carries the load of other sessions and hardly
// any of this one, and on a busy machine the core thread waited there for seconds at each
// CPU: starts stood still for minutes. Its shader-cache worker is put on all CPUs and at the
// lowest priority (nice 19), and the core thread waits for it while the window is made: on
// cores kept busy by other programs that worker got a few thousandths of a core, and the
// start stood still again.
//
// The program (this file is linked into it alone) defines pthread_setaffinity_np and
// setpriority itself and exports them (src/CMakeLists.txt), so that the calls of the
// libraries it loads come here first. A CPU set keeps the CPUs of the process's set that it
// names and goes on to the C library's function; one that names none of them fails with
// EINVAL, as a set of offline CPUs does (Mesa then passes that CPU by). A priority asked for
// a thread of this process is kept at the process's own when it is lower.

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

using SetAffinity = int (*)(pthread_t, size_t, const cpu_set_t*);
using SetPriority = int (*)(__priority_which_t, id_t, int);

// What the process was given, read before main: every later change of a thread's set or
// priority comes through here.
struct Given
{
    cpu_set_t cpus;
    int nice;
};

const Given& ProcessGiven()
{
    static const Given s_given = [] {
        Given given{};
        CPU_ZERO(&given.cpus);
        if (sched_getaffinity(getpid(), sizeof given.cpus, &given.cpus) != 0)
            std::memset(&given.cpus, 0xff, sizeof given.cpus);
        errno = 0;
        given.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
        if (errno != 0)
            given.nice = 0;
        return given;
    }();
    return s_given;
}

// The C library's functions.
template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
SetAffinity NextSetAffinity()
{
    static const SetAffinity s_next = Next<SetAffinity>("pthread_setaffinity_np");
    return s_next;
}
SetPriority NextSetPriority()
{
    static const SetPriority s_next = Next<SetPriority>("setpriority");
    return s_next;
}

// All found before main, while the program has one thread: the driver makes its first calls
// while it holds locks of its own, and a look-up then (dlsym takes the loader's lock) could
// wait on a thread that is loading a library.
[[maybe_unused]] const bool g_found = (ProcessGiven(), NextSetAffinity(), NextSetPriority(), true);

// Whether the id names this process or one of its threads (0: the caller).
bool IsOwnThread(id_t who)
{
    return who == 0 || access(("/proc/self/task/" + std::to_string(who)).c_str(), F_OK) == 0;
}

} // namespace

extern "C" int pthread_setaffinity_np(pthread_t thread, size_t size, const cpu_set_t* wanted) noexcept
{
    const SetAffinity next = NextSetAffinity();
    if (!next)
        return ENOSYS;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    std::memcpy(&kept, wanted, std::min(size, sizeof kept));
    CPU_AND(&kept, &kept, &ProcessGiven().cpus);
    if (CPU_COUNT(&kept) == 0)
        return EINVAL;
    return next(thread, sizeof kept, &kept);
}

extern "C" int setpriority(__priority_which_t which, id_t who, int priority) noexcept
{
    const SetPriority next = NextSetPriority();
    if (!next)
    {
        errno = ENOSYS;
        return -1;
    }
    if (which == PRIO_PROCESS && IsOwnThread(who))
        priority = std::min(priority, ProcessGiven().nice);
    return next(which, who, priority);
}
