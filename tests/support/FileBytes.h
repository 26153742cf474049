#pragma once
// A whole file's bytes, read in binary.

#include <filesystem>
#include <optional>
#include <string>

namespace krwtest {

// None when the file cannot be opened.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

} // namespace krwtest
