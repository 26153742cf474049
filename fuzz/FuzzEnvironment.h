#pragma once
// The engine pieces the fuzz entries run against, started in-process on a temporary game
// folder with no window, the way the tests start them. One environment exists at a time;
// asking for another kind tears the current one down first.
//
//   Plain:    the stream loader on a plain game folder (settings.xml, scripts main.txt,
//             called.txt and par.txt beside the sample game's scripts), the core with one game state, the time, expression,
//             parser, game-state, object, layer and audio managers (OpenAL's silent
//             back-end), and the texture and tile-map managers with a tileset picture
//             Data/Maps/tiles.png.
//   Ciphered: the stream loader alone on a game folder of the ciphered layout ("Data/_/").
//
// Log lines and failed checks are dropped: the fuzzers feed broken data on purpose, and
// printing every complaint would only slow them down.

#include <filesystem>
#include <string_view>

namespace krwfuzz {

enum class EnvironmentKind
{
    Plain,
    Ciphered,
};

// Makes the environment of that kind current (building it on first use).
void UseEnvironment(EnvironmentKind kind);
// Tears down the current environment, if any.
void DropEnvironment();

// The current environment's read ("game/") and write ("write/") folders.
const std::filesystem::path& GameFolderPath();
const std::filesystem::path& WriteFolderPath();

// Replaces a file under a folder (its folders are created). False when it cannot be written.
bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

} // namespace krwfuzz
