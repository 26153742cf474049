// Start-up of the stream loader: directories, start-up folders, the write test, the
// choice of the write directory and the cipher key setting.

#include "resources/StreamLoadMgr.h"

#include "foundation/Helper.h"
#include "resources/Cipher.h"
#include "support/FailedCheckRecorder.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::wstring ExecutableFolder()
{
    return NHelper::fromUtf8(fs::read_symlink("/proc/self/exe").parent_path().string() + "/");
}

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StreamLoadMgrInit, CreatesTheStartUpFoldersAndProvesTheWriteDirectory)
{
    krwtest::GameFolder game;
    game.Settings();
    // An existing folder of another case is the save folder.
    fs::create_directories(game.WritePath() / "savedata");
    std::ofstream(game.WritePath() / "savedata/keep.mcdat") << "kept";
    std::ofstream(game.WritePath() / "krw_write_check.png") << "stale";

    krwtest::LogCapture log;
    krwtest::LoaderSession session(game);
    ASSERT_TRUE(session.Started());

    EXPECT_EQ(Names(game.WritePath()), (std::vector<std::string>{"Config", "Screenshots", "savedata"}));
    EXPECT_EQ(Names(game.WritePath() / "savedata"), std::vector<std::string>{"keep.mcdat"});
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back().type, krw::LogType::Info);
    EXPECT_EQ(log.Lines().back().text, L"CStreamLoadMgr::Init complete. write success at: krw_write_check.png");

    krw::CStreamLoadMgr& loader = session.Loader();
    EXPECT_EQ(loader.GetReadDirectory(), game.ReadDirectory());
    EXPECT_EQ(loader.GetWriteDirectory(), game.WriteDirectory());
    EXPECT_EQ(loader.GetDataDirectory(), game.ReadDirectory() + L"Data/");

    // Again with empty texts: only the folders and the write test are repeated.
    EXPECT_TRUE(loader.Init(L"", L""));
    EXPECT_EQ(loader.GetReadDirectory(), game.ReadDirectory());

    // A directory given a second time is a broken start-up order.
    krwtest::FailedCheckRecorder checks;
    EXPECT_FALSE(loader.Init(game.ReadDirectory(), L""));
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_TRUE(checks.Texts()[0].starts_with(L"FAILED CHECK: _read_directory.empty() \n\nFILE: Kirrow/"));
    EXPECT_NE(checks.Texts()[0].find(L"\nFUNCTION:Init"), std::wstring::npos);
    EXPECT_FALSE(loader.Init(L"", game.WriteDirectory()));
    ASSERT_EQ(checks.Texts().size(), 2u);
    EXPECT_TRUE(checks.Texts()[1].starts_with(L"FAILED CHECK: _write_directory.empty() "));
}

TEST(StreamLoadMgrInit, AnUnusableWriteDirectoryFailsWithItsLine)
{
    struct Case
    {
        const char* name;
        void (*block)(const fs::path& write);
        std::wstring expected; // "{write}" stands for the write directory
    };
    const Case cases[] = {
        {"file where a folder must go",
         [](const fs::path& write) { std::ofstream(write / "Screenshots") << "x"; },
         L"CStreamLoadMgr init. could not make folder: {write}Screenshots/"},
        {"file where the write directory must go",
         [](const fs::path& write) {
             fs::remove(write);
             std::ofstream(write) << "x";
         },
         L"CStreamLoadMgr init. could not make folder: {write}SaveData/"},
        {"folder where the test file goes",
         [](const fs::path& write) { fs::create_directories(write / "krw_write_check.png"); },
         L"CStreamLoadMgr init. write test failed"},
    };
    for (const Case& c : cases)
    {
        krwtest::GameFolder game;
        game.Settings();
        c.block(game.WritePath());
        const std::vector<std::string> before =
            fs::is_directory(game.WritePath()) ? Names(game.WritePath()) : std::vector<std::string>{};

        krwtest::LogCapture log;
        krwtest::LoaderSession session(game);
        EXPECT_FALSE(session.Started()) << c.name;

        std::wstring expected = c.expected;
        if (size_t at = expected.find(L"{write}"); at != std::wstring::npos)
            expected.replace(at, 7, game.WriteDirectory());
        ASSERT_FALSE(log.Lines().empty()) << c.name;
        EXPECT_EQ(log.Lines().back().type, krw::LogType::Error) << c.name;
        EXPECT_EQ(log.Lines().back().text, expected) << c.name;
        if (!fs::is_directory(game.WritePath()))
            continue;
        for (const std::string& name : Names(game.WritePath()))
            EXPECT_FALSE(name.starts_with(".krw")) << c.name << ": temporary left behind";
    }
}

