#pragma once
// The top-left width x height pixels of the render manager's scene target written as a PNG
// file, for a person to open after a test of a drawn scene:
//
//   Frame();
//   EXPECT_TRUE(krwtest::WriteSceneShot(folder / "01_moved.png", 320, 180));
//
// The scene target is read with row 0 at the bottom; the file has its top row first.

#include <filesystem>

namespace krwtest {

// False when there is no scene target or the file could not be written.
bool WriteSceneShot(const std::filesystem::path& file, int width, int height);

} // namespace krwtest
