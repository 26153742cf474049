/*
 * Checks that a release build reports the bare three-number version, and that composing a version
 * ending in "test" appends a date and time.
 */
#include "core/CoreVersion.h"
#include "core/ReleaseVersion.h"

#include <gtest/gtest.h>

#include <regex>

using namespace krw;

TEST(CoreVersion, ReleaseBuildIsThePlainVersion)
{
    EXPECT_EQ(GetCoreVersion(), kReleaseVersion);
    EXPECT_TRUE(std::regex_match(GetCoreVersion(), std::regex(R"(\d+\.\d+\.\d+)"))) << GetCoreVersion();
    EXPECT_FALSE(IsTestBuild());
}

TEST(CoreVersion, TestBuildCarriesItsBuildDateAndTime)
{
    const std::string release(kReleaseVersion);
    EXPECT_EQ(ComposeCoreVersion(release), release);
    const std::string text = ComposeCoreVersion(release + "test");
    ASSERT_EQ(text.substr(0, release.size() + 4), release + "test");
    // The class [ 1-3] admits a space because __DATE__ pads a single-digit day with one.
    EXPECT_TRUE(std::regex_match(text.substr(release.size()),
                                 std::regex(R"(test [A-Z][a-z]{2} [ 1-3]\d \d{4} \d\d:\d\d:\d\d)")))
        << text;
}
