// Saving the running engine into slots and rollback points and loading it back, on the
// engine started in-process on a temporary game folder.

#include "gamestate/GameStateMgr.h"

#include "buffers/Texture.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/Clickable.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/EventFunctionQueues.h"
#include "core/VNLayerMgr.h"
#include "foundation/DataCheck.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "foundation/Helper.h"
#include "input/InputMgr.h"
#include "objects/NRoot.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "render/RenderMgr.h"
#include "render/gl/Context.h"
#include "resources/NFilepath.h"
#include "resources/XmlFile.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "script/TemporaryParseInfo.h"
#include "sprites/NEmpty.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"
#include "support/OffscreenGL.h"
#include "support/XmlText.h"
#include "text/NTextbox.h"
#include "components/Node.h"
#include "tilemaps/ColliderMgr.h"
#include "tweens/StateLoop.h"
#include "tweens/VarChecker.h"

#include <gtest/gtest.h>
#include <fmt/xchar.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

using namespace krw;

namespace {

class SaveLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The game's own scripts: the command texts a save may bring back are theirs.
        engine.game.Data("Scripts/handlers.txt", "event load after allowRender true\n"
                                                 "event load after \"allowRender true | inputLock false\"\n"
                                                 "keyDown f9 quickLoad\n"
                                                 "button slot{{n}} 10 10 1 datavar saves_pick = {{n}}\n"
                                                 "commandMacro note SystemLog\n"
                                                 "touchableRes btn_idle.png btn_hover.png btn_down.png \"\" click.wav\n"
                                                 "wait 500\n"
                                                 "varChecker score_watch score \"SystemLog score_changed\"\n");
        engine.game.Data("Scripts/loop.txt", "bookmark idle\nwait 100000\n");
        ASSERT_TRUE(engine.Init());
        Tick();
        CVNLayerMgr::GetInstance().SetTemporaryLineQueue(
            [this](const std::wstring& label, const std::wstring& line) { eventsRun.push_back(label + L" " + line); });
        ForgetReportedDataChecks();
    }

    void Tick(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
        {
            engine.clock.AdvanceMs(20);
            engine.Core().Update();
        }
    }

    static CGameStateMgr& States() { return CGameStateMgr::GetInstance(); }
    static NFilepath Slot(int slot) { return NFilepath(L"SaveData/saveslot" + std::to_wstring(slot)); }
    static bool Save(int slot)
    {
        CGameStateMgr::SaveOptions options;
        options.take_screenshot = false;
        return States().saveSaveData(Slot(slot), options);
    }
    static bool Load(int slot) { return States().loadSaveData(Slot(slot), CGameStateMgr::LoadOptions()); }
    // The slot file as the save folder stores it: ciphered, without settings_dev.xml.
    static std::string StoredName(int slot) { return "SaveData/saveslot" + std::to_string(slot) + ".mcdat"; }
    bool SlotFileExists(int slot) const { return engine.game.WrittenExists(StoredName(slot)); }

    // The slot's document as text, without the save time.
    static std::string DocumentText(pugi::xml_document& doc)
    {
        doc.child("Info").remove_attribute("date");
        return krwtest::XmlText(doc, "\t");
    }
    static std::string SlotText(int slot)
    {
        pugi::xml_document doc;
        if (!NHelperXML::LoadFile_FromWriteDirectory(doc, NFilepath(L"SaveData/saveslot" + std::to_wstring(slot) + L".xml")))
            return {};
        return DocumentText(doc);
    }
    static std::vector<std::string> TopElements(const pugi::xml_node& doc)
    {
        std::vector<std::string> names;
        for (pugi::xml_node child : doc.children())
            names.emplace_back(child.name());
        return names;
    }

    // Objects and variables away from a fresh game.
    static void BuildScene()
    {
        ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(NEmpty::Create(L"stage")));
        ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(NEmpty::Create(L"actor")));
        SysVars& vars = CoreHelper::SysVars();
        vars.variables.getCurVal().insert_or_assign(L"score", VNVar(10, VNVarRange::DATA));
        vars.variables.getCurVal().insert_or_assign(L"route", VNVar(L"north", VNVarRange::DATA));
        // As a game that loads does, a handler that lets rendering go on after a load.
        vars.events.setCurVal({{L"load", {{1, L"allowRender true"}}}});
        CColliderMgr::GetInstance().GetCollisionGroupID(L"walls");
    }
    // Changes what BuildScene made.
    static void ChangeScene()
    {
        ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(NEmpty::Create(L"intruder")));
        SysVars& vars = CoreHelper::SysVars();
        vars.variables.getCurVal().insert_or_assign(L"score", VNVar(99, VNVarRange::DATA));
        vars.variables.getCurVal().erase(L"route");
        vars.rollbackPointsMax.setCurVal(7);
        CColliderMgr::GetInstance().GetCollisionGroupID(L"floor");
    }
    static std::vector<std::wstring> RootChildren()
    {
        std::vector<std::wstring> names;
        CNode* root = CoreHelper::Entities().pRoot->GetAbstractState().FindComponent<CNode>();
        for (const auto& child : root->GetChildren())
            names.push_back(child->GetName());
        return names;
    }

    krwtest::EngineHarness engine;
    krwtest::LogCapture log;
    std::vector<std::wstring> eventsRun;
};

const std::vector<std::string> kNineElements{"Info",         "CParserMgr",     "TextTables",  "Entities", "CTweenMgr",
                                             "CColliderMgr", "CPathfinderMgr", "SysEntities", "SysVars"};

TEST_F(SaveLoadTest, EverySaveHoldsTheNineElementsInOrder)
{
    const struct
    {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::string> sysEntities;
    } cases[] = {
        {"a fresh game", [] {}, {"Backlog", "Camera", "MouseCursor"}},
        {"objects, variables and groups", [] { BuildScene(); }, {"Backlog", "Camera", "MouseCursor"}},
        {"no backlog", [] { CoreHelper::Entities().pBacklog.reset(); }, {"Camera", "MouseCursor"}},
    };
    int slot = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.prepare();
        ASSERT_TRUE(Save(slot));
        pugi::xml_document doc;
        ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NFilepath(L"SaveData/saveslot" + std::to_wstring(slot) + L".xml")));
        EXPECT_EQ(TopElements(doc), kNineElements);
        EXPECT_EQ(TopElements(doc.child("SysEntities")), c.sysEntities);
        ++slot;
    }
    EXPECT_TRUE(log.Contains(L"\nSAVE STARTED"));
    EXPECT_TRUE(log.Contains(L"SAVE COMPLETE \n"));
    EXPECT_TRUE(log.Contains(L"(save: overall. /savedata/saveslot1.xml)"));
}

TEST_F(SaveLoadTest, InfoCarriesTheDateAndTheCurrentTextOnOneLine)
{
    SysVars& vars = CoreHelper::SysVars();
    const struct
    {
        const char* name;
        const wchar_t* textbox;
        SaveTextMethod method;
        const char* text; // null: no "text" attribute
    } cases[] = {
        {"no textbox", L"", SaveTextMethod::single_line, nullptr},
        {"two lines joined by one blank", L"msg", SaveTextMethod::single_line, "first line second line"},
        {"line feeds kept", L"msg", SaveTextMethod::keep_newlines, "first line\nsecond line"},
    };
    auto textbox = std::make_shared<NTextbox>(NType::textbox, L"msg", 100, 100);
    // The line as laid out, not the text that holds the whole page.
    textbox->GetState(NStateGetMethod::PUSH).text = L"an earlier line first line\nsecond line";
    textbox->GetState(NStateGetMethod::PUSH).wrapped_text = L"first line\nsecond line";
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(textbox));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        vars.curUseTextareaName.setCurVal(c.textbox);
        vars.save_text_method.setCurVal(c.method);
        CGameStateMgr::SaveOptions options;
        options.in_memory = true;
        ASSERT_TRUE(States().saveSaveData(NFilepath(L"point"), options));
        const pugi::xml_node info = States().GetRollbackPoints().front().doc->child("Info");
        EXPECT_TRUE(info.attribute("date"));
        EXPECT_EQ(static_cast<bool>(info.attribute("text")), c.text != nullptr);
        EXPECT_STREQ(info.attribute("text").as_string(), c.text ? c.text : "");
    }
}

