#pragma once
// What the engine's close writes, for a process that ends without the close: the exit
// watchdog calls it, holding the engine's state (krw::TakeEngineStateBefore), before it
// ends a process whose core thread did not get back to the loop after SIGINT, SIGTERM or
// SIGHUP.

namespace krw {

// The read lines into the global save, the system variables into settings.xml and the
// global save, then the log is closed. Before a complete start only the log is closed;
// nothing after a close. False when nothing was written or a write failed.
bool WriteBeforeForcedEnd();

} // namespace krw
