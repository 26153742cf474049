#pragma once
// The skeleton tool's own example exports (JSON and binary, two format versions, with
// their atlases and page pictures), kept outside the project. The folder is the one CMake
// found (KIRROW_SKELETON_EXPORTS); an environment variable of that name overrides it when
// the tests run. Without the folder the calling test fails, saying where it looked.
//
//   for (const krwtest::SkeletonExport& file : krwtest::SkeletonExportFiles())
//       SCOPED_TRACE(file.Label());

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

// The exports folder; empty (and the running test failed) when it is missing.
std::filesystem::path SkeletonExportsDir();

// Every .skel under <version>/<character>/ of the folder, sorted, each with the .json of
// the same stem and the folder's first .atlas; empty (and the test failed) when the folder
// is missing or holds none.
std::vector<SkeletonExport> SkeletonExportFiles();

} // namespace krwtest
