/*
 * Runs the game state manager against real folders and files: which folders Init needs, when
 * settings.xml is written and with what content, and which file makes a save slot exist. The
 * fixture lays a game folder on disk; its tests open a loader session on a game folder before they
 * use the manager, and create the singletons they need themselves. Teardown destroys those
 * singletons, so the next test starts with new ones. The last test runs the whole engine instead
 * and compares settings.xml after the start with the file after the close.
 */
#include "gamestate/GameStateMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "resources/FileLayer.h"
#include "support/EngineHarness.h"
#include "support/FailedCheckRecorder.h"
#include "support/GameFolder.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace krw;

namespace {

// Members are destroyed in reverse order and only after TearDown, so app outlives the CoreMgr that
// was given its address, and the game folder is still there while the singletons go.
class GameStateMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // InitialScript is looked for again after a save: writing the variables must not lose an
        // attribute that was already in settings.xml.
        game.Settings(R"(NovelTitle="Demo")", R"(InitialScript="main.txt" vn_sysWindowMode="1")");
    }
    void TearDown() override
    {
        // The state manager goes before the core, the reverse of the order in which the tests
        // create them. Tests that never call StartCore pass through here too.
        CGameStateMgr::DestroyInstance();
        CoreMgr::DestroyInstance();
    }

    // Kept out of SetUp because the folder and slot tests run without a core. Tests that read or
    // write variables call it before they create the state manager.
    void StartCore()
    {
        CoreMgr::CreateInstance(&app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        // The settings test expects exactly these numbers back as vn_win_width and vn_win_height,
        // so change them together.
        coreVars->windowSize = {1280, 720};
    }

    krwtest::ScopedCoreVars coreVars;
    krwtest::GameFolder game;
    krwtest::RecordingApp app;
};

struct FolderCase
{
    const char* name;
    const char* blockedBy; // a file where a folder must go, or null
    bool ok;
    // Source text of the check that must fail in Init; it is not read when ok is true.
    const char* check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FolderCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << c.name;
}

// WithParamInterface only adds GetParam to the existing fixture. TestWithParam would bring in a
// second ::testing::Test base.
class GameStateMgrFolderTest : public GameStateMgrTest, public ::testing::WithParamInterface<FolderCase>
{
};

TEST_P(GameStateMgrFolderTest, InitNeedsTheSaveAndScreenshotFolders)
{
    const FolderCase& c = GetParam();
    krwtest::LoaderSession loader(game);
    ASSERT_TRUE(loader.Started());
    if (c.blockedBy)
    {
        // A file cannot take the name while a folder holds it, so the folder goes first;
        // remove_all does nothing if there is none.
        std::filesystem::remove_all(game.WritePath() / c.blockedBy);
        game.Temp().WriteFile(std::string("write/") + c.blockedBy, "not a folder");
    }
    // Made after the setup, so it records only the checks that fail while the manager is created
    // and initialised.
    krwtest::FailedCheckRecorder checks;
    CGameStateMgr::CreateInstance();
    EXPECT_EQ(CGameStateMgr::GetInstance().Init(), c.ok);
    const std::vector<std::wstring> texts = checks.Texts();
    if (c.ok)
    {
        EXPECT_TRUE(texts.empty());
        EXPECT_TRUE(std::filesystem::is_directory(game.WritePath() / "SaveData"));
        EXPECT_TRUE(std::filesystem::is_directory(game.WritePath() / "Screenshots"));
        return;
    }
    // One blocked folder gives one report, naming the call that failed for that folder and
    // carrying no INFO part.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(NHelper::fromUtf8(c.check)), std::wstring::npos) << NHelper::toUtf8(texts[0]);
    EXPECT_EQ(texts[0].find(L"INFO:"), std::wstring::npos) << NHelper::toUtf8(texts[0]);
}