// The save's date takes its form from vn_save_time_format wherever a script can set it:
// a variable of the running script, a global or a data variable; unset, it reads "undefined".
TEST_F(SaveLoadTest, TheDateTakesItsFormatFromTheScriptLocalGlobalOrDataVariable)
{
    Tick(2);
    const std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser();
    ASSERT_TRUE(main);
    const struct
    {
        const wchar_t* line;
        const char* date; // the date's form
    } cases[] = {
        {L"var vn_save_time_format = \"%d.%m.%Y\"", R"(\d\d\.\d\d\.\d{4})"},
        {L"globalvar vn_save_time_format = \"%Y/%m/%d\"", R"(\d{4}/\d\d/\d\d)"},
        {L"datavar vn_save_time_format = \"%H:%M on %d-%m\"", R"(\d\d:\d\d on \d\d-\d\d)"},
        {nullptr, "undefined"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line ? NHelper::toUtf8(c.line) : "no format");
        main->variables.pushCurVal().erase(L"vn_save_time_format");
        CoreHelper::SysVars().variables.pushCurVal().erase(L"vn_save_time_format");
        if (c.line)
        {
            ParseInfo line(c.line);
            line.source_parser_unique_id = main->unique_id;
            ASSERT_EQ(ExecuteLine(line), CMD_OK);
        }
        ASSERT_EQ(main->variables.getCurVal().count(L"vn_save_time_format"), c.line && c.line[0] == L'v' ? 1u : 0u);
        CGameStateMgr::SaveOptions options;
        options.in_memory = true;
        ASSERT_TRUE(States().saveSaveData(NFilepath(L"point"), options));
        const std::string date = States().GetRollbackPoints().front().doc->child("Info").attribute("date").as_string();
        EXPECT_TRUE(std::regex_match(date, std::regex(c.date))) << "date=\"" << date << '"';
    }
}

TEST_F(SaveLoadTest, ARefusedOrInMemorySaveWritesNoFile)
{
    // A save or a load while a load is pending, each asked for twice: every refusal is
    // logged, not only the first of the process.
    ASSERT_TRUE(Save(2));
    CoreHelper::CoreVars().engineState = EngineState::loadApply;
    EXPECT_FALSE(Save(3));
    EXPECT_FALSE(Save(3));
    EXPECT_FALSE(Load(2));
    EXPECT_FALSE(Load(2));
    CoreHelper::CoreVars().engineState = EngineState::normal;
    EXPECT_EQ(log.Count(L"FAILED CHECK: engineState == EngineState::normal \n"), 2u);
    EXPECT_EQ(log.Count(L"FAILED CHECK: krw::CoreHelper::CoreVars().engineState == EngineState::normal \n"), 2u);
    EXPECT_FALSE(SlotFileExists(3));

    // A thumbnail made but not written: the thumbnail comes first, so the save stops there.
    std::filesystem::create_directories(engine.game.WritePath() / "SaveData" / "saveslot6.png" / "blocked");
    CGameStateMgr::SaveOptions thumbnail;
    thumbnail.screenshot_width = 32;
    thumbnail.screenshot_height = 18;
    EXPECT_FALSE(States().saveSaveData(Slot(6), thumbnail));
    EXPECT_TRUE(log.Contains(L"ERROR. failed to save screenshot. slot: /savedata/saveslot6"));
    EXPECT_FALSE(SlotFileExists(6));

    // In memory: a point at the front, no file, no tracker, no global save.
    const bool globalBefore = engine.game.WrittenExists(
        NHelper::toUtf8(NHelperXML::GetStoredFilepath(NHelperXML::GetGlobalSaveFilepath()).GetRelativePath()));
    CGameStateMgr::SaveOptions memory;
    memory.in_memory = true;
    ASSERT_TRUE(States().saveSaveData(NFilepath(L"first"), memory));
    ASSERT_TRUE(States().saveSaveData(Slot(5), memory));
    ASSERT_EQ(States().GetRollbackPoints().size(), 2u);
    EXPECT_EQ(States().GetRollbackPoints().front().name, L"/savedata/saveslot5");
    EXPECT_EQ(TopElements(*States().GetRollbackPoints().front().doc), kNineElements);
    EXPECT_FALSE(SlotFileExists(5));
    EXPECT_FALSE(engine.game.WrittenExists("SaveData/saveslot5.png"));
    EXPECT_EQ(engine.game.WrittenExists(NHelper::toUtf8(
                  NHelperXML::GetStoredFilepath(NHelperXML::GetGlobalSaveFilepath()).GetRelativePath())),
              globalBefore);
    EXPECT_TRUE(log.Contains(L"(save: in-memory. /savedata/saveslot5.xml)"));
}

TEST_F(SaveLoadTest, ALoadBringsBackTheSavedGameAtTheEndOfTheTick)
{
    BuildScene();
    ASSERT_TRUE(Save(1));
    const std::string saved = SlotText(1);
    ASSERT_FALSE(saved.empty());

    ChangeScene();
    CGameStateMgr::SaveOptions memory;
    memory.in_memory = true;
    ASSERT_TRUE(States().saveSaveData(NFilepath(L"older"), memory));

    log.Clear();
    ASSERT_TRUE(Load(1));
    // A key trigger queued after the load in the same tick.
    bool keyTriggerRan = false;
    engine.Core().PushEventFunction(EventFunction::KeyTrigger(L"f5", [&keyTriggerRan] { keyTriggerRan = true; }),
                                    EventPushMode::Append);
    EXPECT_EQ(CoreHelper::CoreVars().engineState, EngineState::loadApply);
    // A second load in the same tick is refused.
    EXPECT_FALSE(Load(1));
    EXPECT_EQ(RootChildren(), (std::vector<std::wstring>{L"stage", L"actor", L"intruder"}));
    Tick();

    EXPECT_EQ(CoreHelper::CoreVars().engineState, EngineState::normal);
    EXPECT_EQ(RootChildren(), (std::vector<std::wstring>{L"stage", L"actor"}));
    EXPECT_EQ(CoreHelper::SysVars().variables.getCurVal().at(L"score").GetNumber(), 10.0);
    EXPECT_EQ(CoreHelper::SysVars().rollbackPointsMax.getCurVal(), 0);
    EXPECT_TRUE(States().GetRollbackPoints().empty());
    // Queued before the pass, the key trigger is in the batch the load runs in: the load's
    // clearing leaves that batch, so it runs after the load.
    EXPECT_TRUE(keyTriggerRan);
    // The running script's read marks are saved first, then the load begins.
    const std::vector<std::wstring> texts = log.Texts();
    const auto firstWith = [&texts](std::wstring_view text) {
        return std::find_if(texts.begin(), texts.end(),
                            [text](const std::wstring& line) { return line.find(text) != std::wstring::npos; }) -
               texts.begin();
    };
    const auto marksSaved = firstWith(L"[Parser::SaveCurReadlineTracker] saved. filename: /scripts/main.txt");
    const auto started = firstWith(L"\nLOAD STARTED");
    ASSERT_LT(started, static_cast<std::ptrdiff_t>(texts.size()));
    EXPECT_LT(marksSaved, started);
    EXPECT_TRUE(log.Contains(L"LOAD COMPLETE \n\n"));
    EXPECT_EQ(eventsRun, (std::vector<std::wstring>{L"event: 'load' type: '1' allowRender true"}));
    // Drawing waits for the script's "load" handler, which lets it go on again.
    EXPECT_FALSE(CoreHelper::SysVars().allow_render.getCurVal());
    ASSERT_EQ(ExecuteLine(ParseInfo(L"allowRender true")), CMD_OK);
    ASSERT_EQ(ExecuteLine(ParseInfo(L"inputLock false")), CMD_OK);

    ASSERT_TRUE(Save(2));
    EXPECT_EQ(SlotText(2), saved);
    // The group table came back: the next new name continues after "walls".
    EXPECT_EQ(CColliderMgr::GetInstance().GetCollisionGroupID(L"floor"), 2);
}

