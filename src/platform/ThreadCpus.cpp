// The CPUs a library may put a thread of this process on: only those the process was
// given (its main thread's set, as taskset or a parent left it).
//
// Mesa's software GL driver moves threads off that set. On AMD Zen processors the thread
// that starts it (the core thread, while the window is made) is pinned to every CPU of the
// machine in turn, to learn which of them share a cache; its shader-cache worker is put
// on all of them. A CPU outside the set carries the load of other sessions and hardly any
// of this one, and the scheduler shares it between sessions: on a busy machine the core
// thread then waited there for seconds at each CPU, and a start stood still for minutes.
//
// The program (this file is linked into it alone) defines pthread_setaffinity_np itself and
// exports it (src/CMakeLists.txt), so that the calls of the libraries it loads come here
// first. A request keeps the CPUs of the set it names and goes on to the C library's
// function; one that names none of them fails with EINVAL, as a request for a CPU that is
// offline does (Mesa then passes that CPU by).

#include <pthread.h>
#include <sched.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using SetAffinity = int (*)(pthread_t, size_t, const cpu_set_t*);

// The main thread's set, read before main: every later change of a thread's set comes
// through here.
const cpu_set_t& ProcessCpus()
{
    static const cpu_set_t s_cpus = [] {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        if (sched_getaffinity(getpid(), sizeof cpus, &cpus) != 0)
            std::memset(&cpus, 0xff, sizeof cpus);
        return cpus;
    }();
    return s_cpus;
}

// The C library's function.
SetAffinity Next()
{
    static const auto s_next = reinterpret_cast<SetAffinity>(dlsym(RTLD_NEXT, "pthread_setaffinity_np"));
    return s_next;
}

// Both are found before main, while the program has one thread: the driver makes its first
// call while it holds locks of its own, and a look-up then (dlsym takes the loader's lock)
// could wait on a thread that is loading a library.
[[maybe_unused]] const bool g_found = (ProcessCpus(), Next(), true);

} // namespace

extern "C" int pthread_setaffinity_np(pthread_t thread, size_t size, const cpu_set_t* wanted) noexcept
{
    const SetAffinity next = Next();
    if (!next)
        return ENOSYS;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    std::memcpy(&kept, wanted, std::min(size, sizeof kept));
    CPU_AND(&kept, &kept, &ProcessCpus());
    if (CPU_COUNT(&kept) == 0)
        return EINVAL;
    return next(thread, sizeof kept, &kept);
}
