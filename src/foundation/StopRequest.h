#pragma once
// The process was asked to end (SIGINT, SIGTERM, SIGHUP), and the hold the core thread has
// on the engine's state while it runs.
//
// Long work on the core thread (a Lua call, a regular-expression match, a big load) asks
// StopRequested() between steps and gives up early when it answers true: the main loop
// then closes the engine as it always does. Work that does not get back in time is ended by
// the application's watchdog, which may write the settings and the global save only while
// it holds the engine's state: the core thread holds it from the application's start to
// its end and lets go of it only inside a LongWorkScope, work that changes no engine state
// (and takes it back at the scope's end, waiting when the watchdog has it: the process is
// then ending). On other threads, and in a process without an application, the scopes do
// nothing.

#include <chrono>

namespace krw {

// Sets the flag; safe in a signal handler.
void RequestStop() noexcept;
// One atomic load: cheap enough for every few thousand steps of a loop. False inside a
// CloseWorkScope of the calling thread.
bool StopRequested() noexcept;
// A new application starts without the request of an earlier one (tests run several).
void ClearStopRequest() noexcept;
// Work that gave up because of the request (a long read stopped between its pieces) says so;
// what fails for want of it then is no fault of the game. Cleared with the request.
void NoteGivenUpForStop() noexcept;
bool GivenUpForStop() noexcept;

// What became of the settings and the global save at the close (or at the forced end that
// stands in for it): the exit watchdog says so in its last line, also when the close wrote
// them and then stalled. Cleared with the request.
enum class ClosingWrites
{
    NotWritten,
    Written,
    Failed,
};
void NoteClosingWrites(bool written) noexcept;
ClosingWrites ClosingWritesDone() noexcept;

// The calling thread takes the engine's state (counted: the application calls it once per
// instance) and from then on is the thread whose LongWorkScopes let go of it.
void HoldEngineState();
void ReleaseEngineState();
// Another thread (the watchdog) takes the state when the holder lets go of it before the
// deadline; false when it did not. It is never given back: the process ends next.
bool TakeEngineStateBefore(std::chrono::steady_clock::time_point deadline);

// Work that changes no engine state: the holder lets go of the state for its length.
class LongWorkScope
{
public:
    LongWorkScope();
    ~LongWorkScope();
    LongWorkScope(const LongWorkScope&) = delete;
    LongWorkScope& operator=(const LongWorkScope&) = delete;

private:
    bool _released = false;
};

// The close's own work (reading and writing the settings and the global save): on the
// calling thread StopRequested answers false for its length, so the close that a signal
// started reads a large settings file whole instead of giving up on it and losing what it
// was to write. A close that hangs is still ended by the watchdog.
class CloseWorkScope
{
public:
    CloseWorkScope();
    ~CloseWorkScope();
    CloseWorkScope(const CloseWorkScope&) = delete;
    CloseWorkScope& operator=(const CloseWorkScope&) = delete;
};

// Engine work called from inside long work (a Lua bridge function): the holder takes the
// state back for its length. Nothing when the state is held already.
class EngineWorkScope
{
public:
    EngineWorkScope();
    ~EngineWorkScope();
    EngineWorkScope(const EngineWorkScope&) = delete;
    EngineWorkScope& operator=(const EngineWorkScope&) = delete;

private:
    bool _taken = false;
};

} // namespace krw