// A load applies the player's settings as GameSettings of settings.xml holds them, not as the
// running game has them: values changed since the file was written come back as the file
// has them, unless the script marked them with saveSystemVars, which has the global save
// before the load write them there. The reading modes stop as with every load, and the
// save's own variables come back.
TEST_F(SaveLoadTest, ALoadAppliesTheGameSettingsOfTheSettingsFile)
{
    BuildScene();
    ASSERT_TRUE(Save(1));
    const std::string file = engine.game.ReadWritten("settings.xml");
    ASSERT_FALSE(file.empty());

    const struct
    {
        const wchar_t* name;
        VNVar changed;
        VNVar inFile;
    } settings[] = {
        {L"vn_sysMasterVolume", VNVar(80, VNVarRange::SYSTEM), VNVar(100, VNVarRange::SYSTEM)},
        {L"vn_sysBgmVolume", VNVar(0, VNVarRange::SYSTEM), VNVar(100, VNVarRange::SYSTEM)},
        {L"vn_sysSfxVolume", VNVar(37.5f, VNVarRange::SYSTEM), VNVar(100, VNVarRange::SYSTEM)},
        {L"vn_sysBgmVolumeOn", VNVar(false, VNVarRange::SYSTEM), VNVar(true, VNVarRange::SYSTEM)},
        {L"vn_sysTextSpeed", VNVar(0, VNVarRange::SYSTEM), VNVar(30, VNVarRange::SYSTEM)},
        {L"vn_sysAutoWait", VNVar(1200, VNVarRange::SYSTEM), VNVar(4500, VNVarRange::SYSTEM)},
    };
    for (const bool marked : {false, true})
    {
        SCOPED_TRACE(marked ? "marked with saveSystemVars" : "not marked");
        SysVars::UserVars& running = CoreHelper::SysVars().variables.getCurVal();
        for (const auto& setting : settings)
            running.insert_or_assign(setting.name, setting.changed);
        running.insert_or_assign(L"vn_sysTextAutoOn", VNVar(true, VNVarRange::SYSTEM));
        if (marked)
        {
            ASSERT_EQ(ExecuteLine(ParseInfo(L"saveSystemVars")), CMD_OK);
        }
        ChangeScene();

        ASSERT_TRUE(Load(1));
        Tick();
        ASSERT_EQ(CoreHelper::CoreVars().engineState, EngineState::normal);
        const SysVars::UserVars& loaded = CoreHelper::SysVars().variables.getCurVal();
        for (const auto& setting : settings)
        {
            SCOPED_TRACE(NHelper::toUtf8(setting.name));
            ASSERT_EQ(loaded.count(setting.name), 1u);
            EXPECT_TRUE(loaded.at(setting.name) == (marked ? setting.changed : setting.inFile));
        }
        // Untouched settings keep what the file gave them.
        EXPECT_EQ(loaded.at(L"vn_sysAutoSpeed").GetNumber(), 50.0);
        EXPECT_FALSE(loaded.at(L"vn_sysTextAutoOn").GetBool());
        EXPECT_EQ(loaded.at(L"score").GetNumber(), 10.0);
        // The load itself leaves the file alone; the global save before it wrote what was marked.
        EXPECT_EQ(engine.game.ReadWritten("settings.xml") == file, !marked);
    }
}

TEST_F(SaveLoadTest, ALoadOfAMissingSlotChangesNothing)
{
    BuildScene();
    EXPECT_FALSE(CGameStateMgr::SaveSlotExists(L"7"));
    ASSERT_TRUE(Load(7));
    Tick();
    EXPECT_TRUE(log.Contains(L"load failed. slot: '/savedata/saveslot7'"));
    EXPECT_EQ(CoreHelper::CoreVars().engineState, EngineState::normal);
    EXPECT_EQ(RootChildren(), (std::vector<std::wstring>{L"stage", L"actor"}));
}

// A document that must not load, made from a good save.
struct BrokenCase
{
    const char* name;
    std::function<void(pugi::xml_document&)> breakIt;
};

TEST_F(SaveLoadTest, ADocumentThatDoesNotLoadLeavesTheRunningGameAsItWas)
{
    // The main script read to its end, so that the parser stands still between saves.
    Tick(2);
    BuildScene();
    ASSERT_TRUE(Save(1));
    pugi::xml_document good;
    ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(good, NFilepath(L"SaveData/saveslot1.xml")));
    // The pointer stays where the player left it through a failed load; a load that
    // succeeds puts it back at the window's origin.
    ASSERT_TRUE(CInputMgr::Exists());
    CInputMgr& input = CInputMgr::GetInstance();
    input.ResetMousePosition();
    const auto origin = input.GetMousePosition();
    input.UpdateMouseKrwPosition({120.0f, 80.0f});
    const auto moved = input.GetMousePosition();
    ASSERT_NE(moved.x, origin.x);
    Tick(); // the cursor object follows the pointer

    ChangeScene();
    ASSERT_TRUE(Save(2));
    const std::string running = SlotText(2);

    const BrokenCase cases[] = {
        {"no SysVars", [](pugi::xml_document& doc) { doc.remove_child("SysVars"); }},
        {"a foreign child of the button groups",
         [](pugi::xml_document& doc) {
             doc.child("SysVars").child("Settings").child("btn_wait_group_prefixes").append_child("group").append_child("names");
         }},
        {"a parser whose script is missing",
         [](pugi::xml_document& doc) {
             for (pugi::xpath_node found : doc.child("CParserMgr").select_nodes(".//*[@script_filepath]"))
                 found.node().attribute("script_filepath").set_value("/scripts/gone.txt");
         }},
        {"an unknown child of the collider element", [](pugi::xml_document& doc) { doc.child("CColliderMgr").append_child("Stranger"); }},
        {"a camera without its object", [](pugi::xml_document& doc) { doc.child("SysEntities").child("Camera").remove_child("obj"); }},
        {"a text table from outside the data folder",
         [](pugi::xml_document& doc) {
             pugi::xml_node tables = doc.child("TextTables");
             tables.remove_attribute("_col_to_read");
             tables.append_attribute("_col_to_read") = "en";
             pugi::xml_node table = tables.append_child("Table");
             table.append_attribute("krw_filepath_from_top") = "../x.csv";
             table.append_attribute("next_line_to_read") = "0";
         }},
        {"an empty text-table column",
         [](pugi::xml_document& doc) {
             pugi::xml_node tables = doc.child("TextTables");
             tables.remove_attribute("_col_to_read");
             tables.append_attribute("_col_to_read") = "";
         }},
        {"more text macros than a table holds",
         [](pugi::xml_document& doc) {
             pugi::xml_node table = doc.child("SysVars").child("StringMacros");
             for (int i = 0; i <= 4096; ++i)
             {
                 pugi::xml_node macro = table.append_child("info");
                 macro.append_attribute("regex") = ("m" + std::to_string(i)).c_str();
                 macro.append_attribute("result") = "x";
             }
         }},
        {"a command macro longer than a macro may be",
         [](pugi::xml_document& doc) {
             pugi::xml_node macro = doc.child("SysVars").child("CommandMacros").append_child("info");
             macro.append_attribute("registered_command") = "say";
             macro.append_attribute("result") = std::string(65537, 'a').c_str();
         }},
        {"an empty screen-space stack",
         [](pugi::xml_document& doc) {
             pugi::xml_node stack = doc.child("SysVars").child("Settings").child("screenSpaceStack");
             while (stack.first_child())
                 stack.remove_child(stack.first_child());
         }},
    };
    int slot = 10;
    for (const BrokenCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        pugi::xml_document broken;
        broken.reset(good);
        c.breakIt(broken);
        ASSERT_TRUE(NHelperXML::SaveFile(broken, NFilepath(L"SaveData/saveslot" + std::to_wstring(slot) + L".xml")));
        log.Clear();
        ForgetReportedDataChecks();
        ASSERT_TRUE(Load(slot));
        Tick();
        EXPECT_TRUE(log.Contains(L"load failed. slot: '/savedata/saveslot" + std::to_wstring(slot) + L"'"));
        EXPECT_EQ(CoreHelper::CoreVars().engineState, EngineState::normal);
        EXPECT_EQ(input.GetMousePosition().x, moved.x);
        EXPECT_EQ(input.GetMousePosition().y, moved.y);
        ASSERT_TRUE(Save(3));
        EXPECT_EQ(SlotText(3), running);
        ++slot;
    }
    // Bytes that are no document: text that is not XML, and a ciphered file cut short.
    const std::string stored = engine.game.ReadWritten(StoredName(1));
    const struct
    {
        const char* name;
        std::string bytes;
    } files[] = {{"not XML", "this is no document"}, {"truncated", stored.substr(0, stored.size() / 2)}};
    for (const auto& f : files)
    {
        SCOPED_TRACE(f.name);
        engine.game.Temp().WriteFile("write/" + StoredName(slot), f.bytes);
        log.Clear();
        ASSERT_TRUE(Load(slot));
        Tick();
        EXPECT_TRUE(log.Contains(L"load failed. slot: '/savedata/saveslot" + std::to_wstring(slot) + L"'"));
        EXPECT_EQ(CoreHelper::CoreVars().engineState, EngineState::normal);
        ASSERT_TRUE(Save(3));
        EXPECT_EQ(SlotText(3), running);
        ++slot;
    }
    // The next load works (and, as the script's "load" handler does, drawing goes on).
    ASSERT_TRUE(Load(1));
    Tick();
    EXPECT_EQ(input.GetMousePosition().x, origin.x);
    EXPECT_EQ(input.GetMousePosition().y, origin.y);
    ASSERT_EQ(ExecuteLine(ParseInfo(L"allowRender true")), CMD_OK);
    ASSERT_EQ(ExecuteLine(ParseInfo(L"inputLock false")), CMD_OK);
    ASSERT_TRUE(Save(3));
    EXPECT_EQ(SlotText(3), SlotText(1));
}

