// The program's options, read before any window opens: what --help and --version print and
// answer, and the refusal of an unknown option.

#include "platform/CommandLine.h"

#include "core/CoreVersion.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace CoreApp;

namespace {

// What one call left behind. An empty code means that the program goes on to start the game; a
// value is the exit code to end with.
struct CommandLineRun
{
    std::optional<int> code;
    std::string out;
    std::string err;
};

CommandLineRun RunCommandLine(std::vector<const char*> words)
{
    // The program's own path takes the first place, as in argv, so the cases list just the words
    // that follow it.
    words.insert(words.begin(), "/games/demo/kirrow");
    std::ostringstream out, err;
    CommandLineRun run;
    run.code = HandleCommandLine(static_cast<int>(words.size()), words.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

TEST(CommandLineTest, HelpSaysWhatTheProgramDoesWhereItReadsAndWhereItWrites)
{
    const CommandLineRun run = RunCommandLine({"--help"});
    EXPECT_EQ(run.code, kCommandLineDone);
    EXPECT_EQ(run.err, "");
    // A search backwards from position 0 can match at the start alone, so this asks for the text
    // to begin with the usage line.
    EXPECT_EQ(run.out.rfind("Usage: kirrow [--help | --version]\n", 0), 0u) << run.out;
    for (const char* part : {"folder that holds the program", "settings.xml", "Data/", "debug.txt", "SaveData/",
                             "writeDirectoryType", "--version"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
}

TEST(CommandLineTest, VersionPrintsTheEnginesVersion)
{
    const CommandLineRun run = RunCommandLine({"--version"});
    EXPECT_EQ(run.code, kCommandLineDone);
    EXPECT_EQ(run.out, "Kirrow " + krw::GetCoreVersion() + "\n");
}

TEST(CommandLineTest, TheFirstOptionDecidesAndOtherWordsStartTheGame)
{
    // The last two rows hold the same words in opposite order: "-x" first is refused, "--help"
    // first is answered, and the word behind it is not looked at.
    const struct
    {
        const char* what;
        std::vector<const char*> words;
        std::optional<int> code;
        bool refusal;
    } cases[] = {
        {"no words", {}, std::nullopt, false},
        {"a word that is no option", {"savegame"}, std::nullopt, false},
        {"an unknown option", {"--fullscreen"}, kCommandLineRefused, true},
        {"a single dash", {"-"}, kCommandLineRefused, true},
        {"an unknown option before --help", {"-x", "--help"}, kCommandLineRefused, true},
        {"--help before an unknown option", {"--help", "-x"}, kCommandLineDone, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CommandLineRun run = RunCommandLine(c.words);
        EXPECT_EQ(run.code, c.code);
        // Holds both ways: a refusal has to explain itself on the error stream, and the other
        // cases have to leave that stream empty.
        EXPECT_EQ(!run.err.empty(), c.refusal) << run.err;
        if (c.refusal) {
            EXPECT_NE(run.err.find("unknown option"), std::string::npos) << run.err;
        }
    }
}

} // namespace
