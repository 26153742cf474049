/*
 * Scans the command line for options that settle the run at once. Help and version text go to out
 * and a refusal goes to err, each with a result code; an empty optional tells the caller to carry
 * on. The first option met decides, so later words are not looked at.
 */
#include "platform/CommandLine.h"

#include "core/CoreVersion.h"

#include <string_view>

namespace CoreApp {

namespace {

constexpr std::string_view kCommandLineHelp =
    "Runs the visual novel in the folder of this program: one window, the game's script read\n"
    "line by line, its pictures drawn and its sound played.\n"
    "\n"
    "The game folder is the folder that holds the program. It reads settings.xml there (or\n"
    "Config/settings.xml), the command file that names in Config/, and the resources under Data/\n"
    "(Scripts/, Images/, BGM/, ...); the first script is InitialScript of GameSettings.\n"
    "\n"
    "It writes the log debug.txt, the saves (SaveData/), the screenshots (Screenshots/) and the\n"
    "player's settings to the write folder: the game folder itself, or, when the Settings\n"
    "attribute writeDirectoryType is not 0, $XDG_DATA_HOME/Kirrow/<sysProjectFolder>/.\n"
    "\n"
    "Without a display set SDL_VIDEODRIVER=offscreen to run without a window.\n"
    "\n"
    "Options:\n"
    "  --help     this text\n"
    "  --version  the engine's version\n";

std::string_view ProgramName(int argc, const char* const* argv)
{
    // The argument list may be empty or start with a null entry, and the messages still need a
    // name to print.
    if (argc < 1 || argv[0] == nullptr)
        return "kirrow";
    const std::string_view path = argv[0];
    const size_t slash = path.find_last_of('/');
    // "/opt/game/kirrow" gives "kirrow", and a path without a slash is used whole. The view points
    // into argv's own text, so nothing is copied.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    for (int i = 1; i < argc; ++i)
    {
        if (argv[i] == nullptr)
            continue;
        const std::string_view word = argv[i];
        if (word == "--help" || word == "-h")
        {
            out << "Usage: " << ProgramName(argc, argv) << " [--help | --version]\n\n" << kCommandLineHelp;
            return kCommandLineDone;
        }
        if (word == "--version")
        {
            out << "Kirrow " << krw::GetCoreVersion() << '\n';
            return kCommandLineDone;
        }
        // This test comes after the known options, so whatever else begins with a dash is refused,
        // a lone "-" included. Words without one are ignored: "foo --version" still prints the
        // version.
        if (word.starts_with('-'))
        {
            err << ProgramName(argc, argv) << ": unknown option '" << word << "'; try --help\n";
            return kCommandLineRefused;
        }
    }
    return std::nullopt;
}

} // namespace CoreApp