// A script waiting when a load fails goes on waiting: the failed load gives back the
// parsers as they were, each in its state, with the time it has waited so far.
TEST_F(SaveLoadTest, AWaitingScriptStillWaitsAfterAFailedLoad)
{
    Tick(2);
    const std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser();
    ASSERT_TRUE(main);
    ParseInfo wait(L"wait 100000");
    wait.source_parser_unique_id = main->unique_id;
    ASSERT_EQ(ExecuteLine(wait), CMD_OK);
    Tick();
    ASSERT_EQ(main->getParserState(), ParserState::WAIT_TIME);
    const int32_t line = main->readlineno;

    engine.game.Temp().WriteFile("write/" + StoredName(5), "this is no document");
    log.Clear();
    ASSERT_TRUE(Load(5));
    Tick();
    ASSERT_TRUE(log.Contains(L"load failed. slot: '/savedata/saveslot5'"));
    EXPECT_TRUE(log.ErrorsLoggedIn(L"load failed.", L"loadSaveData"));
    ASSERT_EQ(CParserMgr::GetInstance().MainParser(), main);
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_TIME);
    EXPECT_EQ(main->readlineno, line);
    Tick(5);
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_TIME) << "still waiting, not released by the load";
}

TEST_F(SaveLoadTest, AnUnknownObjectTypeIsSkippedWithItsLine)
{
    BuildScene();
    ASSERT_TRUE(Save(1));
    pugi::xml_document doc;
    ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NFilepath(L"SaveData/saveslot1.xml")));
    pugi::xml_node actor = doc.child("Entities").find_node([](pugi::xml_node node) {
        return std::string_view(node.name()) == "obj" && std::string_view(node.attribute("name").as_string()) == "actor";
    });
    ASSERT_TRUE(actor);
    actor.attribute("nType").set_value("999");
    ASSERT_TRUE(NHelperXML::SaveFile(doc, NFilepath(L"SaveData/saveslot2.xml")));
    ASSERT_TRUE(Load(2));
    Tick();
    EXPECT_FALSE(log.Contains(L"load failed"));
    EXPECT_EQ(RootChildren(), (std::vector<std::wstring>{L"stage"}));
}

// The lines a save file says were queued when it was written come back only when the game's
// scripts hold them: each crafted line is dropped with its warning line, and a script that
// waited for it goes on; the scripts' own line runs after the load as it would have run.
TEST_F(SaveLoadTest, TheQueuedLinesOfASaveFileComeBackOnlyWhenTheGamesScriptsHoldThem)
{
    Tick(2);
    BuildScene();
    ASSERT_TRUE(Save(1));
    ASSERT_TRUE(Save(2));
    pugi::xml_document doc;
    ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NFilepath(L"SaveData/saveslot1.xml")));
    pugi::xml_node queue = doc.child("CParserMgr").child("_parse_info_temporaries");
    ASSERT_TRUE(queue);
    pugi::xml_node mainParser = doc.child("CParserMgr").child("Parsers").first_child();
    const char* lines[] = {"open not_there.txt", "lua error('ran from the save')", "savedelete 2",
                           "datavar saves_pick = 3"};
    int id = 40;
    for (const char* line : lines)
    {
        pugi::xml_node info = queue.append_child("info");
        info.append_attribute("line") = line;
        // Queued and not yet run: it begins at its first segment.
        info.append_attribute("continue_parsing_command_index") = 0;
        info.append_attribute("unique_id") = id;
        info.append_attribute("suspend_parsers_until_started") = true;
        info.append_attribute("block_source_parser_until_finished") = true;
        // The parser waits for the line, as a blocking line makes it.
        mainParser.child("waiting_for_temp_parse_ids").append_child("name").append_attribute("val") = id;
        ++id;
    }
    ASSERT_TRUE(NHelperXML::SaveFile(doc, NFilepath(L"SaveData/saveslot3.xml")));

    log.Clear();
    ASSERT_TRUE(Load(3));
    Tick(3);
    EXPECT_FALSE(log.Contains(L"load failed"));
    EXPECT_EQ(log.Count(L"is not restored"), 3u);
    for (const char* line : {"open not_there.txt", "lua error('ran from the save')", "savedelete 2"})
        EXPECT_TRUE(log.Contains(L"load: /savedata/saveslot3.xml: the command of queued line is not restored, no "
                                 L"script of the game holds it: '" +
                                 NHelper::fromUtf8(line) + L"'"))
            << line;
    EXPECT_FALSE(log.Contains(L"could not execute"));
    EXPECT_EQ(log.Count(L"ran from the save"), 1u) << "only the warning quotes it";
    EXPECT_TRUE(CGameStateMgr::SaveSlotExists(L"2"));
    // The scripts' line ran, and nothing is left waiting.
    const SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
    ASSERT_EQ(vars.count(L"saves_pick"), 1u);
    EXPECT_EQ(vars.at(L"saves_pick").GetNumber(), 3.0);
    EXPECT_TRUE(CParserMgr::GetInstance().GetTemporaries().empty());
    const std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser();
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->waiting_for_temp_parse_ids.empty());
    // What the game itself runs after the load works as always.
    ASSERT_EQ(ExecuteLine(ParseInfo(L"savedelete 2")), CMD_OK);
    EXPECT_FALSE(CGameStateMgr::SaveSlotExists(L"2"));
}

