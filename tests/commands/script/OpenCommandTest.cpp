// The open command hands a URL or a data file to xdg-open: here a stand-in placed first in
// PATH that records the arguments it was started with.

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "core/CoreMgr.h"
#include "core/VNLayerMgr.h"
#include "foundation/Helper.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace krw;

namespace {

class OpenCommandTest : public ::testing::Test
{
protected:
    void Start(std::string_view settings = {})
    {
        engine.emplace(settings);
        engine->game.Data("readme.txt", "read me").Data("Docs/Guide.txt", "guide").Data("mailto:notes.txt", "notes");
        ASSERT_TRUE(engine->Init());
        engine->clock.AdvanceMs(20);
        engine->Core().Update();
        CVNLayerMgr::GetInstance().SetTemporaryLineQueue(
            [this](const std::wstring& label, const std::wstring& line) { queued.push_back(label + L" " + line); });
    }
    // A stand-in xdg-open that writes its argument count and arguments, one per line, to
    // the record file (through a temporary file, so a record is never read half written).
    // With a command given, the stand-in records what that command prints instead.
    void InstallOpener(const std::string& command = "printf '%s\\n' \"$#\" \"$@\"")
    {
        const std::filesystem::path script =
            bin.WriteFile("xdg-open", "#!/bin/sh\n" + command + " > '" + Record().string() + ".tmp' && /bin/mv '" +
                                          Record().string() + ".tmp' '" + Record().string() + "'\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        path.emplace("PATH", bin.Path().string());
    }
    std::filesystem::path Record() const { return records.Path() / "args.txt"; }
    // The lines the stand-in recorded, once it has run (it runs detached from the engine).
    std::vector<std::string> Recorded() const
    {
        for (int i = 0; i < 1000 && !std::filesystem::exists(Record()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::string text = records.ReadFile("args.txt");
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }
    std::string DataPath(std::string_view relative) const
    {
        return NHelper::toUtf8(engine->game.ReadDirectory()) + "Data/" + std::string(relative);
    }
    static CommandResult Run(const std::wstring& line) { return ExecuteLine(ParseInfo(line)); }

    std::optional<krwtest::EngineHarness> engine;
    krwtest::LogCapture log;
    krwtest::TempDir bin;
    krwtest::TempDir records;
    std::optional<krwtest::ScopedEnv> path;
    std::vector<std::wstring> queued;
};

struct OpenCase
{
    const char* name;
    const wchar_t* line;
    // The one argument the opener gets: a text, or (when inData) a path under Data/.
    const char* argument;
    bool inData;
};

void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.name;
}

class OpenTargetTest : public OpenCommandTest, public ::testing::WithParamInterface<OpenCase>
{
};

TEST_P(OpenTargetTest, HandsOneArgumentToTheOpener)
{
    const OpenCase& c = GetParam();
    Start();
    InstallOpener();
    EXPECT_EQ(Run(c.line), CMD_OK);
    const std::string expected = c.inData ? DataPath(c.argument) : c.argument;
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"1", expected}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenTargetTest,
    ::testing::Values(OpenCase{"Https", L"open \"https://example.org/a b?c=1&d=2\"", "https://example.org/a b?c=1&d=2",
                               false},
                      OpenCase{"Http", L"open http://example.org", "http://example.org", false},
                      // Only web addresses pass as they are: another scheme names a data file.
                      OpenCase{"OtherSchemeIsAFile", L"open mailto:notes.txt", "mailto:notes.txt", true},
                      OpenCase{"DataFile", L"open readme.txt", "readme.txt", true},
                      OpenCase{"DataFileInFolder", L"open Docs/Guide.txt", "Docs/Guide.txt", true},
                      // A shell would take these apart; the opener sees them whole.
                      OpenCase{"ShellCharacters", L"open \"https://example.org/;rm -rf $HOME\"",
                               "https://example.org/;rm -rf $HOME", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenCommandTest, WhatCannotBeOpenedIsAnError)
{
    Start();
    InstallOpener();
    const std::wstring data = engine->game.ReadDirectory() + L"Data/";
    // An upper-case scheme or another scheme names a file of the data folder, and none is
    // there; the folder cannot be left.
    for (const wchar_t* target :
         {L"HTTPS://example.org", L"mailto:team@example.org", L"missing.txt", L"../settings.xml", L"Docs"})
    {
        log.Clear();
        EXPECT_EQ(Run(std::wstring(L"open ") + target), CMD_ERROR) << NHelper::toUtf8(target);
        const std::wstring line = L"could not execute: '" + data + target + L"'";
        EXPECT_TRUE(log.Contains(line));
        EXPECT_TRUE(log.ErrorsLoggedIn(line, L"Execute_open"));
    }
    EXPECT_FALSE(std::filesystem::exists(Record())) << "the opener ran";
}

TEST_F(OpenCommandTest, AnOpenerThatCannotBeStartedIsAnError)
{
    Start();
    path.emplace("PATH", bin.Path().string()); // an empty folder: no xdg-open
    EXPECT_EQ(Run(L"open https://example.org"), CMD_ERROR);
    EXPECT_TRUE(log.Contains(L"could not execute: 'https://example.org'"));
    EXPECT_TRUE(log.ErrorsLoggedIn(L"could not execute: 'https://example.org'", L"Execute_open"));
}

// The program ignores SIGPIPE and SIGXFSZ (a write that fails is an error there, not the
// end); a program it opens gets the default actions its own pipelines rely on.
TEST_F(OpenCommandTest, TheOpenerGetsTheDefaultSignalActions)
{
    Start();
    InstallOpener("/bin/grep '^SigIgn:' /proc/$$/status");
    struct sigaction pipeBefore{}, sizeBefore{}, ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &pipeBefore);
    sigaction(SIGXFSZ, &ignore, &sizeBefore);
    EXPECT_EQ(Run(L"open https://example.org"), CMD_OK);
    const std::vector<std::string> lines = Recorded();
    sigaction(SIGPIPE, &pipeBefore, nullptr);
    sigaction(SIGXFSZ, &sizeBefore, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    const unsigned long long ignored = std::stoull(lines[0].substr(lines[0].find_first_not_of("SigIgn:\t ")), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << lines[0];
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << lines[0];
}

TEST_F(OpenCommandTest, DisallowedOpenRaisesItsEventOrSaysSo)
{
    Start(R"(disallowOpen="true")");
    InstallOpener();
    EXPECT_EQ(Run(L"open https://example.org"), CMD_OK);
    EXPECT_TRUE(log.Contains(L"open disallowed on this platform"));
    EXPECT_TRUE(queued.empty());

    log.Clear();
    CVNLayerMgr::GetInstance().SetEvent(L"disallow_open", 1, L"setTitleSuffix refused");
    EXPECT_EQ(Run(L"open https://example.org"), CMD_OK);
    EXPECT_FALSE(log.Contains(L"open disallowed on this platform"));
    EXPECT_EQ(queued, (std::vector<std::wstring>{L"event: 'disallow_open' type: '1' setTitleSuffix refused"}));
    EXPECT_FALSE(std::filesystem::exists(Record())) << "the opener ran";
}

} // namespace
