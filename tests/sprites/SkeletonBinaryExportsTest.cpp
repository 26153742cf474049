// The binary reader on the skeleton tool's own exports: every .skel of both format versions
// loads, and reads (with its atlas) into the same data as its JSON twin, the file the tool
// wrote beside it from the same project.

#include "sprites/skeleton/Atlas.h"
#include "sprites/skeleton/SkeletonBinary.h"
#include "sprites/skeleton/SkeletonData.h"
#include "sprites/skeleton/SkeletonJson.h"
#include "support/FileBytes.h"
#include "support/SkeletonDataDiff.h"
#include "support/SkeletonExports.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>

using namespace krw::skeleton;

namespace {

// Reads each exported skeleton twice, once from its binary and once from its JSON, both against
// one atlas, and has a comparison list where the two results differ; skeleton data that fails to
// read is reported and the loop goes on. The second test points the folder lookup at a path that
// does not exist, so it saves the two environment variables it changes and puts them back at its
// end.
TEST(SkeletonBinaryExportsTest, EveryExportReadsIntoTheDataOfItsJsonTwin)
{
    KRW_NEEDS_SKELETON_EXPORTS();
    const std::vector<krwtest::SkeletonExport> files = krwtest::SkeletonExportFiles();
    for (const krwtest::SkeletonExport& file : files)
    {
        SCOPED_TRACE(file.Label());
        const std::optional<std::string> atlasText = krwtest::ReadFileBytes(file.atlas);
        const std::optional<std::string> skel = krwtest::ReadFileBytes(file.skel);
        const std::optional<std::string> json = krwtest::ReadFileBytes(file.json);
        ASSERT_TRUE(atlasText && skel && json) << "an export is missing its .atlas or .json";
        std::string atlasError;
        const std::unique_ptr<Atlas> atlas =
            Atlas::Read(atlasText->data(), int32_t(atlasText->size()), "", nullptr, atlasError);
        ASSERT_TRUE(atlas) << atlasError;

        // Both readers are given a bare pointer, so the atlas must outlive them.
        SkeletonBinary binaryReader(atlas.get());
        const std::shared_ptr<SkeletonData> fromBinary = binaryReader.ReadSkeletonData(
            std::span(reinterpret_cast<const uint8_t*>(skel->data()), skel->size()));
        EXPECT_TRUE(fromBinary) << binaryReader.GetError();
        SkeletonJson jsonReader(atlas.get());
        const std::shared_ptr<SkeletonData> fromJson = jsonReader.ReadSkeletonData(*json);
        EXPECT_TRUE(fromJson) << "the JSON twin: " << jsonReader.GetError();
        // The failure is already recorded; the comparison below dereferences both pointers, so go
        // on to the next export.
        if (!fromBinary || !fromJson)
            continue;
        EXPECT_EQ(fromBinary->version.substr(0, 3), file.version);
        // Two empty results would compare as equal, so the data must hold something.
        EXPECT_FALSE(fromBinary->animations.empty());
        const std::vector<std::string> differences = krwtest::SkeletonDataDifferences(*fromJson, *fromBinary);
        std::string listed;
        for (const std::string& line : differences)
            listed += "\n  " + line;
        EXPECT_TRUE(differences.empty()) << "JSON vs binary:" << listed;
    }
}

// A folder named by the environment that is not there: the reason names it and the
// variable, for both folders; a test that reaches for it anyway fails with that reason.
// Under KIRROW_REQUIRE_SHARED=1 the macros fail instead of skipping.
TEST(SkeletonBinaryExportsTest, AMissingFolderIsNamedWithTheVariableThatPointsElsewhere)
{
    const auto keep = [](const char* name) {
        // The value is copied at once, since a later setenv may invalidate getenv's pointer;
        // nullopt keeps an unset variable apart from an empty one.
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    };
    const std::optional<std::string> exports = keep("KIRROW_SKELETON_EXPORTS");
    const std::optional<std::string> required = keep("KIRROW_REQUIRE_SHARED");
    setenv("KIRROW_SKELETON_EXPORTS", "/nonexistent/skeleton-exports", 1);

    const krwtest::SharedFolder missing = krwtest::FindSkeletonExports();
    EXPECT_TRUE(missing.dir.empty());
    EXPECT_NE(missing.missing.find("\"/nonexistent/skeleton-exports\" is no folder"), std::string::npos)
        << missing.missing;
    EXPECT_NE(missing.missing.find("KIRROW_SKELETON_EXPORTS"), std::string::npos) << missing.missing;
    const krwtest::SharedFolder reference = krwtest::FindSkeletonReference();
    EXPECT_TRUE(reference.dir.empty());
    EXPECT_NE(reference.missing.find("/nonexistent/skeleton-exports"), std::string::npos) << reference.missing;
    // The macro wants exactly one non-fatal failure with this text: SkeletonExportFiles reports it
    // itself and returns an empty list, so the inner EXPECT_TRUE adds none.
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(krwtest::SkeletonExportFiles().empty()),
                            "\"/nonexistent/skeleton-exports\" is no folder");

    // Cleared first, so a value set for the whole test run does not decide the check.
    unsetenv("KIRROW_REQUIRE_SHARED");
    EXPECT_FALSE(krwtest::SharedFoldersRequired());
    setenv("KIRROW_REQUIRE_SHARED", "1", 1);
    EXPECT_TRUE(krwtest::SharedFoldersRequired());
    // gtest runs the statement in a static function, so it can use no local variables; the lambda
    // keeps the return of the failing macro inside itself.
    EXPECT_FATAL_FAILURE([] { KRW_NEEDS_SKELETON_EXPORTS(); }(), "(KIRROW_REQUIRE_SHARED=1)");

    // Later tests in the process read the same variables. The checks above are all EXPECT, which
    // do not return, so this is reached after a failure as well.
    restore("KIRROW_SKELETON_EXPORTS", exports);
    restore("KIRROW_REQUIRE_SHARED", required);
}

} // namespace