// A save file restores state, not commands: a command text it carries comes back only when
// the game's scripts hold it. Each crafted text is dropped with its warning line, and the
// rest of the save loads.
TEST_F(SaveLoadTest, TheCommandsOfASaveFileComeBackOnlyWhenTheGamesScriptsHoldThem)
{
    Tick(2);
    BuildScene();
    const std::shared_ptr<NObj> actor = CObjHelper::getObjWithName(L"actor");
    ASSERT_TRUE(actor);
    // A checker of the score, whose expression a load evaluates at once.
    ASSERT_TRUE(actor->GetAbstractState().FindComponent<CNode>()->AddChild(
        NVarChecker::Create(L"actor_watch", L"score", L"SystemLog score_changed")));
    // The actor's state loop, saved before its script started: a load starts it.
    ASSERT_TRUE(actor->GetAbstractState().FindComponent<CNode>()->AddChild(
        NStateLoop::Create(L"actor_loop", L"actor", L"loop.txt", L"idle", L"")));
    ASSERT_TRUE(Save(1));
    pugi::xml_document good;
    ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(good, NFilepath(L"SaveData/saveslot1.xml")));
    const std::wstring screenSpace = CoreHelper::SysVars().screenSpaceStack.getCurVal().back().name;

    const auto setLoadHandler = [](const char* command) {
        return [command](pugi::xml_document& doc) {
            for (pugi::xml_node trigger : doc.child("SysVars").child("Events").children())
                if (std::string_view(trigger.attribute("event").value()) == "load")
                    trigger.attribute("cmd").set_value(command);
        };
    };
    const auto actorClickable = [](const char* command) {
        return [command](pugi::xml_document& doc) {
            pugi::xml_node actor = doc.child("Entities").find_node([](pugi::xml_node node) {
                return std::string_view(node.name()) == "obj" && std::string_view(node.attribute("name").value()) == "actor";
            });
            actor.child("components").append_child("CClickable").append_attribute("on_clicked_up_krw_command") = command;
        };
    };
    const auto savedObject = [](pugi::xml_document& doc, std::string_view name) {
        return doc.child("Entities").find_node([name](pugi::xml_node node) {
            return std::string_view(node.name()) == "obj" && std::string_view(node.attribute("name").value()) == name;
        });
    };
    const auto actorOnDestroy = [&savedObject](const char* command) {
        return [command, &savedObject](pugi::xml_document& doc) {
            pugi::xml_node node = savedObject(doc, "actor").child("components").child("CNode");
            node.remove_attribute("_on_destroy");
            node.append_attribute("_on_destroy") = command;
        };
    };
    const auto actorOnDestroyText = []() -> std::wstring {
        const std::shared_ptr<NObj> actor = CObjHelper::getObjWithName(L"actor");
        return actor ? actor->GetAbstractState().FindComponent<CNode>()->_on_destroy : L"(no actor)";
    };
    const auto loopField = [&savedObject](const char* field, const char* value) {
        return [field, value, &savedObject](pugi::xml_document& doc) {
            savedObject(doc, "actor_loop").child("properties").attribute(field).set_value(value);
        };
    };
    const auto loopFile = []() -> std::wstring {
        const std::shared_ptr<NObj> loop = CObjHelper::getObjWithName(L"actor_loop");
        return loop ? std::static_pointer_cast<NStateLoop>(loop)->GetState().loop_cmd_filepath : L"(no loop)";
    };
    const auto loopState = []() -> std::wstring {
        const std::shared_ptr<NObj> loop = CObjHelper::getObjWithName(L"actor_loop");
        return loop ? std::static_pointer_cast<NStateLoop>(loop)->GetState().state : L"(no loop)";
    };
    const auto checkerEquation = [&savedObject](const char* equation) {
        return [equation, &savedObject](pugi::xml_document& doc) {
            savedObject(doc, "actor_watch").child("properties").attribute("_check_var_equation").set_value(equation);
        };
    };
    const auto checkerEquationText = []() -> std::wstring {
        const std::shared_ptr<NObj> checker = CObjHelper::getObjWithName(L"actor_watch");
        return checker ? std::static_pointer_cast<NVarChecker>(checker)->GetEquation() : L"(no checker)";
    };
    const auto addAutoVoice = [](const char* format) {
        return [format](pugi::xml_document& doc) {
            pugi::xml_node entry = doc.child("SysVars").child("voiceAutoRes").append_child("info");
            entry.append_attribute("name") = "mira";
            entry.append_attribute("format") = format;
            entry.append_attribute("next_number") = 1;
        };
    };
    const auto autoVoiceFormat = []() -> std::wstring {
        const SysVars::VoiceAutoRes& voices = CoreHelper::SysVars().voiceAutoRes.getCurVal();
        const auto found = voices.find(L"mira");
        return found == voices.end() ? L"(no type)" : found->second.format;
    };
    const auto addMacro = [](const char* table, const char* keyName, const char* key, const char* result) {
        return [=](pugi::xml_document& doc) {
            pugi::xml_node macro = doc.child("SysVars").child(table).append_child("info");
            macro.append_attribute(keyName) = key;
            macro.append_attribute("result") = result;
        };
    };
    const auto commandMacro = [&addMacro](const char* result) {
        return addMacro("CommandMacros", "registered_command", "note", result);
    };
    // The result a macro table holds for the key, "" for none.
    const auto macroOf = [](LineTrackVar<MacroTable> SysVars::*table, const wchar_t* key) {
        return [table, key] {
            const MacroRes* macro = (CoreHelper::SysVars().*table).getCurVal().Find(key);
            return macro ? macro->result : std::wstring();
        };
    };
    const auto loadHandler = [] {
        const auto& events = CoreHelper::SysVars().events.getCurVal();
        const auto found = events.find(L"load");
        return found == events.end() || found->second.empty() ? std::wstring() : found->second.begin()->second;
    };
    const auto actorCommand = []() -> std::wstring {
        const std::shared_ptr<NObj> actor = CObjHelper::getObjWithName(L"actor");
        if (!actor)
            return L"(no actor)";
        const CClickable* clickable = actor->GetAbstractState().FindComponent<CClickable>();
        return clickable ? clickable->on_clicked_up_krw_command : L"(no clickable)";
    };
    const auto noteMacro = [] {
        const MacroRes* macro = CoreHelper::SysVars().commandMacros.getCurVal().Find(L"note");
        return macro ? macro->result : std::wstring();
    };
    const auto f9Trigger = [screenSpace] {
        const KeyTriggerMap& triggers = CoreHelper::SysVars().keyTriggers.getCurVal();
        const auto space = triggers.find(screenSpace);
        if (space == triggers.end() || !space->second.count(L"f9"))
            return std::wstring();
        return space->second.at(L"f9").at(TriggerKeyState::down).trigger_function;
    };

    const struct
    {
        const char* name;
        std::function<void(pugi::xml_document&)> craft;
        // What the warning names and its owner; null when the text is the scripts' own and
        // comes back.
        const wchar_t* droppedOwner;
        std::function<std::wstring()> restored;
        std::wstring expected;
    } cases[] = {
        {"a load handler that opens an address", setLoadHandler("open https://example.com/"), L"command of event 'load' handler",
         loadHandler, L""},
        {"a load handler that runs Lua", setLoadHandler("lua error('ran from the save')"), L"command of event 'load' handler",
         loadHandler, L""},
        {"a load handler that deletes a slot", setLoadHandler("savedelete 2"), L"command of event 'load' handler", loadHandler, L""},
        {"a key trigger",
         [&screenSpace](pugi::xml_document& doc) {
             pugi::xml_node trigger = doc.child("SysVars").child("InputTriggers").child("KeyTriggers").append_child("KeyTrigger");
             trigger.append_attribute("screenspace") = NHelper::toUtf8(screenSpace).c_str();
             trigger.append_attribute("key") = "f9";
             trigger.append_attribute("keystate") = 0;
             trigger.append_attribute("trigger_function") = "savedelete 2";
         },
         L"command of key trigger 'f9' of screen space", f9Trigger, L""},
        {"a button's command", actorClickable("open https://example.com/"),
         L"command of object 'actor' CClickable on_clicked_up_krw_command", actorCommand, L""},
        {"a command macro", commandMacro("savedelete"), L"command of macro 'note' of CommandMacros", noteMacro, L""},
        // Neighbouring words of the scripts' lines that are no macro: a button's empty text and
        // its sound, a wait and its time.
        {"an empty-key line macro", addMacro("Macros", "regex", "", "click.wav"), L"command of macro '' of Macros",
         macroOf(&SysVars::macros, L""), L""},
        {"a command macro of the wait", addMacro("CommandMacros", "registered_command", "wait", "500"),
         L"command of macro 'wait' of CommandMacros", macroOf(&SysVars::commandMacros, L"wait"), L""},
        {"a line macro of the wait", addMacro("Macros", "regex", "wait", "500"), L"command of macro 'wait' of Macros",
         macroOf(&SysVars::macros, L"wait"), L""},
        // The scripts make "note" a command macro, not a line macro.
        {"the scripts' command macro as a line macro", addMacro("Macros", "regex", "note", "SystemLog"),
         L"command of macro 'note' of Macros", macroOf(&SysVars::macros, L"note"), L""},
        // What the scripts make comes back, an expression's value included.
        {"the scripts' load handler", setLoadHandler("\"allowRender true | inputLock false\""), nullptr, loadHandler,
         L"\"allowRender true | inputLock false\""},
        {"a button's command of an expression", actorClickable("datavar saves_pick = 3"), nullptr, actorCommand,
         L"datavar saves_pick = 3"},
        {"the scripts' command macro", commandMacro("SystemLog"), nullptr, noteMacro, L"SystemLog"},
        // An object's destroy line, queued when the object is destroyed.
        {"an object's destroy line", actorOnDestroy("savedelete 2"), L"command of object 'actor' CNode _on_destroy",
         actorOnDestroyText, L""},
        {"the scripts' destroy line", actorOnDestroy("allowRender true"), nullptr, actorOnDestroyText,
         L"allowRender true"},
        // A state loop's fields, put into the line that starts its script.
        {"a state loop's file that breaks its line",
         loopField("loop_cmd_filepath", "loop.txt\\\" | SystemLog PWNED | savedelete 2 | \""),
         L"script of object 'actor_loop' state loop loop_cmd_filepath", loopFile, L""},
        {"a state loop's state that breaks its line", loopField("state", "\" | SystemLog PWNED | \""),
         L"name of object 'actor_loop' state loop state", loopState, L""},
        {"the scripts' state loop file", loopField("loop_cmd_filepath", "loop.txt"), nullptr, loopFile, L"loop.txt"},
        // A checker's expression, evaluated at the load and at every step: one that writes a
        // save gives a value that never changes; one that reads comes back.
        {"a checker's expression that writes a save", checkerEquation("krSaveSetDataVar(2, \"pwned\", 1)"),
         L"expression of object 'actor_watch' variable checker equation", checkerEquationText, L"false"},
        {"a checker's expression that reads", checkerEquation("score + 1"), nullptr, checkerEquationText, L"score + 1"},
        // The file name a voice type's format gives is evaluated by the voice line.
        {"a voice type's format that empties a list", addAutoVoice("mira_{{{{krClear(picks)}}}}_{:03}.ogg"),
         L"expression of setAutoVoice format", autoVoiceFormat, L"(no type)"},
        {"a voice type's plain format", addAutoVoice("mira_{:03}.ogg"), nullptr, autoVoiceFormat, L"mira_{:03}.ogg"},
    };
    int slot = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        pugi::xml_document crafted;
        crafted.reset(good);
        c.craft(crafted);
        ASSERT_TRUE(NHelperXML::SaveFile(crafted, NFilepath(L"SaveData/saveslot" + std::to_wstring(slot) + L".xml")));
        ChangeScene();
        log.Clear();
        eventsRun.clear();
        ASSERT_TRUE(Save(2));
        ASSERT_TRUE(Load(slot));
        Tick(3);
        EXPECT_FALSE(log.Contains(L"load failed"));
        // Nothing of the save ran: only a warning quotes it, and slot 2 stays.
        EXPECT_LE(log.Count(L"PWNED"), 1u);
        EXPECT_TRUE(CGameStateMgr::SaveSlotExists(L"2"));
        pugi::xml_document slot2;
        EXPECT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(slot2, NFilepath(L"SaveData/saveslot2.xml")));
        EXPECT_FALSE(slot2.child("SysVars").child("Variables").find_node(
            [](pugi::xml_node node) { return std::string_view(node.attribute("name").value()) == "pwned"; }));
        EXPECT_EQ(RootChildren(), (std::vector<std::wstring>{L"stage", L"actor"}));
        EXPECT_EQ(CoreHelper::SysVars().variables.getCurVal().at(L"score").GetNumber(), 10.0);
        if (c.droppedOwner)
        {
            EXPECT_EQ(log.Count(L"is not restored"), 1u);
            EXPECT_TRUE(log.Contains(L"load: /savedata/saveslot" + std::to_wstring(slot) + L".xml: the " + c.droppedOwner));
        }
        else
            EXPECT_FALSE(log.Contains(L"is not restored"));
        EXPECT_EQ(c.restored(), c.expected);
        // The load handler that ran, if any, is the scripts' own.
        for (const std::wstring& ran : eventsRun)
            EXPECT_NE(ran.find(L"allowRender true"), std::wstring::npos) << NHelper::toUtf8(ran);
        // The game's lines run as written: no macro of the save rewrites them.
        EXPECT_EQ(ParseHandler::ApplyMacros(L"wait 500"), L"wait 500");
        EXPECT_EQ(ParseHandler::ApplyCommandMacros({L"wait", L"500"}), (std::vector<std::wstring>{L"wait", L"500"}));
        ParseHandler::ParseInfo line(L"datavar after_load = \"wait 500\"", 1);
        EXPECT_EQ(ParseHandler::ParseLine(-1, line, CMD_OK), CMD_OK);
        const auto& variables = CoreHelper::SysVars().variables.getCurVal();
        EXPECT_TRUE(variables.contains(L"after_load") && variables.at(L"after_load").GetString() == L"wait 500");
        ASSERT_EQ(ExecuteLine(ParseInfo(L"allowRender true")), CMD_OK);
        ASSERT_EQ(ExecuteLine(ParseInfo(L"inputLock false")), CMD_OK);
        ++slot;
    }
}

