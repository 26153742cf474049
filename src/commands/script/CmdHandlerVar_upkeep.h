#pragma once
// The pieces of the variable-upkeep commands that are more than their handler: the save
// folder walk of clearVars and the line that forRun makes of its template.

#include <cstdint>
#include <string>

namespace krw {

// The most lines one forRun may queue.
inline constexpr int64_t kMaxForRunRepetitions = 100000;

// Removes every file below SaveData/ of the write directory through the stream loader;
// folders stay, and symbolic links and folders on another file system are passed over
// (neither followed nor removed). False, with "could not remove: '{}'", at the first file
// that cannot be removed; true when SaveData/ is missing.
bool remove_all_in_save_folder();

// The template with the counter as its one argument ("{}", "{0}"); a template that does
// not format for it logs "could not format: '{}'" and is the line as written.
std::wstring formatForRunLine(const std::wstring& pattern, int64_t counter);

} // namespace krw
