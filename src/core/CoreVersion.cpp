#include "core/CoreVersion.h"

#include "core/ReleaseVersion.h"

namespace krw {

namespace {
constexpr std::string_view kBuildSuffix = "";
} // namespace

std::string ComposeCoreVersion(std::string_view releaseAndSuffix)
{
    std::string text(releaseAndSuffix);
    if (text.find('t') != std::string::npos)
    {
        // __DATE__ is "Mmm dd yyyy" with the day right-aligned in two characters.
        text += ' ';
        text += __DATE__;
        text += ' ';
        text += __TIME__;
    }
    return text;
}

std::string GetCoreVersion()
{
    static const std::string s_base = std::string(kReleaseVersion) + std::string(kBuildSuffix);
    return ComposeCoreVersion(s_base);
}

bool IsTestBuild()
{
    return GetCoreVersion().find('t') != std::string::npos;
}

} // namespace krw
