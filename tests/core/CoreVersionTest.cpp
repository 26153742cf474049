#include "core/CoreVersion.h"

#include <gtest/gtest.h>

#include <regex>

using namespace krw;

TEST(CoreVersion, ReleaseBuildIsThePlainVersion)
{
    EXPECT_EQ(GetCoreVersion(), "16.9.2");
    EXPECT_FALSE(IsTestBuild());
}

TEST(CoreVersion, TestBuildCarriesItsBuildDateAndTime)
{
    EXPECT_EQ(ComposeCoreVersion("16.9.2"), "16.9.2");
    const std::string text = ComposeCoreVersion("16.9.2test");
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(16\.9\.2test [A-Z][a-z]{2} [ 1-3]\d \d{4} \d\d:\d\d:\d\d)")))
        << text;
}
