// Start-up of the stream loader: directories, start-up folders, the write test, the
// choice of the write directory and the cipher key setting.

#include "resources/StreamLoadMgr.h"

#include "foundation/Helper.h"
#include "resources/Cipher.h"
#include "support/FailedCheckRecorder.h"
#include "support/FileBytes.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// /proc/self/exe is Linux's symbolic link to the running binary. The result ends in a slash
// because the loader's directories do, so the expectations below can append "Data/" to it
// directly.
std::wstring ExecutableFolder()
{
    return NHelper::fromUtf8(fs::read_symlink("/proc/self/exe").parent_path().string() + "/");
}

// directory_iterator gives no fixed order, so the names are sorted before they are compared with
// literal lists. The sort goes by byte value, which puts capitals first: an expected list must
// read "Config", "Screenshots", "savedata". Subfolders are listed by name and not entered.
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
    // The unnamed stream is destroyed at the end of the statement, so the file is closed and on
    // disk before the loader starts.
    std::ofstream(game.WritePath() / "savedata/keep.mcdat") << "kept";
    // A leftover of the write test's own file. The listing after the start has no such name, so
    // Init has to cope with an existing file and also remove it.
    std::ofstream(game.WritePath() / "krw_write_check.png") << "stale";

    krwtest::LogCapture log;
    krwtest::LoaderSession session(game);
    ASSERT_TRUE(session.Started());

    // The whole list is compared, so a "SaveData" made beside the existing "savedata" would show
    // up as a fourth name on a case-sensitive file system.
    EXPECT_EQ(Names(game.WritePath()), (std::vector<std::string>{"Config", "Screenshots", "savedata"}));
    EXPECT_EQ(Names(game.WritePath() / "savedata"), std::vector<std::string>{"keep.mcdat"});
    ASSERT_FALSE(log.Lines().empty());
    // The success line has to be the last one of the start; any line logged after it would fail
    // here.
    EXPECT_EQ(log.Lines().back().type, krw::LogType::Info);
    EXPECT_EQ(log.Lines().back().text, L"CStreamLoadMgr::Init complete. write success at: krw_write_check.png");

    krw::CStreamLoadMgr& loader = session.Loader();
    EXPECT_EQ(loader.GetReadDirectory(), game.ReadDirectory());
    EXPECT_EQ(loader.GetWriteDirectory(), game.WriteDirectory());
    EXPECT_EQ(loader.GetDataDirectory(), game.ReadDirectory() + L"Data/");

    // Again with empty texts: only the folders and the write test are repeated.
    EXPECT_TRUE(loader.Init(L"", L""));
    // An empty text means "not given" and must leave the directory from the first start in place
    // rather than clear it.
    EXPECT_EQ(loader.GetReadDirectory(), game.ReadDirectory());

    // A directory given a second time is a broken start-up order.
    krwtest::FailedCheckRecorder checks;
    // The value is the one already set, yet the call fails: the check asks whether a directory is
    // set, not whether it differs.
    EXPECT_FALSE(loader.Init(game.ReadDirectory(), L""));
    ASSERT_EQ(checks.Texts().size(), 1u);
    // Only the start of the text is compared, up to the root of the source path, so the check does
    // not depend on where in the tree Init is written.
    EXPECT_TRUE(checks.Texts()[0].starts_with(L"FAILED CHECK: _read_directory.empty() \n\nFILE: Kirrow/"));
    EXPECT_NE(checks.Texts()[0].find(L"\nFUNCTION:Init"), std::wstring::npos);
    // The empty first text passes the read directory's check, so the second recorded text belongs
    // to the write directory alone. The recorder keeps both, hence the size of 2.
    EXPECT_FALSE(loader.Init(L"", game.WriteDirectory()));
    ASSERT_EQ(checks.Texts().size(), 2u);
    EXPECT_TRUE(checks.Texts()[1].starts_with(L"FAILED CHECK: _write_directory.empty() "));
}

