/*
 * Copies a file into a string through its stream buffer.
 */
#include "support/FileBytes.h"

#include <fstream>
#include <sstream>

namespace krwtest {

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    // An empty file yields an empty string, not nullopt.
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace krwtest
