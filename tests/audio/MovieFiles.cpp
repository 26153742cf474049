/*
 * Reads test movies from the folder the build sets, turning an unreadable file into a test failure
 * and an empty string.
 */
#include "audio/MovieFiles.h"

#include "support/FileBytes.h"

#include <gtest/gtest.h>

namespace movietest {

std::filesystem::path MovieFolder() { return KIRROW_MOVIE_FIXTURE_DIR; }

std::string Movie(const std::string& name)
{
    const std::optional<std::string> bytes = krwtest::ReadFileBytes(MovieFolder() / name);
    EXPECT_TRUE(bytes.has_value()) << "no test movie " << (MovieFolder() / name);
    return bytes.value_or(std::string());
}

} // namespace movietest
