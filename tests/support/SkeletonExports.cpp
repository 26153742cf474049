#include "support/SkeletonExports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace krwtest {

namespace {

std::filesystem::path FirstFile(const std::filesystem::path& dir, const std::string& extension)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        if (entry.is_regular_file(error) && entry.path().extension() == extension)
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found.empty() ? std::filesystem::path() : found.front();
}

std::vector<std::filesystem::path> SortedDirs(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        if (entry.is_directory(error))
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

std::filesystem::path SkeletonExportsDir()
{
    const char* fromEnvironment = std::getenv("KIRROW_SKELETON_EXPORTS");
    const std::filesystem::path fromBuild = KIRROW_SKELETON_EXPORTS;
    const std::filesystem::path dir = fromEnvironment && *fromEnvironment ? fromEnvironment : fromBuild;
    std::error_code error;
    if (!dir.empty() && std::filesystem::is_directory(dir, error))
        return dir;
    ADD_FAILURE() << "the skeleton tool's exports are missing: looked in \"" << dir.string()
                  << "\" (the environment variable KIRROW_SKELETON_EXPORTS, else the CMake cache variable of that "
                     "name, which defaults to ../shared/skeleton-exports beside the source tree or "
                     "/work/shared/skeleton-exports)";
    return {};
}

std::vector<SkeletonExport> SkeletonExportFiles()
{
    std::vector<SkeletonExport> files;
    const std::filesystem::path root = SkeletonExportsDir();
    if (root.empty())
        return files;
    for (const std::filesystem::path& version : SortedDirs(root))
        for (const std::filesystem::path& character : SortedDirs(version))
        {
            std::vector<std::filesystem::path> skels;
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(character, error))
                if (entry.is_regular_file(error) && entry.path().extension() == ".skel")
                    skels.push_back(entry.path());
            std::sort(skels.begin(), skels.end());
            for (const std::filesystem::path& skel : skels)
            {
                SkeletonExport& file = files.emplace_back();
                file.version = version.filename().string();
                file.character = character.filename().string();
                file.name = skel.stem().string();
                file.skel = skel;
                file.json = std::filesystem::path(skel).replace_extension(".json");
                file.atlas = FirstFile(character, ".atlas");
            }
        }
    if (files.empty())
        ADD_FAILURE() << "no .skel file under " << root.string() << "/<version>/<character>/";
    return files;
}

} // namespace krwtest