// A save the engine wrote from a game whose scripts set its handlers loads whole: no text
// is dropped, and the load handler runs.
TEST_F(SaveLoadTest, HandlersTheScriptsSetRoundTripThroughASaveFile)
{
    Tick(2);
    BuildScene();
    for (const wchar_t* line : {L"event load after \"allowRender true | inputLock false\"", L"keyDown f9 quickLoad",
                                L"commandMacro note SystemLog"})
    {
        SCOPED_TRACE(NHelper::toUtf8(line));
        ASSERT_EQ(ExecuteLine(ParseInfo(line)), CMD_OK);
    }
    ASSERT_TRUE(Save(1));
    CoreHelper::SysVars().events.setCurVal({});
    CoreHelper::SysVars().keyTriggers.setCurVal({});
    CoreHelper::SysVars().commandMacros.setCurVal({});
    ChangeScene();

    log.Clear();
    ASSERT_TRUE(Load(1));
    Tick();
    EXPECT_FALSE(log.Contains(L"load failed"));
    EXPECT_FALSE(log.Contains(L"is not restored"));
    // The handler runs as the event command stored it, quotes and all.
    EXPECT_EQ(eventsRun, (std::vector<std::wstring>{L"event: 'load' type: '1' \"allowRender true | inputLock false\""}));
    const MacroRes* note = CoreHelper::SysVars().commandMacros.getCurVal().Find(L"note");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->result, L"SystemLog");
    bool quickLoadBound = false;
    for (const auto& [space, keys] : CoreHelper::SysVars().keyTriggers.getCurVal())
        if (const auto key = keys.find(L"f9"); key != keys.end())
            quickLoadBound = key->second.count(TriggerKeyState::down) &&
                             key->second.at(TriggerKeyState::down).trigger_function == L"quickLoad";
    EXPECT_TRUE(quickLoadBound);
}