// Every row blocks one step of the start in a new game folder, then expects a failed start whose
// last log line is an error naming that step.
TEST(StreamLoadMgrInit, AnUnusableWriteDirectoryFailsWithItsLine)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. It runs after
        // the settings are written and before the loader starts, so the obstacle is already there
        // when Init arrives.
        void (*block)(const fs::path& write);
        std::wstring expected; // "{write}" stands for the write directory
    };
    const Case cases[] = {
        {"file where a folder must go",
         [](const fs::path& write) { std::ofstream(write / "Screenshots") << "x"; },
         L"CStreamLoadMgr init. could not make folder: {write}Screenshots/"},
        {"file where the write directory must go",
         [](const fs::path& write) {
             // fs::remove deletes a directory only while it is empty and throws otherwise, so this
             // row relies on nothing having been put into the write directory yet. A file then
             // takes its name, and no folder can be made below it.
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
        // "{write}" has 7 characters, the length given to replace. The write test's row has no
        // placeholder: find returns npos and its text is compared as it stands.
        if (size_t at = expected.find(L"{write}"); at != std::wstring::npos)
            expected.replace(at, 7, game.WriteDirectory());
        ASSERT_FALSE(log.Lines().empty()) << c.name;
        EXPECT_EQ(log.Lines().back().type, krw::LogType::Error) << c.name;
        EXPECT_EQ(log.Lines().back().text, expected) << c.name;
        // One row has turned the write directory into a file, and listing that would throw, so the
        // search for leftovers is skipped there.
        if (!fs::is_directory(game.WritePath()))
            continue;
        // A failed start must clean up too: no name beginning with ".krw" may remain, even where
        // the write test could not finish.
        for (const std::string& name : Names(game.WritePath()))
            EXPECT_FALSE(name.starts_with(".krw")) << c.name << ": temporary left behind";
    }
}

TEST(StreamLoadMgrInit, DirectoriesNotGivenAreFoundFromTheExecutable)
{
    krwtest::LogCapture log;
    // Init is not called on this object, so no directory has been given and the getters have to
    // find them on their own.
    krw::CStreamLoadMgr loader;
    EXPECT_EQ(loader.GetDataDirectory(), ExecutableFolder() + L"Data/");
    EXPECT_EQ(loader.GetReadDirectory(), ExecutableFolder());
    EXPECT_EQ(krw::CStreamLoadMgr::base_executable_location(), ExecutableFolder());
    // Every look-up names the executable's whole path.
    const std::wstring line =
        L"base_executable_location filepath: " + NHelper::fromUtf8(fs::read_symlink("/proc/self/exe").string());
    // Three calls were made above but only two look-ups are logged: a directory once found is
    // kept, so not every getter asks again. The count depends on those calls and changes if one is
    // added or removed.
    EXPECT_EQ(log.Count(line), 2u);
    EXPECT_TRUE(log.Contains(L"GetReadDirectory: " + ExecutableFolder()));
}

TEST(StreamLoadMgrInit, TheWriteDirectoryFollowsTheGameSettings)
{
    krwtest::TempDir xdg;
    // The per-user folder is looked for under XDG_DATA_HOME, so this points it at a temporary
    // folder instead of the real one. Locals are destroyed in reverse order, so the variable's
    // guard ends before the folder does.
    krwtest::ScopedEnv env("XDG_DATA_HOME", xdg.Path().string());
    const std::wstring perUser = NHelper::fromUtf8(xdg.Path().string()) + L"/Kirrow/";
    struct Case
    {
        std::string settings;
        std::wstring expected; // a folder under Kirrow/, or empty for the executable's folder
    };
    // Without a type, or with 0 or 256, the executable's folder is used although a project folder
    // is named; 1 selects the per-user folder. There the name is cut down to one folder: "../../x"
    // gives "x" and "a/b" gives "a_b", while "..\.." leaves nothing and the title steps in. With
    // neither name, the game folder's own name "game" is used.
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
        // This adds the title for the "..\.." row, which expects "Demo" without naming it. The
        // other rows expecting "Demo" bring their own NovelTitle and stay unchanged.
        if (settings.find("NovelTitle") == std::string::npos && c.expected == L"Demo")
            settings += R"( NovelTitle="Demo")";
        game.Settings(settings);

        // Each row needs a new instance, because Init refuses a read directory when one is already
        // set.
        krw::CStreamLoadMgr::CreateInstance(uint8_t{1});
        krw::CStreamLoadMgr& loader = krw::CStreamLoadMgr::GetInstance();
        // Started on the game folder without a write directory: the settings decide.
        const bool started = loader.Init(game.ReadDirectory(), L"");
        // Copied out before the instance is destroyed; the reference must not be used after that.
        // The checks come later, so a failing one cannot leave the instance behind for the next
        // row.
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
            // The returned text alone would not show that the folder is in use; the SaveData
            // folder below it does.
            EXPECT_TRUE(fs::is_directory(fs::path(NHelper::toUtf8(write)) / "SaveData")) << c.settings;
        }
        // The per-user folder is made before the type is looked at, whatever it chooses.
        EXPECT_EQ(Names(xdg.Path() / "Kirrow").size(), 1u) << c.settings;
        // Cleared after every row, or the count of 1 above would include folders made for earlier
        // rows.
        fs::remove_all(xdg.Path() / "Kirrow");
    }
}

