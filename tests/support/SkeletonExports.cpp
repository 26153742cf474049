/*
 * Finds the folders of sample skeletons and reference poses and lists the exports in them. The
 * Find functions only look, and hand back either a folder or the reason there is none, so a caller
 * may skip on it; the Dir functions put the same search through FolderOrFailure, which fails the
 * running test. The reference folder is worked out from the exports folder, so one setting moves
 * both. Nothing is cached: each call reads the environment and the disk again.
 */
#include "support/SkeletonExports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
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

SharedFolder FindSkeletonExports()
{
    const char* fromEnvironment = std::getenv("KIRROW_SKELETON_EXPORTS");
    // A variable set to nothing counts as unset. Once it has a value there is no fallback: a wrong
    // folder there is reported even if the compiled-in one exists.
    const bool named = fromEnvironment && *fromEnvironment;
    const std::filesystem::path dir = named ? std::filesystem::path(fromEnvironment) : KIRROW_SKELETON_EXPORTS;
    std::error_code error;
    if (!dir.empty() && std::filesystem::is_directory(dir, error))
        return {dir, {}};
    const std::string prefix = "the skeleton tool's exports are missing: ";
    if (named)
        return {{}, prefix + "\"" + dir.string() +
                        "\" is no folder (the environment variable KIRROW_SKELETON_EXPORTS names it)"};
    if (!dir.empty())
        return {{}, prefix + "\"" + dir.string() +
                        "\" is no folder (the CMake cache variable KIRROW_SKELETON_EXPORTS names it; that variable "
                        "or the environment variable of that name points elsewhere)"};
    return {{}, prefix + "no shared/skeleton-exports folder beside the checkout " KIRROW_SHARED_SEARCH_FROM
                         " or above it (the CMake cache variable or the environment variable KIRROW_SKELETON_EXPORTS "
                         "points elsewhere)"};
}

SharedFolder FindSkeletonReference()
{
    const SharedFolder exports = FindSkeletonExports();
    const std::string prefix = "the skeleton reference poses are missing: ";
    if (exports.dir.empty())
        return {{}, prefix + "they lie beside the exports, and " + exports.missing};
    // lexically_normal works on the text alone: /data/skeleton-exports/../skeleton-reference
    // becomes /data/skeleton-reference. Behind a symbolic link the neighbour is therefore sought
    // beside the link, not beside its target.
    const std::filesystem::path dir = (exports.dir / ".." / "skeleton-reference").lexically_normal();
    std::error_code error;
    if (std::filesystem::is_directory(dir, error))
        return {dir, {}};
    return {{}, prefix + "looked in \"" + dir.string() +
                    "\", beside the exports folder (KIRROW_SKELETON_EXPORTS, as a CMake cache or environment "
                    "variable, points at the exports elsewhere)"};
}

bool SharedFoldersRequired()
{
    const char* required = std::getenv("KIRROW_REQUIRE_SHARED");
    // Compares the whole text, so "true" or "01" still leaves a missing folder as a skip.
    return required && std::string_view(required) == "1";
}

namespace {

std::filesystem::path FolderOrFailure(const SharedFolder& folder)
{
    // ADD_FAILURE records the failure but lets the function go on, so callers still have to test
    // for the empty path.
    if (folder.dir.empty())
        ADD_FAILURE() << folder.missing;
    return folder.dir;
}

} // namespace

std::filesystem::path SkeletonExportsDir() { return FolderOrFailure(FindSkeletonExports()); }

std::filesystem::path SkeletonReferenceDir() { return FolderOrFailure(FindSkeletonReference()); }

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
                // The path is derived from the name and not checked on disk. Two .skel files in
                // one folder get a .json each but share one .atlas.
                file.json = std::filesystem::path(skel).replace_extension(".json");
                file.atlas = FirstFile(character, ".atlas");
            }
        }
    if (files.empty())
        ADD_FAILURE() << "no .skel file under " << root.string() << "/<version>/<character>/";
    return files;
}

} // namespace krwtest
