#pragma once
// The memory the running process holds, as the system counts it: for the start-up phases in
// the debug output, where it shows which phase makes the peak.

#include <optional>

namespace krw {

// The resident set (pages in memory, the program's own and the libraries' it maps), in
// MiB; none where the system does not tell (no /proc).
std::optional<double> ResidentMemoryMiB();

} // namespace krw
