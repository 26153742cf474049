#pragma once
// Command configuration files for test game folders. The engine does not start without
// one: settings.xml must name it (Settings@CommandFile) and it must lie under Config/.
//
//   game.Settings(krwtest::kCommandFileSettings).File("Config/commands.xml",
//                                                     krwtest::CommandFile());

#include <string>
#include <string_view>

namespace krwtest {

// Settings attributes naming Config/commands.xml, with the language already chosen so that
// starting does not rewrite settings.xml.
inline constexpr std::string_view kCommandFileSettings = R"(CommandFile="commands.xml" lang="jap")";

// Every option key the engine asks for.
extern const char* const kCommandOptionKeys[48];

// A ScriptStrings document with the three fixed type words, every option key (each its own
// word only) and, inside Commands, the given entries.
std::string CommandFile(std::string_view commandEntries = {});

} // namespace krwtest