// A per-user folder that cannot be had (its parent is a file) leaves "./", the current
// folder, as the write directory of a game that writes there.
TEST(StreamLoadMgrInit, AFailedPerUserFolderQueryGivesTheCurrentFolder)
{
    krwtest::TempDir xdg;
    // The variable will name this regular file, and no folder can be created below a file, so the
    // per-user query has to fail.
    std::ofstream(xdg.Path() / "file") << "x";
    krwtest::ScopedEnv env("XDG_DATA_HOME", (xdg.Path() / "file").string());
    krwtest::TempDir current;
    // The current folder belongs to the whole process. It is remembered, then moved to a temporary
    // one so that what the loader makes under "./" lands there.
    const fs::path before = fs::current_path();
    fs::current_path(current.Path());
    krwtest::GameFolder game;
    game.Settings(R"(writeDirectoryType="1" sysProjectFolder="MyGame")");

    krw::CStreamLoadMgr::CreateInstance(uint8_t{1});
    krw::CStreamLoadMgr& loader = krw::CStreamLoadMgr::GetInstance();
    const bool started = loader.Init(game.ReadDirectory(), L"");
    const std::wstring write = loader.GetWriteDirectory();
    krw::CStreamLoadMgr::DestroyInstance();
    // Restored before the checks and before the temporary folder is destroyed, so later tests do
    // not run in a deleted folder.
    fs::current_path(before);

    EXPECT_TRUE(started);
    EXPECT_EQ(write, L"./");
    // The current folder has been changed back by now, so the place is checked through its full
    // path and not through "./".
    EXPECT_TRUE(fs::is_directory(current.Path() / "SaveData"));
}

// A per-user folder whose path holds a byte that is not UTF-8 (a home folder named in another
// encoding) is refused with one line naming the path, its bytes escaped, and the cause; no
// folder named after a failed conversion is made anywhere.
TEST(StreamLoadMgrInit, AFolderPathThatIsNotUtf8IsRefusedByName)
{
    krwtest::TempDir xdg;
    // In UTF-8 the byte E9 opens a sequence of three bytes; here a slash follows, so the path is
    // not valid. Linux accepts it as a file name all the same.
    const std::string home = xdg.Path().string() + "/caf\xE9";
    krwtest::ScopedEnv env("XDG_DATA_HOME", home);
    krwtest::GameFolder game;
    game.Settings(R"(writeDirectoryType="1" sysProjectFolder="MyGame")");
    const fs::path current = fs::current_path();
    // The state before the start is kept and compared afterwards, so a folder of that name already
    // lying in the current folder does not fail the test.
    const bool strayBefore = fs::exists(current / "invalid_string");

    krwtest::LogCapture log;
    krw::CStreamLoadMgr::CreateInstance(uint8_t{1});
    krw::CStreamLoadMgr& loader = krw::CStreamLoadMgr::GetInstance();
    EXPECT_FALSE(loader.Init(game.ReadDirectory(), L""));
    // The fault is held by the loader, so it is copied before the instance goes. The log's last
    // line must carry the same text.
    const std::string fault = loader.StartFault();
    krw::CStreamLoadMgr::DestroyInstance();

    // The doubled backslashes stand for single ones: byte E9 appears as the four characters \xe9,
    // in lower case, while the rest of the path is printed unchanged.
    const std::string expected = "the path of the per-user data folder is not valid UTF-8: '" + xdg.Path().string() +
                                 "/caf\\xe9/Kirrow/MyGame/' (each byte that is not is shown as \\xNN); give the folder "
                                 "a name in UTF-8";
    EXPECT_EQ(fault, expected);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back().type, krw::LogType::Error);
    EXPECT_EQ(NHelper::toUtf8(log.Lines().back().text), expected);
    EXPECT_EQ(fs::exists(current / "invalid_string"), strayBefore);
    EXPECT_FALSE(fs::exists(game.ReadPath() / "invalid_string"));
    // Nothing was written into the folder that was refused.
    EXPECT_TRUE(fs::is_empty(fs::path(home) / "Kirrow" / "MyGame"));
}

