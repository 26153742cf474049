#pragma once
// The skeleton tool's own example exports (JSON and binary, two format versions, with
// their atlases and page pictures) and, beside them, what the format's own runtime poses
// from them (skeleton-reference/). Both are kept outside the project, in a "shared" folder
// beside the checkout or above it, which CMake looks for; the CMake cache variable
// KIRROW_SKELETON_EXPORTS names the exports folder instead, and an environment variable of
// that name overrides both when the tests run. The reference folder is always the
// exports folder's sibling.
//
// A test that needs a folder starts with its macro: without the folder the test is
// skipped with the reason (the folder looked for and the variable that points elsewhere),
// or fails with it when KIRROW_REQUIRE_SHARED=1 (as CI sets it).
//
//   TEST(Skeleton, Something)
//   {
//       KRW_NEEDS_SKELETON_EXPORTS();
//       for (const krwtest::SkeletonExport& file : krwtest::SkeletonExportFiles())
//           SCOPED_TRACE(file.Label());
//   }

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace krwtest {

// One skeleton export: a .skel file with the .json twin and the .atlas of its folder.
struct SkeletonExport
{
    // "4.2", "4.1".
    std::string version;
    // The folder's name ("spineboy") and the file's stem ("spineboy-pro").
    std::string character;
    std::string name;
    std::filesystem::path skel;
    std::filesystem::path json;
    std::filesystem::path atlas;

    // "4.2/spineboy-pro", for test output.
    std::string Label() const { return version + "/" + name; }
};

// A shared folder: where it is, or (dir empty) why it is not there.
struct SharedFolder
{
    std::filesystem::path dir;
    std::string missing;
};

// The exports folder (<version>/<character>/ folders).
SharedFolder FindSkeletonExports();
// The reference poses, skeleton-reference/ beside the exports folder.
SharedFolder FindSkeletonReference();
// Whether a missing shared folder fails the test instead of skipping it: the environment
// variable KIRROW_REQUIRE_SHARED is 1.
bool SharedFoldersRequired();

// The exports folder; empty (and the running test failed) when it is missing.
std::filesystem::path SkeletonExportsDir();
// The reference folder; empty (and the running test failed) when it is missing.
std::filesystem::path SkeletonReferenceDir();

// Every .skel under <version>/<character>/ of the folder, sorted, each with the .json of
// the same stem and the folder's first .atlas; empty (and the test failed) when the folder
// is missing or holds none.
std::vector<SkeletonExport> SkeletonExportFiles();

} // namespace krwtest

// Skips the running test (fails it when shared folders are required) when the folder is
// missing; for a test body or a fixture's SetUp.
#define KRW_NEEDS_SHARED_FOLDER(folder)                                                                                \
    if (const ::krwtest::SharedFolder krwSharedFolder = (folder); krwSharedFolder.dir.empty())                          \
    {                                                                                                                  \
        if (::krwtest::SharedFoldersRequired())                                                                        \
            FAIL() << krwSharedFolder.missing << " (KIRROW_REQUIRE_SHARED=1)";                                         \
        else                                                                                                           \
            GTEST_SKIP() << krwSharedFolder.missing;                                                                   \
    }
#define KRW_NEEDS_SKELETON_EXPORTS() KRW_NEEDS_SHARED_FOLDER(::krwtest::FindSkeletonExports())
#define KRW_NEEDS_SKELETON_REFERENCE() KRW_NEEDS_SHARED_FOLDER(::krwtest::FindSkeletonReference())