// The lambda makes the case name the end of the test's name, as in
// InitNeedsTheSaveAndScreenshotFolders/SaveDataBlocked, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Folders, GameStateMgrFolderTest,
    ::testing::Values(FolderCase{"BothPresent", nullptr, true, ""},
                      FolderCase{"SaveDataBlocked", "SaveData", false, "create_directory_if_no_exist(savedir)"},
                      FolderCase{"ScreenshotsBlocked", "Screenshots", false,
                                 "create_directory_if_no_exist(screenshotsdir)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameStateMgrTest, InitTakesTheFoldersInAnyLetterCase)
{
    krwtest::LoaderSession loader(game);
    ASSERT_TRUE(loader.Started());
    for (const char* folder : {"SaveData", "Screenshots"})
        std::filesystem::remove_all(game.WritePath() / folder);
    // One folder all lower case and one all upper case, neither spelled the way Init's own folders
    // are.
    std::filesystem::create_directories(game.WritePath() / "savedata");
    std::filesystem::create_directories(game.WritePath() / "SCREENSHOTS");
    CGameStateMgr::CreateInstance();
    ASSERT_TRUE(CGameStateMgr::GetInstance().Init());
    // No second folder beside the ones there.
    std::vector<std::string> names;
    // Names are compared in lower case, so a SaveData made beside savedata would be collected too
    // and the list would have three entries.
    for (const auto& entry : std::filesystem::directory_iterator(game.WritePath()))
        if (const std::string name = entry.path().filename().string();
            entry.is_directory() && (krw::FileLayer::LowerAscii(name) == "savedata" ||
                                     krw::FileLayer::LowerAscii(name) == "screenshots"))
            names.push_back(name);
    // Directory order is unspecified. Sorting goes by character code, where capitals come first,
    // so SCREENSHOTS stands before savedata.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"SCREENSHOTS", "savedata"}));
}

TEST_F(GameStateMgrTest, SaveGlobalWritesTheSystemVariablesWhenForcedOrMarked)
{
    krwtest::LoaderSession loader(game);
    StartCore();
    CGameStateMgr::CreateInstance();
    CGameStateMgr& states = CGameStateMgr::GetInstance();
    SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
    // Four variables, of which only the two of range SYSTEM may reach settings.xml; the
    // non-modifiable and the GLOBAL one must stay out.
    vars.insert_or_assign(L"vn_sysTextSpeed", VNVar(80, VNVarRange::SYSTEM));
    vars.insert_or_assign(L"vn_sysBgmVolumeOn", VNVar(false, VNVarRange::SYSTEM));
    vars.insert_or_assign(L"vn_system_name", VNVar(L"Linux", VNVarRange::SYSTEM_NON_MODIFIABLE));
    vars.insert_or_assign(L"progress", VNVar(5, VNVarRange::GLOBAL));

    EXPECT_FALSE(states.saveSystemVars_to_disk(false)); // neither forced nor marked
    EXPECT_FALSE(game.WrittenExists("settings.xml"));

    // The mark alone is enough: SaveGlobal is called without force and still writes the system
    // variables.
    states.MarkSystemVarsDirty();
    states.SaveGlobal(false);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(game.ReadWritten("settings.xml").c_str()));
    pugi::xml_node gameSettings = doc.child("Wendmark").child("GameSettings");
    EXPECT_STREQ(gameSettings.attribute("InitialScript").as_string(), "main.txt");
    EXPECT_EQ(gameSettings.attribute("vn_win_width").as_int(), 1280);
    EXPECT_EQ(gameSettings.attribute("vn_win_height").as_int(), 720);
    std::map<std::string, std::string> stored;
    for (pugi::xml_node var : gameSettings.children())
    {
        EXPECT_STREQ(var.name(), "vnvar");
        // Both stored variables have the range SYSTEM, so 4 is the number that range has in the
        // file.
        EXPECT_EQ(var.attribute("range").as_int(), 4);
        stored[var.attribute("name").as_string()] = var.child("value").attribute("literal").as_string();
    }
    // The literal attribute carries the bool as text but stays empty for the number 80. Comparing
    // the whole map also proves that no other variable was written.
    EXPECT_EQ(stored, (std::map<std::string, std::string>{{"vn_sysTextSpeed", ""}, {"vn_sysBgmVolumeOn", "false"}}));
}

TEST_F(GameStateMgrTest, NothingIsWrittenOutsideGameplayModeAndTheSizeOnlyWhenWindowed)
{
    krwtest::LoaderSession loader(game);
    StartCore();
    CGameStateMgr::CreateInstance();
    CGameStateMgr& states = CGameStateMgr::GetInstance();
    CoreHelper::CoreVars().gameplaymode = false;
    // Force does not override the mode: outside gameplay mode the call returns false and creates
    // no file.
    EXPECT_FALSE(states.saveSystemVars_to_disk(true));
    EXPECT_FALSE(game.WrittenExists("settings.xml"));

    CoreHelper::CoreVars().gameplaymode = true;
    // StartCore has set a window size, so the missing width below comes from the window mode and
    // not from a missing size.
    CoreHelper::CoreVars().windowMode = 0;
    EXPECT_TRUE(states.saveSystemVars_to_disk(true));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(game.ReadWritten("settings.xml").c_str()));
    EXPECT_FALSE(doc.child("Wendmark").child("GameSettings").attribute("vn_win_width"));
}

