#pragma once
// Files checked in beside the tests (golden files), found from the running test program:
// its build folder's CMake cache names the source tree, wherever the build folder lies.
//
//   std::string expected = krwtest::ReadSourceFile("tests/expr/golden/vnvar_integer.xml");

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace krwtest {

// The build folder of the running test program (the one holding CMakeCache.txt); empty
// when it cannot be found.
std::filesystem::path BuildTreePath();
// The source tree the running test program was built from; empty when it cannot be found.
std::filesystem::path SourceTreePath();
// The bytes of a file given relative to the source tree; none when it cannot be read.
std::optional<std::string> ReadSourceFile(std::string_view relative);

} // namespace krwtest
