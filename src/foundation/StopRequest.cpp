#include "foundation/StopRequest.h"

#include <atomic>
#include <mutex>

namespace krw {

namespace {

std::atomic<bool> s_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets the flag");
std::atomic<bool> s_givenUpForStop{false};
std::atomic<ClosingWrites> s_closingWrites{ClosingWrites::NotWritten};

// Held by the core thread while it may change engine state; taken for good by the watchdog.
std::timed_mutex s_engineState;
int s_engineStateHolds = 0;
// The thread that holds the state (between scopes), and whether it holds it right now.
thread_local bool t_engineStateHolder = false;
thread_local bool t_engineStateHeld = false;
// Open CloseWorkScopes of this thread.
thread_local int t_closeWork = 0;

} // namespace

void RequestStop() noexcept { s_stopRequested.store(true, std::memory_order_relaxed); }

bool StopRequested() noexcept { return s_stopRequested.load(std::memory_order_relaxed) && t_closeWork == 0; }

void ClearStopRequest() noexcept
{
    s_stopRequested.store(false, std::memory_order_relaxed);
    s_givenUpForStop.store(false, std::memory_order_relaxed);
    s_closingWrites.store(ClosingWrites::NotWritten);
}

void NoteGivenUpForStop() noexcept { s_givenUpForStop.store(true, std::memory_order_relaxed); }

bool GivenUpForStop() noexcept { return s_givenUpForStop.load(std::memory_order_relaxed); }

void NoteClosingWrites(bool written) noexcept
{
    s_closingWrites.store(written ? ClosingWrites::Written : ClosingWrites::Failed);
}

ClosingWrites ClosingWritesDone() noexcept { return s_closingWrites.load(); }

void HoldEngineState()
{
    if (s_engineStateHolds++ > 0)
        return;
    s_engineState.lock();
    t_engineStateHolder = true;
    t_engineStateHeld = true;
}

void ReleaseEngineState()
{
    if (s_engineStateHolds == 0 || --s_engineStateHolds > 0)
        return;
    if (t_engineStateHeld)
        s_engineState.unlock();
    t_engineStateHolder = false;
    t_engineStateHeld = false;
}

bool TakeEngineStateBefore(std::chrono::steady_clock::time_point deadline)
{
    return s_engineState.try_lock_until(deadline);
}

LongWorkScope::LongWorkScope()
{
    if (!t_engineStateHolder || !t_engineStateHeld)
        return;
    s_engineState.unlock();
    t_engineStateHeld = false;
    _released = true;
}

LongWorkScope::~LongWorkScope()
{
    if (!_released)
        return;
    // Waits for good when the watchdog took the state: it ends the process.
    s_engineState.lock();
    t_engineStateHeld = true;
}

CloseWorkScope::CloseWorkScope() { ++t_closeWork; }

CloseWorkScope::~CloseWorkScope() { --t_closeWork; }

EngineWorkScope::EngineWorkScope()
{
    if (!t_engineStateHolder || t_engineStateHeld)
        return;
    s_engineState.lock();
    t_engineStateHeld = true;
    _taken = true;
}

EngineWorkScope::~EngineWorkScope()
{
    if (!_taken)
        return;
    s_engineState.unlock();
    t_engineStateHeld = false;
}

} // namespace krw
