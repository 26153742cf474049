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
// for whoever reads stderr and never waits for that reader: what stderr does not take at
// once is dropped (see WriteWithoutWaiting). Writers of this output take turns.
void DebuggerOutput(std::string_view text);
// The same for a thread that must not wait for the other writers either (the exit
// watchdog): false, and nothing written, when no turn came within the time given.
bool DebuggerOutputWithin(std::string_view text, std::chrono::milliseconds turn);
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
