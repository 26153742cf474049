#pragma once
// The engine's version text and the test-build rule.

#include <string>
#include <string_view>

namespace krw {

// The release number (kReleaseVersion, core/ReleaseVersion.h, made from project() in
// CMakeLists.txt) followed by the build suffix (empty in this build); a test build appends
// its build date and time ("Mmm dd yyyy hh:mm:ss").
std::string GetCoreVersion();
// True when the version text contains the letter t.
bool IsTestBuild();

// The version text made from a release-and-suffix text: itself, or, when it contains the
// letter t, followed by a blank, the build date, a blank and the build time.
std::string ComposeCoreVersion(std::string_view releaseAndSuffix);

} // namespace krw
