// The global save and the SYSTEM variables on disk, as the game sees them through the
// game-state manager: what reaches which file when, and what a global save gives back.

#include "gamestate/GameStateMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "resources/XmlFile.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace krw;

namespace {

// A game folder with the stream loader, a core holding one game state and the manager.
struct Game
{
    // The order counts: the settings file is laid in the folder before the loader opens it, and
    // the manager is made last, when the core, its game state and the window size are in place.
    explicit Game(std::string_view gameSettings)
    {
        game.Settings(R"(NovelTitle="Demo")", gameSettings);
        loader.emplace(game);
        CoreMgr::CreateInstance(&app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        coreVars->windowSize = {1280, 720};
        CGameStateMgr::CreateInstance();
    }
    // Takes things down against the order of the constructor: manager, core, loader. The members
    // go only after this body, so the app whose address the core was given and the folder the
    // loader was opened on both outlive their users.
    ~Game()
    {
        CGameStateMgr::DestroyInstance();
        CoreMgr::DestroyInstance();
        loader.reset();
    }

    CGameStateMgr& States() { return CGameStateMgr::GetInstance(); }
    SysVars& Vars() { return CoreHelper::SysVars(); }
    // Hands out a reference to the live table, so a case changes variables in place, with no call
    // that would tell the manager about it.
    SysVars::UserVars& Table() { return Vars().variables.getCurVal(); }

    // Writes a global save holding the children of "GlobalVars" that fill adds.
    void StoreGlobalSave(const std::function<void(pugi::xml_node)>& fill)
    {
        pugi::xml_document doc;
        fill(doc.append_child("GlobalVars"));
        // A failed assertion only leaves this helper. The calling case records the failure and
        // runs on.
        ASSERT_TRUE(NHelperXML::SaveFile(doc, NHelperXML::GetGlobalSaveFilepath()));
    }
    NFilepath StoredGlobalPath() const { return NHelperXML::GetStoredFilepath(NHelperXML::GetGlobalSaveFilepath()); }
    bool GlobalSaveExists() const
    {
        return CStreamLoadMgr::GetInstance().path_exists(StoredGlobalPath(), CStreamLoadMgr::PATH_WRITE_DIR);
    }
    // The names of the "GlobalVars" children of the global save on disk, in file order,
    // with the variables they hold; none when there is no readable file.
    std::optional<std::vector<std::pair<std::wstring, VNVar>>> StoredGlobals() const
    {
        pugi::xml_document doc;
        // A file that cannot be read gives nullopt and one without variables gives an empty
        // vector. Compared with a Stored value, nullopt is never equal, so a missing file cannot
        // pass for an empty one.
        if (!NHelperXML::LoadFile_FromWriteDirectory(doc, NHelperXML::GetGlobalSaveFilepath()))
            return std::nullopt;
        std::vector<std::pair<std::wstring, VNVar>> vars;
        for (pugi::xml_node var : doc.child("GlobalVars").children())
            vars.emplace_back(NHelper::fromUtf8(var.attribute("name").as_string()), VNVar::CreateFromData(var));
        return vars;
    }
    // GameSettings of the settings file in the write directory; empty when not written.
    pugi::xml_node WrittenGameSettings()
    {
        // The node returned is a handle into the settings member. The next call parses into the
        // same document and makes earlier nodes stale, so read what is needed from one node before
        // asking again.
        if (!game.WrittenExists("settings.xml") || !settings.load_string(game.ReadWritten("settings.xml").c_str()))
            return {};
        return settings.child("Wendmark").child("GameSettings");
    }

    // Declared first and so destroyed last, after the app, the folder and the loader.
    krwtest::ScopedCoreVars coreVars;
    krwtest::GameFolder game;
    krwtest::RecordingApp app;
    // Optional so that the constructor can open it after the settings are written and the
    // destructor can close it while the folder still exists.
    std::optional<krwtest::LoaderSession> loader;
    pugi::xml_document settings;
};

// The element it adds is named "vnvar"; cases below look it up by that name to damage it.
void AppendVar(pugi::xml_node parent, const wchar_t* name, const VNVar& var)
{
    ASSERT_TRUE(var.SaveObjToData(parent, name));
}

VNVar Global(int n) { return VNVar(n, VNVarRange::GLOBAL); }

using Stored = std::vector<std::pair<std::wstring, VNVar>>;

// One scenario: the text for the settings file's GameSettings, and steps that hold their own
// expectations.
struct GlobalCase
{
    const char* name;
    const char* gameSettings;
    std::function<void(Game&)> run;
};

const GlobalCase kGlobalCases[] = {
    {"a first run starts from an empty document and writes the variables in name order", "",
     [](Game& g) {
         // A missing global save is not a failure: the load returns true and the document is
         // simply empty.
         EXPECT_TRUE(g.Vars().LoadGlobalVars());
         EXPECT_EQ(g.States().GetGlobalDoc().first_child(), pugi::xml_node());
         // Put in as b, then a, to show that the file order comes from the names and not from the
         // insertion. The DATA variable must stay out of the file.
         g.Table().emplace(L"b", Global(2));
         g.Table().emplace(L"a", Global(1));
         g.Table().emplace(L"local", VNVar(3, VNVarRange::DATA));
         EXPECT_TRUE(g.States().SaveGlobal(false));
         EXPECT_EQ(g.StoredGlobals(), (Stored{{L"a", Global(1)}, {L"b", Global(2)}}));
     }},
    {"a GLOBAL variable changed after the last save reaches the file at close", "",
     [](Game& g) {
         g.Vars().LoadGlobalVars();
         g.Table().emplace(L"g", Global(1));
         EXPECT_TRUE(g.States().SaveGlobal(false));
         // Written straight through the reference, with nothing marked as changed. The save at
         // close must still notice that 1 became 2.
         g.Table().at(L"g") = Global(2);
         EXPECT_TRUE(g.States().SaveGlobal(true));
         EXPECT_EQ(g.StoredGlobals(), (Stored{{L"g", Global(2)}}));
     }},
    {"SYSTEM variables are written at close, or at every save once marked", R"(Keep="yes")",
     [](Game& g) {
         g.Table().emplace(L"s", VNVar(5, VNVarRange::SYSTEM));
         // An ordinary save with no mark set leaves the settings file unwritten, so the node read
         // next is empty and tests as false.
         g.States().SaveGlobal(false);
         EXPECT_FALSE(g.WrittenGameSettings());
         g.States().SaveGlobal(true);
         pugi::xml_node written = g.WrittenGameSettings();
         // The attribute from the game's own settings survives: the write adds to GameSettings and
         // does not replace it.
         EXPECT_STREQ(written.attribute("Keep").value(), "yes");
         EXPECT_EQ(written.child("vnvar").attribute("name").as_string(), std::string("s"));
         g.Table().at(L"s") = VNVar(6, VNVarRange::SYSTEM);
         // Without this mark the SaveGlobal(false) below would leave the 5 written at close on
         // disk, as the first save of this case shows.
         g.States().MarkSystemVarsDirty();
         g.States().SaveGlobal(false);
         EXPECT_EQ(VNVar::CreateFromData(g.WrittenGameSettings().child("vnvar")), VNVar(6, VNVarRange::SYSTEM));
     }},
    {"the window size is written in window mode 1", R"(vn_win_width="800" vn_win_height="600")",
     [](Game& g) {
         // The 1280 by 720 set in the Game constructor must replace the 800 by 600 of the
         // settings.
         g.States().saveSystemVars_to_disk(true);
         EXPECT_EQ(g.WrittenGameSettings().attribute("vn_win_width").as_int(), 1280);
         EXPECT_EQ(g.WrittenGameSettings().attribute("vn_win_height").as_int(), 720);
     }},
    {"and left alone in the other modes", R"(vn_win_width="800" vn_win_height="600")",
     [](Game& g) {
         for (uint8_t mode : {0, 2, 3, 4})
         {
             g.coreVars->windowMode = mode;
             g.States().saveSystemVars_to_disk(true);
             // An unwritten file would read as 0 here, so 800 shows both that the file was written
             // and that the size was kept. The mode is cast because a uint8_t would print as a
             // character.
             EXPECT_EQ(g.WrittenGameSettings().attribute("vn_win_width").as_int(), 800) << int(mode);
             EXPECT_EQ(g.WrittenGameSettings().attribute("vn_win_height").as_int(), 600) << int(mode);
         }
     }},
    {"deleteglobalinfo twice, then the next save writes the variables again", "",
     [](Game& g) {
         g.Vars().LoadGlobalVars();
         g.Table().emplace(L"g", Global(1));
         ASSERT_TRUE(g.States().SaveGlobal(true));
         ASSERT_TRUE(g.GlobalSaveExists());
         EXPECT_TRUE(g.States().DeleteGlobalSave());
         EXPECT_FALSE(g.GlobalSaveExists());
         // With neither a document held nor a file on disk there is nothing to remove, and that
         // counts as success.
         EXPECT_TRUE(g.States().DeleteGlobalSave());
         EXPECT_TRUE(g.States().SaveGlobal(true)); // no document: no file
         EXPECT_FALSE(g.GlobalSaveExists());
         // Deleting drops the file and the document but not the live table, which is why a later
         // save can write the variable again.
         EXPECT_EQ(g.Table().count(L"g"), 1u);
         // Called for its effect: the manager holds a document again, and only then does
         // SaveGlobal produce a file.
         g.States().GetGlobalDoc();
         EXPECT_TRUE(g.States().SaveGlobal(false));
         EXPECT_EQ(g.StoredGlobals(), (Stored{{L"g", Global(1)}}));
     }},
    {"deleteglobalinfo on a fresh game: the document is held, its file was never written", "",
     [](Game& g) {
         g.Vars().LoadGlobalVars();
         // The load left a document held, so a file is expected and its absence gives false. That
         // call also drops the document, so the second one has nothing to do and returns true.
         EXPECT_FALSE(g.States().DeleteGlobalSave());
         EXPECT_TRUE(g.States().DeleteGlobalSave());
     }},
    {"a global save that cannot be removed", "",
     [](Game& g) {
         // A folder with a file in it where the file goes: it exists and will not go.
         g.game.Temp().WriteFile("write/SaveData/global0.mcdat/inside", "x");
         // Makes the manager hold a document, so that the deletion really tries to remove the
         // path.
         g.States().GetGlobalDoc();
         EXPECT_FALSE(g.States().DeleteGlobalSave());
         // The document is forgotten all the same.
         EXPECT_TRUE(g.States().DeleteGlobalSave());
     }},
    {"a child without a name is read under the empty name", "",
     [](Game& g) {
         g.StoreGlobalSave([](pugi::xml_node vars) {
             AppendVar(vars, L"x", Global(4));
             vars.child("vnvar").remove_attribute("name");
         });
         EXPECT_TRUE(g.Vars().LoadGlobalVars());
         // Stops this case before at(), which would throw on a missing key.
         ASSERT_EQ(g.Table().count(L""), 1u);
         EXPECT_EQ(g.Table().at(L""), Global(4));
     }},
    {"of two children of one name the first is read", "",
     [](Game& g) {
         g.StoreGlobalSave([](pugi::xml_node vars) {
             AppendVar(vars, L"dup", Global(1));
             AppendVar(vars, L"dup", Global(2));
         });
         // Must exist before the load, since it is the load that logs the duplicate.
         krwtest::LogCapture log;
         EXPECT_TRUE(g.Vars().LoadGlobalVars());
         EXPECT_EQ(g.Table().at(L"dup"), Global(1));
         EXPECT_EQ(log.Count(L"attempting to load global var: 'dup' that is already loaded"), 1u);
     }},
    {"every child is read as it stands: another range, or the default record of a broken one", "",
     [](Game& g) {
         g.StoreGlobalSave([](pugi::xml_node vars) {
             AppendVar(vars, L"before", Global(1));
             AppendVar(vars, L"sys", VNVar(2, VNVarRange::SYSTEM));
             // Has a name but no value or range, so it is read as a default VNVar and the child
             // after it is still loaded.
             vars.append_child("vnvar").append_attribute("name").set_value("broken");
             AppendVar(vars, L"after", Global(3));
         });
         EXPECT_TRUE(g.Vars().LoadGlobalVars());
         EXPECT_EQ(g.Table().at(L"before"), Global(1));
         EXPECT_EQ(g.Table().at(L"after"), Global(3));
         EXPECT_EQ(g.Table().at(L"sys"), VNVar(2, VNVarRange::SYSTEM));
         EXPECT_EQ(g.Table().at(L"broken"), VNVar());
     }},
};

TEST(GlobalVarsTest, WhatReachesTheFilesAndWhatComesBack)
{
    for (const GlobalCase& c : kGlobalCases)
    {
        SCOPED_TRACE(c.name);
        // Built inside the loop, so each case gets new singletons and a new folder and none
        // depends on the cases before it.
        Game game(c.gameSettings);
        c.run(game);
    }
}

} // namespace
