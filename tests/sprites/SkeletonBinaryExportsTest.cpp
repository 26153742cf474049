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

TEST(SkeletonBinaryExportsTest, EveryExportReadsIntoTheDataOfItsJsonTwin)
{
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

        SkeletonBinary binaryReader(atlas.get());
        const std::shared_ptr<SkeletonData> fromBinary = binaryReader.ReadSkeletonData(
            std::span(reinterpret_cast<const uint8_t*>(skel->data()), skel->size()));
        EXPECT_TRUE(fromBinary) << binaryReader.GetError();
        SkeletonJson jsonReader(atlas.get());
        const std::shared_ptr<SkeletonData> fromJson = jsonReader.ReadSkeletonData(*json);
        EXPECT_TRUE(fromJson) << "the JSON twin: " << jsonReader.GetError();
        if (!fromBinary || !fromJson)
            continue;
        EXPECT_EQ(fromBinary->version.substr(0, 3), file.version);
        EXPECT_FALSE(fromBinary->animations.empty());
        const std::vector<std::string> differences = krwtest::SkeletonDataDifferences(*fromJson, *fromBinary);
        std::string listed;
        for (const std::string& line : differences)
            listed += "\n  " + line;
        EXPECT_TRUE(differences.empty()) << "JSON vs binary:" << listed;
    }
}

TEST(SkeletonBinaryExportsTest, AMissingExportsFolderFailsTheTestSayingWhereItLooked)
{
    const char* before = std::getenv("KIRROW_SKELETON_EXPORTS");
    const std::string kept = before ? before : "";
    setenv("KIRROW_SKELETON_EXPORTS", "/nonexistent/skeleton-exports", 1);
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(krwtest::SkeletonExportFiles().empty()),
                            "the skeleton tool's exports are missing: looked in \"/nonexistent/skeleton-exports\"");
    if (before)
        setenv("KIRROW_SKELETON_EXPORTS", kept.c_str(), 1);
    else
        unsetenv("KIRROW_SKELETON_EXPORTS");
}

} // namespace
