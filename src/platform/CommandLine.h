#pragma once
// The program's command-line options, read before the application starts: --help tells what
// the program does, where it looks for the game and where it writes; --version prints the
// engine's version. Any other word that begins with '-' is refused. Words that are not
// options are left to the application.

#include <optional>
#include <ostream>

namespace CoreApp {

// Exit codes of the options: done (0) and a word refused (2).
inline constexpr int kCommandLineDone = 0;
inline constexpr int kCommandLineRefused = 2;

// Reads the options. Answers the exit code when the program should end now (after --help or
// --version on out, or an unknown option on err), nothing when the game should start.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

} // namespace CoreApp
