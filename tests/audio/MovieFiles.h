#pragma once
// The test movies the build makes with ffmpeg (tools/movie_fixtures): their folder and
// their bytes.

#include <filesystem>
#include <string>

namespace movietest {

// The folder holding bars.mpg, key.mpg, video_only.mpg, audio_only.mpg, small.mpg, big.mpg
// the still pictures still.mpg, still_late.mpg, still_silent.mpg, still_first.mpg, and
// turn.mpg (red, then green: its last picture is not its first).
std::filesystem::path MovieFolder();
// The bytes of one of them; empty (after a test failure naming it) when it cannot be read.
std::string Movie(const std::string& name);

} // namespace movietest