// A start clears the temporary files writes left when their process was killed, in the
// settings' and the saves' folders, and nothing else.
TEST(StreamLoadMgrInit, AStartRemovesTheTemporariesOfKilledWrites)
{
    krwtest::GameFolder game;
    game.Settings();
    // The names carry a process id one above the system's limit, so no running process can own
    // them: a limit of 4194304 gives ".krw-write-4194305". stoll stops at the line end after the
    // number, and the default serves if the limit cannot be read.
    const std::string ended = ".krw-write-" + std::to_string(std::stoll(krwtest::ReadFileBytes(
                                                  "/proc/sys/kernel/pid_max").value_or("4194304")) + 1);
    fs::create_directories(game.WritePath() / "SaveData");
    for (const std::string& name : std::vector<std::string>{ended + "-1.tmp", "settings.xml"})
        std::ofstream(game.WritePath() / name) << "x";
    for (const std::string& name : std::vector<std::string>{ended + "-2.tmp", ended + "-3.tmp", "saveslot1.mcdat"})
        std::ofstream(game.WritePath() / "SaveData" / name) << "x";
    // A link with a temporary's name. It has to survive the start, as must the settings file it
    // points to: the sweep takes regular files only.
    fs::create_symlink(game.WritePath() / "settings.xml", game.WritePath() / "SaveData" / (ended + "-4.tmp"));

    krwtest::LogCapture log;
    krwtest::LoaderSession session(game);
    ASSERT_TRUE(session.Started());
    EXPECT_EQ(Names(game.WritePath()), (std::vector<std::string>{"Config", "SaveData", "Screenshots", "settings.xml"}));
    // Both regular temporaries are gone from the saves' folder, so the sweep does not stop at the
    // first one; the link and the save slot remain.
    EXPECT_EQ(Names(game.WritePath() / "SaveData"), (std::vector<std::string>{ended + "-4.tmp", "saveslot1.mcdat"}));
    const std::string write = NHelper::toUtf8(game.WriteDirectory());
    const auto removedLine = [&write](const std::string& folder, int count) {
        return NHelper::fromUtf8(fmt::format("temporary files that interrupted writes left in {}{} removed: {}", write,
                                             folder, count));
    };
    // The sweep says nothing.
    EXPECT_FALSE(log.Contains(removedLine("", 1)));
    EXPECT_FALSE(log.Contains(L"temporary files"));
}

// An unusable key is named with its fault in one error line, and the default key stands.
TEST(StreamLoadMgrInit, TheCipherKeyComesFromTheGameSettings)
{
    const std::string otherKey = "Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2R";
    struct Case
    {
        std::string settings;
        std::string expectedKey;
        std::wstring fault; // empty: no error line
    };
    // A missing key is silent, but one that is present and empty is a fault of 0 bytes. Positions
    // count bytes from 1: the space after twelve good characters is character 13, shown as 0x20
    // because it is hard to see. The last row has 25 bytes, since its accented letter takes two,
    // so it passes the length test and fails at its first byte.
    const Case cases[] = {
        {"fileCipherKey=\"" + otherKey + "\"", otherKey, L""},
        {"", std::string(krw::kDefaultCipherKey), L""},
        {R"(fileCipherKey="short")", std::string(krw::kDefaultCipherKey),
         L"it has 5 bytes; a key has 25 ASCII letters and digits"},
        {R"(fileCipherKey="")", std::string(krw::kDefaultCipherKey),
         L"it has 0 bytes; a key has 25 ASCII letters and digits"},
        {R"(fileCipherKey="Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2-")", std::string(krw::kDefaultCipherKey),
         L"character 25 ('-') is not an ASCII letter or digit"},
        {R"(fileCipherKey="Zz9Yy8Xx7Ww6 v5Uu4Tt3Ss2R")", std::string(krw::kDefaultCipherKey),
         L"character 13 (0x20) is not an ASCII letter or digit"},
        {"fileCipherKey=\"\xC3\xA9z9Yy8Xx7Ww6Vv5Uu4Tt3Ss2\"", std::string(krw::kDefaultCipherKey),
         L"character 1 (0xC3) is not an ASCII letter or digit"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.settings);
        // The key is shared by the process, so each row begins with a key other than the one it
        // expects. A start that left the key alone would then fail, even in the rows that expect
        // the default.
        krw::SetCipherKey(otherKey == c.expectedKey ? krw::kDefaultCipherKey : otherKey);
        krwtest::GameFolder game;
        game.Settings(c.settings);
        krwtest::LogCapture log;
        krwtest::LoaderSession session(game);
        EXPECT_TRUE(session.Started());
        EXPECT_EQ(krw::GetCipherKey(), c.expectedKey);
        // The start also logs lines of other types, such as the success line, so only the errors
        // are gathered for comparison.
        std::vector<std::wstring> errors;
        for (const auto& line : log.Lines())
            if (line.type == krw::LogType::Error)
                errors.push_back(line.text);
        // The message after the check is evaluated only when the check fails, that is when errors
        // has an entry, so front() is not called on an empty list.
        if (c.fault.empty())
            EXPECT_TRUE(errors.empty()) << NHelper::toUtf8(errors.front());
        else
            EXPECT_EQ(errors, std::vector<std::wstring>{L"settings.xml: Settings fileCipherKey is not usable: " +
                                                        c.fault + L"; the default key is used"});
    }
    // Put back for the tests that run later in the same process and count on the default key.
    krw::SetCipherKey(krw::kDefaultCipherKey);
}

} // namespace
