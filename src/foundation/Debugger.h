#pragma once
// The debugger hooks: presence, break and debugger output.

#include <string_view>

namespace krw {

// True while a debugger is attached (a tracer in /proc/self/status).
bool IsDebuggerAttached();
// Stops in an attached debugger; does nothing without one.
void DebugBreakIfAttached();
// Stops in an attached debugger when the condition is false.
void DebugBreakIfFalse(bool condition);
// The debugger output: every log line goes here (stderr on this platform).
void DebuggerOutput(std::string_view text);

} // namespace krw
