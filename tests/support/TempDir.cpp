/*
 * Makes a uniquely named folder under the system's temporary directory, resolves the names given
 * to it against that folder, and deletes the folder on destruction.
 */
#include "support/TempDir.h"

#include "support/FileBytes.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace krwtest {

TempDir::TempDir()
{
    static std::atomic<int> s_counter{0};
    auto base = std::filesystem::temp_directory_path();
    for (;;)
    {
        _path = base / ("kirrow-test-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++));
        // False means the folder already existed, perhaps left by an earlier process with the same
        // id, so the loop tries the next number.
        if (std::filesystem::create_directories(_path))
            break;
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(_path, ec);
}

std::filesystem::path TempDir::WriteFile(std::string_view relative, std::string_view bytes) const
{
    auto full = _path / std::filesystem::path(std::string(relative));
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
}

std::string TempDir::ReadFile(std::string_view relative) const
{
    return ReadFileBytes(_path / std::filesystem::path(std::string(relative))).value_or("");
}

} // namespace krwtest
