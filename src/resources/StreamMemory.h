#pragma once
// The loaded-data counter: one process-wide byte count of loaded files, their decoded
// text, textures and decoded audio. Atomic, since the core thread and the loader's worker
// both add to it. Megabytes here are decimal (bytes / 1,000,000).
//
// The game sets a bound (the system variable releaseUnusedMemoryAutoBound, 0 for none),
// which the engine core makes reachable here at start-up (SetStreamMemoryBoundStore).
// An addition that takes the counter over it releases every cached resource nothing uses
// any more and reports the outcome. Releases run on the core thread only: an addition on
// the loader's worker reports, and the next tick of the core that removes dead objects
// releases (IsStreamMemoryOverBound).
//
// sysMemoryManagementType (CoreVars): 1 releases nothing at all; 2 and above release on
// request and over the bound; any other value releases on request only.

#include <cstdint>
#include <optional>

namespace krw {

// Where the bound is kept: the system variables of the running game, which only the core
// thread reads or writes. The engine core installs the store at start-up; without one there
// are no system variables (no bound, writes only publish).
struct StreamMemoryBoundStore
{
    // The bound in bytes; nothing while there are no system variables.
    using Read = std::optional<uint64_t> (*)();
    // Keeps the bound; does nothing while there are no system variables.
    using Write = void (*)(uint64_t bytes);
    Read read = nullptr;
    Write write = nullptr;
};
void SetStreamMemoryBoundStore(StreamMemoryBoundStore store);

// Adds to the counter, then checks the bound (see above).
void releaseUnusedMemoryAutoBound(uint64_t bytes);
// Takes bytes off the counter; it stops at 0, never wraps.
void SubtractStreamMemory(uint64_t bytes);
// The counter in whole megabytes.
uint64_t GetStreamMemoryMB();
// The counter in bytes.
uint64_t GetStreamMemoryBytes();

// Releases what nothing uses any more in every registered cache, in the registry's order
// (resources/ResourceCache.h), and then the unused loaded files (persistent ones too when
// all is set), then recounts. Does nothing off the core thread or with
// sysMemoryManagementType 1.
void Release_UnusedResources(bool all);
// The counter becomes what the caches hold: the registered caches' bytes plus cached files.
void RecalculateStreamMemory();
// True in gameplay mode with system variables, sysMemoryManagementType 2 or more, a bound
// set and the counter above it. Core thread.
bool IsStreamMemoryOverBound();

// Sets the bound (bytes) as the system variables' value for the current line and
// publishes it to other threads. Core thread; every writer of the bound goes through
// this (or PublishStreamMemoryBound after replacing the system variables).
void SetStreamMemoryBound(uint64_t bytes);
// Publishes the current system variables' bound (0 without system variables) to other
// threads, which never read the system variables themselves. Core thread.
void PublishStreamMemoryBound();
// The bound in bytes: the system variables' value on the core thread, the published copy
// elsewhere.
uint64_t GetStreamMemoryBound();

} // namespace krw