TEST_F(GameStateMgrTest, ASlotExistsWhenItsDocumentLiesUnderItsStoredName)
{
    const struct
    {
        const char* name;
        // Decides which stored name counts: .mcdat without settings_dev.xml, .xml with it. A file
        // of the other kind is ignored.
        bool devSettings;
        std::vector<const char*> files; // in the write directory
        bool exists;
    } cases[] = {
        {"ciphered document", false, {"SaveData/saveslot3.mcdat"}, true},
        {"plain document without settings_dev.xml", false, {"SaveData/saveslot3.xml"}, false},
        {"plain document with settings_dev.xml", true, {"SaveData/saveslot3.xml"}, true},
        {"ciphered document with settings_dev.xml", true, {"SaveData/saveslot3.mcdat"}, false},
        {"thumbnail alone", false, {"SaveData/saveslot3.png"}, false},
        {"another slot", false, {"SaveData/saveslot30.mcdat"}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so no slot file or settings_dev.xml is left over
        // from the case before.
        krwtest::GameFolder folder;
        folder.Settings(R"(NovelTitle="Demo")");
        if (c.devSettings)
            folder.File("settings_dev.xml", "<Wendmark />");
        for (const char* file : c.files)
            folder.Temp().WriteFile(std::string("write/") + file, "<Info />");
        krwtest::LoaderSession loader(folder);
        // The files hold plain text even under the ciphered name, so the answer rests on the name
        // and not on the content. Slot 30 shows that the number is matched whole.
        EXPECT_EQ(CGameStateMgr::SaveSlotExists(L"3"), c.exists);
    }
}

// The names of the vnvar elements of GameSettings, in file order.
std::vector<std::string> StoredVarNames(const std::string& settings)
{
    pugi::xml_document doc;
    // ASSERT_TRUE would not compile in a function that returns a value. A document that does not
    // parse yields an empty list, which the caller's size check then catches.
    EXPECT_TRUE(doc.load_string(settings.c_str()));
    std::vector<std::string> names;
    for (pugi::xml_node var : doc.child("Wendmark").child("GameSettings").children("vnvar"))
        names.emplace_back(var.attribute("name").as_string());
    return names;
}

TEST(GameStateMgrSettingsFile, StartThenCloseKeepsTheOrderOfTheStoredSystemVariables)
{
    krwtest::EngineHarness engine;
    ASSERT_TRUE(engine.Init());
    const std::vector<std::string> atStart = StoredVarNames(engine.game.ReadWritten("settings.xml"));
    // A list of no or one name is always sorted, so the order check below needs several names to
    // mean anything.
    ASSERT_GT(atStart.size(), 2u);
    EXPECT_TRUE(std::is_sorted(atStart.begin(), atStart.end()));

    // The close writes the file again; equal lists mean that no variable was added, lost or moved
    // between start and close.
    engine.Core().CloseEngine();
    EXPECT_EQ(StoredVarNames(engine.game.ReadWritten("settings.xml")), atStart);
}

} // namespace