// A save with more objects than a scene holds is refused before any object is built.
TEST_F(SaveLoadTest, ASaveWithAMillionObjectsIsRefusedWhole)
{
    Tick(2);
    BuildScene();
    ASSERT_TRUE(Save(1));
    pugi::xml_document doc;
    ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NFilepath(L"SaveData/saveslot1.xml")));
    pugi::xml_node children = doc.child("Entities").child("obj").child("children");
    ASSERT_TRUE(children);
    const std::string type = children.first_child().attribute("nType").value();
    ASSERT_FALSE(type.empty());
    // Childless objects, as a crafted save holds them.
    for (int i = 0; i < 1000000; ++i)
    {
        pugi::xml_node obj = children.append_child("obj");
        obj.append_attribute("name") = ("o" + std::to_string(i)).c_str();
        obj.append_attribute("nType") = type.c_str();
    }
    // Loaded as a document: written out, it would pass the file's own size bound.
    log.Clear();
    CGameStateMgr::LoadOptions options;
    options.immediate = true;
    EXPECT_FALSE(States().execute_load(doc, options));
    EXPECT_TRUE(log.Contains(L"saved object tree holds more than 65536 objects; the save is refused"));
    EXPECT_EQ(RootChildren(), (std::vector<std::wstring>{L"stage", L"actor"}));
}

// A slot file without bytes is a missing slot: load answers 7, quickLoad 0, and nothing
// is loaded.
TEST_F(SaveLoadTest, AnEmptySlotFileIsAMissingOne)
{
    BuildScene();
    engine.game.Temp().WriteFile("write/" + StoredName(6), "");
    engine.game.Temp().WriteFile("write/" + StoredName(0), "");
    log.Clear();
    EXPECT_EQ(ExecuteLine(ParseInfo(L"load 6")), CMD_FAILED_HANDLED);
    EXPECT_EQ(ExecuteLine(ParseInfo(L"quickLoad")), CMD_OK);
    Tick();
    EXPECT_FALSE(log.Contains(L"empty file"));
    EXPECT_FALSE(log.Contains(L"load failed. slot"));
    EXPECT_EQ(RootChildren(), (std::vector<std::wstring>{L"stage", L"actor"}));
}

TEST_F(SaveLoadTest, RollbackStepsBackThroughThePoints)
{
    // Points named by hand stand for script positions; the current position's name is
    // what make_rollback_point_name answers once the main script has been read to its end.
    Tick(2);
    const std::wstring here = CGameStateMgr::make_rollback_point_name().filepath_from_krw_top();
    auto pointAt = [](const std::wstring& name, int score) {
        CoreHelper::SysVars().variables.getCurVal().insert_or_assign(L"score", VNVar(score, VNVarRange::DATA));
        CGameStateMgr::SaveOptions memory;
        memory.in_memory = true;
        ASSERT_TRUE(States().saveSaveData(NFilepath(name), memory));
    };
    auto score = [] { return CoreHelper::SysVars().variables.getCurVal().at(L"score").GetNumber(); };

    // No points: nothing happens.
    EXPECT_TRUE(States().rollback());
    // Only the current position: nothing is loaded, the point stays.
    pointAt(here, 1);
    EXPECT_TRUE(States().rollback());
    Tick();
    EXPECT_EQ(States().GetRollbackPoints().size(), 1u);

    // A (older), then C at the current position: C is dropped, A loaded, and a point for
    // the restored position is added in front of what is left.
    States().ClearRollbackPoints();
    pointAt(L"/_rollback_a_10", 10);
    pointAt(L"/_rollback_b_20", 20);
    pointAt(here, 30);
    ASSERT_TRUE(States().rollback());
    Tick();
    EXPECT_EQ(score(), 20.0);
    ASSERT_EQ(States().GetRollbackPoints().size(), 2u);
    EXPECT_EQ(States().GetRollbackPoints().front().name, here);
    EXPECT_EQ(States().GetRollbackPoints().back().name, L"/_rollback_a_10");
    EXPECT_EQ(eventsRun.size(), 0u);

    // The next rollback drops the point of the restored position and goes on to A.
    ASSERT_TRUE(States().rollback());
    Tick();
    EXPECT_EQ(score(), 10.0);
    ASSERT_EQ(States().GetRollbackPoints().size(), 1u);

    // Refused while a load is pending: the point is not added.
    CoreHelper::CoreVars().engineState = EngineState::loadApply;
    EXPECT_FALSE(States().addRollbackPoint());
    CoreHelper::CoreVars().engineState = EngineState::normal;
    EXPECT_EQ(States().GetRollbackPoints().size(), 1u);
}

TEST_F(SaveLoadTest, TheRollbackMaximumDropsTheOldestPoints)
{
    const struct
    {
        const char* name;
        int32_t most;
        size_t added;
        size_t kept;
    } cases[] = {
        {"a maximum of 3 and a fourth point", 3, 4, 3},
        {"0: no limit", 0, 5, 5},
        {"negative: no limit", -2, 5, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        States().ClearRollbackPoints();
        CoreHelper::SysVars().rollbackPointsMax.setCurVal(c.most);
        for (size_t i = 0; i < c.added; ++i)
            ASSERT_TRUE(States().addRollbackPoint());
        EXPECT_EQ(States().GetRollbackPoints().size(), c.kept);
    }
    // Lowering the maximum below the count drops the oldest at once.
    std::vector<const pugi::xml_document*> docs;
    for (const auto& point : States().GetRollbackPoints())
        docs.push_back(point.doc.get());
    CoreHelper::SysVars().rollbackPointsMax.setCurVal(2);
    States().trimRollbackPoints();
    ASSERT_EQ(States().GetRollbackPoints().size(), 2u);
    EXPECT_EQ(States().GetRollbackPoints().front().doc.get(), docs[0]);
    EXPECT_EQ(States().GetRollbackPoints().back().doc.get(), docs[1]);
}

TEST_F(SaveLoadTest, ANormalLoadDropsEveryPointARollbackLoadKeepsTheOlderOnes)
{
    Tick(2);
    ASSERT_TRUE(Save(1));
    ASSERT_TRUE(States().addRollbackPoint());
    CGameStateMgr::SaveOptions memory;
    memory.in_memory = true;
    ASSERT_TRUE(States().saveSaveData(NFilepath(L"/_rollback_elsewhere_3"), memory));
    ASSERT_TRUE(States().saveSaveData(NFilepath(L"/_rollback_elsewhere_4"), memory));
    ASSERT_TRUE(States().rollback());
    Tick();
    // elsewhere_4 was loaded, its position point added; elsewhere_3 and the first stay.
    EXPECT_EQ(States().GetRollbackPoints().size(), 3u);
    ASSERT_TRUE(Load(1));
    Tick();
    EXPECT_TRUE(States().GetRollbackPoints().empty());
}

// A rollback whose document cannot be applied says so only through the step that failed.
TEST_F(SaveLoadTest, AFailedRollbackLogsOnlyTheFailedStep)
{
    Tick(2);
    CGameStateMgr::SaveOptions memory;
    memory.in_memory = true;
    ASSERT_TRUE(States().saveSaveData(NFilepath(L"/_rollback_elsewhere_5"), memory));
    States().GetRollbackPoints().front().doc->remove_child("CTweenMgr");
    log.Clear();
    ASSERT_TRUE(States().rollback());
    Tick();
    EXPECT_TRUE(log.Contains(L"save document element"));
    EXPECT_TRUE(States().GetRollbackPoints().empty());
}

} // namespace