TEST(StreamLoadMgrInit, DirectoriesNotGivenAreFoundFromTheExecutable)
{
    krw::CStreamLoadMgr loader;
    EXPECT_EQ(loader.GetDataDirectory(), ExecutableFolder() + L"Data/");
    EXPECT_EQ(loader.GetReadDirectory(), ExecutableFolder());
    EXPECT_EQ(krw::CStreamLoadMgr::base_executable_location(), ExecutableFolder());
}

TEST(StreamLoadMgrInit, TheWriteDirectoryFollowsTheGameSettings)
{
    krwtest::TempDir xdg;
    krwtest::ScopedEnv env("XDG_DATA_HOME", xdg.Path().string());
    const std::wstring perUser = NHelper::fromUtf8(xdg.Path().string()) + L"/Kirrow/";
    struct Case
    {
        std::string settings;
        std::wstring expected; // a folder under Kirrow/, or empty for the executable's folder
    };
    const Case cases[] = {
        {R"(sysProjectFolder="MyGame")", L""},
        {R"(writeDirectoryType="0" sysProjectFolder="MyGame")", L""},
        {R"(writeDirectoryType="256" sysProjectFolder="MyGame")", L""},
        {R"(writeDirectoryType="1" sysProjectFolder="MyGame")", L"MyGame"},
        {R"(writeDirectoryType="1" sysProjectFolder="../../x")", L"x"},
        {R"(writeDirectoryType="1" sysProjectFolder="a/b")", L"a_b"},
        {R"(writeDirectoryType="1" sysProjectFolder="..\..")", L"Demo"},
        {R"(writeDirectoryType="1" sysProjectFolder="" NovelTitle="Demo")", L"Demo"},
        {R"(writeDirectoryType="1" NovelTitle="../Demo")", L"Demo"},
        {R"(writeDirectoryType="1")", L"game"},
        // A name that is not UTF-8 names no folder: the game folder's own name stands in.
        {"writeDirectoryType=\"1\" NovelTitle=\"Caf\xE9\"", L"game"},
        {"writeDirectoryType=\"1\" sysProjectFolder=\"\xFF\xFE\" NovelTitle=\"Demo\"", L"game"},
        {"writeDirectoryType=\"1\" sysProjectFolder=\"Caf\xC3\xA9\"", L"Caf\u00E9"},
    };
    for (const Case& c : cases)
    {
        krwtest::GameFolder game;
        // The title is the fall-back of an unusable project folder.
        std::string settings = c.settings;
        if (settings.find("NovelTitle") == std::string::npos && c.expected == L"Demo")
            settings += R"( NovelTitle="Demo")";
        game.Settings(settings);

        krw::CStreamLoadMgr::CreateInstance(uint8_t{1});
        krw::CStreamLoadMgr& loader = krw::CStreamLoadMgr::GetInstance();
        // Started on the game folder without a write directory: the settings decide.
        const bool started = loader.Init(game.ReadDirectory(), L"");
        const std::wstring write = loader.GetWriteDirectory();
        krw::CStreamLoadMgr::DestroyInstance();

        EXPECT_TRUE(started) << c.settings;
        if (c.expected.empty())
        {
            EXPECT_EQ(write, ExecutableFolder()) << c.settings;
        }
        else
        {
            EXPECT_EQ(write, perUser + c.expected + L"/") << c.settings;
            EXPECT_TRUE(fs::is_directory(fs::path(NHelper::toUtf8(write)) / "SaveData")) << c.settings;
        }
        // Whatever the type, the per-user folder was resolved (and so made) first.
        EXPECT_EQ(Names(xdg.Path() / "Kirrow").size(), 1u) << c.settings;
        fs::remove_all(xdg.Path() / "Kirrow");
    }
}

TEST(StreamLoadMgrInit, TheCipherKeyComesFromTheGameSettings)
{
    const std::string otherKey = "Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2R";
    struct Case
    {
        std::string settings;
        std::string expectedKey;
        bool invalidLine;
    };
    const Case cases[] = {
        {"fileCipherKey=\"" + otherKey + "\"", otherKey, false},
        {"", std::string(krw::kDefaultCipherKey), false},
        {R"(fileCipherKey="short")", std::string(krw::kDefaultCipherKey), true},
        {R"(fileCipherKey="Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2-")", std::string(krw::kDefaultCipherKey), true},
    };
    for (const Case& c : cases)
    {
        krw::SetCipherKey(otherKey == c.expectedKey ? krw::kDefaultCipherKey : otherKey);
        krwtest::GameFolder game;
        game.Settings(c.settings);
        krwtest::LogCapture log;
        krwtest::LoaderSession session(game);
        EXPECT_TRUE(session.Started());
        EXPECT_EQ(krw::GetCipherKey(), c.expectedKey) << c.settings;
        EXPECT_EQ(log.Count(L"fileCipherKey invalid, using the default key"), c.invalidLine ? 1u : 0u) << c.settings;
    }
    krw::SetCipherKey(krw::kDefaultCipherKey);
}

} // namespace
