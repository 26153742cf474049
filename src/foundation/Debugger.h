#pragma once
// The debugger hooks: presence, break and debugger output.

#include <chrono>
#include <cstddef>
#include <string_view>

namespace krw {

// True while a debugger is attached (a tracer in /proc/self/status).
bool IsDebuggerAttached();
// Stops in an attached debugger; does nothing without one.
void DebugBreakIfAttached();
// Stops in an attached debugger when the condition is false.
void DebugBreakIfFalse(bool condition);
// The debugger output: every log line goes here (stderr on this platform). It is a copy
// for whoever reads stderr, and never waits for that reader: the text waits in a bounded
// buffer (4 MB) that a thread of its own writes to stderr, as slowly as stderr takes it.
// Lines that find the buffer full are left out, and the next line that goes in follows a
// note of how many. Any thread may call it, not a signal handler (see WriteWithoutWaiting).
void DebuggerOutput(std::string_view text);
// Waits until the text handed to DebuggerOutput before the call is written to stderr: true
// once it is; false when stderr took nothing for `still`, or `bound` passed. At the
// process's exit the buffer gets the same chance (a short one) by itself; a process that
// ends with _exit calls this first.
bool FlushDebuggerOutput(std::chrono::milliseconds still, std::chrono::milliseconds bound);
// Writes as much of the text as the descriptor takes without waiting, and answers how much
// that was. A pipe or socket nobody reads fills, and a plain write into it then waits for
// as long as nobody reads: such a descriptor gets only what fits now (a pipe, in pieces
// that its free room takes whole; a socket, with a send that does not wait). A regular
// file or block device is written whole. Safe in a signal handler; the descriptor's own
// flags are left alone (other processes may hold it too).
std::size_t WriteWithoutWaiting(int fd, std::string_view text);
// Whether a write of at most PIPE_BUF bytes goes into the descriptor now without waiting
// (always for a regular file), for a writer that is not WriteWithoutWaiting. Safe in a
// signal handler.
bool TakesPieceWithoutWaiting(int fd);

} // namespace krw