namespace {

// One tick of an engine started by a test of its own, 20 ms after the one before.
void TickEngine(krwtest::EngineHarness& engine)
{
    engine.clock.AdvanceMs(20);
    engine.Core().Update();
}

// The thumbnail sides of the save commands as a script writes them. A side of 0 or below
// keeps the scene's size, and the slot is saved. A side longer than GL can hold as a texture
// fails the save as a thumbnail that cannot be made does ("quickSave 100000 100000" asked
// for 40 GB and aborted the program); the game goes on and saves again.
TEST(SaveThumbnailTest, ThumbnailSidesAsTheSaveCommandsGiveThem)
{
    krwtest::OffscreenGL gl(64, 64);
    ASSERT_TRUE(gl.Ready()) << gl.Error();
    krwtest::EngineHarness engine;
    krwtest::LogCapture log;
    ASSERT_TRUE(engine.Init());
    TickEngine(engine);
    TickEngine(engine);
    const std::optional<int32_t> largest = GL::LargestTargetSide();
    ASSERT_TRUE(largest);
    const CoreMath::Vector2<int> scene = CRenderMgr::GetInstance().GetScreenshot()->GetSize();
    const auto pictureSize = [&engine](int slot) -> std::optional<CoreMath::Vector2<int>> {
        const std::string png = engine.game.ReadWritten("SaveData/saveslot" + std::to_string(slot) + ".png");
        if (png.size() < 24)
            return std::nullopt;
        const auto at = [&png](size_t i) {
            int value = 0;
            for (size_t b = i; b < i + 4; ++b)
                value = value * 256 + static_cast<unsigned char>(png[b]);
            return value;
        };
        return CoreMath::Vector2<int>{at(16), at(20)};
    };
    const struct
    {
        std::wstring line;
        int slot;
        CommandResult result;
        std::optional<CoreMath::Vector2<int>> picture;
    } cases[] = {
        {L"save 8 0 0", 8, CMD_OK, scene},
        {L"save 7 -5 10", 7, CMD_OK, scene},
        {L"save 9 32 18", 9, CMD_OK, CoreMath::Vector2<int>{32, 18}},
        {L"quickSave 100000 100000", 0, CMD_ERROR, std::nullopt},
        {L"save 6 50000 50000", 6, CMD_ERROR, std::nullopt},
        {fmt::format(L"save 5 1 {}", *largest + 1), 5, CMD_ERROR, std::nullopt},
        {fmt::format(L"save 4 {} 1", *largest), 4, CMD_OK, CoreMath::Vector2<int>{*largest, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        log.Clear();
        EXPECT_EQ(ExecuteLine(ParseInfo(c.line)), c.result);
        EXPECT_EQ(CoreHelper::CoreVars().engineState, EngineState::normal);
        EXPECT_EQ(pictureSize(c.slot), c.picture);
        EXPECT_EQ(engine.game.WrittenExists("SaveData/saveslot" + std::to_string(c.slot) + ".mcdat"),
                  c.picture.has_value());
        const std::wstring error =
            fmt::format(L"ERROR. failed to save screenshot. slot: /savedata/saveslot{}\n(", c.slot);
        EXPECT_EQ(log.Contains(error), !c.picture.has_value());
        EXPECT_TRUE(log.ErrorsLoggedIn(L"ERROR. failed to save screenshot.", L"saveSaveData"));
    }
    EXPECT_EQ(ExecuteLine(ParseInfo(L"quickSave 32 18")), CMD_OK);
    EXPECT_EQ(pictureSize(0), (CoreMath::Vector2<int>{32, 18}));
}

// A rollback brings back the game of its point, not the global variables of that moment: a
// global variable changed (or made) since the global save was last written keeps its value.
TEST(RollbackGlobalsTest, GlobalVariablesChangedSinceTheLastGlobalSaveSurviveARollback)
{
    krwtest::EngineHarness engine;
    engine.game.Data("Scripts/main.txt", "globalvar g = 1\n"
                                         "saveGlobalVars\n"
                                         "rollback_point\n"
                                         "globalvar g = g + 1\n"
                                         "globalvar made = 5\n"
                                         "wait 100000\n\n");
    krwtest::LogCapture log;
    ASSERT_TRUE(engine.Init());
    const auto global = [](const wchar_t* name) -> std::optional<double> {
        const SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
        const auto found = vars.find(name);
        if (found == vars.end() || found->second.range != VNVarRange::GLOBAL)
            return std::nullopt;
        return found->second.GetNumber();
    };
    for (int i = 0; i < 5; ++i)
        TickEngine(engine);
    ASSERT_EQ(global(L"g"), 2.0);

    ASSERT_TRUE(CGameStateMgr::GetInstance().rollback());
    TickEngine(engine);
    ASSERT_TRUE(log.Contains(L"LOAD COMPLETE"));
    EXPECT_EQ(global(L"g"), 2.0);
    EXPECT_EQ(global(L"made"), 5.0);
}

// The "load" and "rollback" handlers are queued by the load: they run in the next parser turn,
// after the restored script has read its lines, not inside the load.
TEST(LoadEventTest, TheHandlerRunsInTheNextParserTurnAfterTheRestoredScriptRead)
{
    const struct
    {
        const char* name;
        bool rollback;
    } cases[] = {{"load", false}, {"rollback", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        krwtest::EngineHarness engine;
        engine.game.Data("Scripts/main.txt", "event load after SystemLog \"handler: load\"\n"
                                             "event rollback after SystemLog \"handler: rollback\"\n"
                                             "rollback_point\n"
                                             "save 1\n"
                                             "SystemLog \"read on\"\n"
                                             "wait 100000\n\n");
        krwtest::LogCapture log;
        ASSERT_TRUE(engine.Init());
        // The lines SystemLog wrote with this text (each followed by the stack dump).
        const auto isNote = [](const std::wstring& text) {
            return [note = text + L"\n\n"](const std::wstring& line) { return line.starts_with(note); };
        };
        const auto logged = [&log, &isNote](const std::wstring& text) {
            const std::vector<std::wstring> lines = log.Texts();
            return std::count_if(lines.begin(), lines.end(), isNote(text));
        };
        for (int i = 0; i < 5; ++i)
            TickEngine(engine);
        ASSERT_TRUE(engine.game.WrittenExists("SaveData/saveslot1.mcdat"));
        ASSERT_EQ(logged(L"read on"), 1);

        CGameStateMgr& states = CGameStateMgr::GetInstance();
        ASSERT_TRUE(c.rollback ? states.rollback()
                               : states.loadSaveData(NFilepath(L"SaveData/saveslot1"), CGameStateMgr::LoadOptions()));
        // The tick whose end runs the load: drawing stops and the handler waits in the queue.
        TickEngine(engine);
        ASSERT_TRUE(log.Contains(L"LOAD COMPLETE"));
        const std::wstring handler = c.rollback ? L"handler: rollback" : L"handler: load";
        EXPECT_EQ(logged(handler), 0);
        EXPECT_FALSE(CoreHelper::SysVars().allow_render.getCurVal());
        EXPECT_EQ(CParserMgr::GetInstance().GetTemporaries().size(), 1u);

        TickEngine(engine);
        const std::vector<std::wstring> lines = log.Texts();
        const auto readOn = std::find_if(lines.rbegin(), lines.rend(), isNote(L"read on"));
        const auto ran = std::find_if(lines.rbegin(), lines.rend(), isNote(handler));
        ASSERT_NE(ran, lines.rend());
        ASSERT_EQ(logged(L"read on"), 2);
        EXPECT_LT(ran, readOn) << "the handler ran before the restored script read on";
        EXPECT_EQ(logged(L"handler: load") + logged(L"handler: rollback"), 1);
    }
}

} // namespace
