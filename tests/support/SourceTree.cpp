/*
 * Walks up from the running executable to the nearest folder holding CMakeCache.txt, then takes
 * the source folder from an entry in that cache. Both paths are worked out once per process, and
 * the source lookup goes through the stored build path.
 */
#include "support/SourceTree.h"

#include "support/FileBytes.h"

#include <fstream>
#include <system_error>

namespace krwtest {

namespace {

// The value of CMAKE_HOME_DIRECTORY in a CMakeCache.txt.
std::filesystem::path SourceFromCache(const std::filesystem::path& cache)
{
    std::ifstream in(cache);
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    std::string line;
    // A cache that cannot be opened yields no lines, so it ends in the same empty path as one
    // without the key.
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::filesystem::path(line.substr(key.size()));
    return {};
}

std::filesystem::path FindBuildTree()
{
    std::error_code error;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    for (dir = dir.parent_path(); !dir.empty(); dir = dir.parent_path())
    {
        if (std::filesystem::exists(dir / "CMakeCache.txt", error))
            return dir;
        // For /b/tests/unit the folders tried are /b/tests, /b and /. The root is its own parent,
        // so without this break the loop would never end.
        if (dir == dir.root_path())
            break;
    }
    return {};
}

std::filesystem::path FindSourceTree()
{
    const std::filesystem::path build = BuildTreePath();
    return build.empty() ? build : SourceFromCache(build / "CMakeCache.txt");
}

} // namespace

std::filesystem::path BuildTreePath()
{
    static const std::filesystem::path s_path = FindBuildTree();
    return s_path;
}

std::filesystem::path SourceTreePath()
{
    static const std::filesystem::path s_path = FindSourceTree();
    return s_path;
}

std::optional<std::string> ReadSourceFile(std::string_view relative)
{
    const std::filesystem::path root = SourceTreePath();
    if (root.empty())
        return std::nullopt;
    return ReadFileBytes(root / std::filesystem::path(relative));
}

} // namespace krwtest
