#pragma once
// The loaded-data counter: one process-wide byte count of loaded files, their decoded
// text, textures and decoded audio. Atomic, since the core thread and the loader's worker
// both add to it. Megabytes here are decimal (bytes / 1,000,000).

#include <cstdint>

namespace krw {

// Adds to the counter. (The bound check and the release of unused resources over the
// bound hook in here.)
void releaseUnusedMemoryAutoBound(uint64_t bytes);
// Takes bytes off the counter; it stops at 0, never wraps.
void SubtractStreamMemory(uint64_t bytes);
// The counter in whole megabytes.
uint64_t GetStreamMemoryMB();
// The counter in bytes.
uint64_t GetStreamMemoryBytes();

} // namespace krw
