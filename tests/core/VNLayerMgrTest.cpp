/*
 * Starts the engine on a settings.xml written into a temporary game folder and checks what the
 * layer manager reads, applies and writes back. The settings tests write the file first, start the
 * engine on it, then compare the live variables and the written copy with what they expect. The
 * signal fixture catches the handler lines in a vector, and the reading fixture adds a fake text
 * host and a clock moved by hand, so no script has to run and no real time passes. Engine state
 * sits behind singletons, so tests that need it build a harness of their own. The last tests swap
 * the global log route for a recorder and put the old one back.
 */
#include "core/VNLayerMgr.h"

#include "buffers/ImageDecoder.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/ReleaseVersion.h"
#include "core/ThreadLogMute.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "foundation/LibraryOutput.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "support/CommandFiles.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"
#include "support/TestTextHost.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using krw::VNVar;
using krw::VNVarRange;

// settings.xml with the Settings attributes and the GameSettings attributes and children
// given (and the command file the harness writes), in the game folder and as the write
// directory's copy (which the engine prefers).
void WriteSettings(krwtest::EngineHarness& engine, std::string_view settings, std::string_view gameSettings,
                   std::string_view gameSettingsChildren = {})
{
    // The arguments are pasted in unescaped, so each must already be valid attribute or element
    // text. NovelTitle, Width and Height are fixed here, and an attribute given twice would make
    // the XML ill-formed, so tests that need other values for these build their own document.
    const std::string xml = fmt::format(
        "<?xml version=\"1.0\"?>\n<Wendmark>\n<Settings NovelTitle=\"Demo\" Width=\"1280\" Height=\"720\" {} {} />\n"
        "<GameSettings InitialScript=\"main.txt\" Width=\"1280\" Height=\"720\" {}>{}</GameSettings>\n</Wendmark>\n",
        krwtest::kCommandFileSettings, settings, gameSettings, gameSettingsChildren);
    engine.game.File("settings.xml", xml);
    engine.game.Temp().WriteFile("write/settings.xml", xml);
}

// Builds one stored variable in the form the settings file holds. Type 4 carries its value in
// number, such as 80 for the text speed, and type 6 carries it in literal, such as "loud"; callers
// pass 0 or an empty text for the other field.
std::string StoredVar(std::string_view name, int type, std::string_view literal, int number)
{
    return fmt::format(R"(<vnvar name="{}" range="4" created_at=""><value type="{}" literal="{}" number="{}"/></vnvar>)",
                       name, type, literal, number);
}

// The parse result is not checked: with nothing to read, pugixml hands out null nodes whose
// attributes read as "" or 0, and the caller's expectations fail. Callers must keep the returned
// document in a variable while they use its nodes, since a node is just a handle into it.
pugi::xml_document WrittenSettings(const krwtest::EngineHarness& engine)
{
    pugi::xml_document doc;
    doc.load_string(engine.game.ReadWritten("settings.xml").c_str());
    return doc;
}

// Decodes the elements with the engine's own CreateFromData, so tests compare values and not their
// spelling in the file. Of two elements with one name the first is kept, because emplace does not
// overwrite.
std::map<std::string, VNVar> StoredVars(const pugi::xml_document& doc)
{
    std::map<std::string, VNVar> vars;
    for (pugi::xml_node node : doc.child("Wendmark").child("GameSettings").children("vnvar"))
        vars.emplace(node.attribute("name").as_string(), VNVar::CreateFromData(node));
    return vars;
}

// Asks for the current value on each call, so a check made after LoadSettings sees the variables
// as they are then.
const krw::SysVars::UserVars& Vars()
{
    return krw::CoreHelper::SysVars().variables.getCurVal();
}

krw::CVNLayerMgr& Layer()
{
    return krw::CVNLayerMgr::GetInstance();
}

// ---- Settings --------------------------------------------------------------------------

TEST(VNLayerSettings, StartWritesEveryKeyBack)
{
    krwtest::EngineHarness engine;
    WriteSettings(engine, "", "");
    ASSERT_TRUE(engine.Init());

    const pugi::xml_document doc = WrittenSettings(engine);
    const pugi::xml_node settings = doc.child("Wendmark").child("Settings");
    // The file written above gives a title but no project folder, and the folder then takes the
    // title, "Demo". The version is held as a plain pointer and compared as a C string, so what
    // data() points to must end in a null character.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"Version", krw::kReleaseVersion.data()},
        {"NovelTitle", "Demo"},
        {"sysProjectFolder", "Demo"},
        {"displayFPS", "true"},
        {"displayRAM", "true"},
        {"render_fps", "120"},
        {"cap_update_dt_to_fixed_update_dt", "false"},
        {"sysMemoryManagementType", "2"},
        {"memory_auto_release_display_error", "true"},
        {"FixedUpdateMethod", "0"},
        {"copy_dialogue_to_clipboard", "false"},
        {"createOriginDefaultCenter", "false"},
        {"TextAutoWaitMethodDefault", "2"},
    };
    for (const auto& [key, value] : expected)
    {
        // A missing attribute would read as "", so its presence is checked first and reported as
        // such.
        ASSERT_TRUE(settings.attribute(key)) << key;
        EXPECT_STREQ(settings.attribute(key).as_string(), value) << key;
    }

    const std::map<std::string, VNVar> defaults = {
        {"vn_sysMasterVolume", VNVar(100, VNVarRange::SYSTEM)},  {"vn_sysBgmVolume", VNVar(100, VNVarRange::SYSTEM)},
        {"vn_sysSfxVolume", VNVar(100, VNVarRange::SYSTEM)},     {"vn_sysVoiceVolume", VNVar(100, VNVarRange::SYSTEM)},
        {"vn_sysMasterVolumeOn", VNVar(true, VNVarRange::SYSTEM)}, {"vn_sysBgmVolumeOn", VNVar(true, VNVarRange::SYSTEM)},
        {"vn_sysSfxVolumeOn", VNVar(true, VNVarRange::SYSTEM)},  {"vn_sysVoiceVolumeOn", VNVar(true, VNVarRange::SYSTEM)},
        {"vn_sysTextSpeed", VNVar(30, VNVarRange::SYSTEM)},      {"vn_sysAutoSpeed", VNVar(50, VNVarRange::SYSTEM)},
        {"vn_sysAutoWait", VNVar(4500, VNVarRange::SYSTEM)},     {"vn_sysTextReadVersion", VNVar(0, VNVarRange::SYSTEM)},
        {"vn_sysTextAutoOn", VNVar(false, VNVarRange::SYSTEM)},  {"vn_sysTextSkipOn", VNVar(false, VNVarRange::SYSTEM)},
        {"vn_sysTextNormalForce", VNVar(false, VNVarRange::SYSTEM)},
    };
    const std::map<std::string, VNVar> stored = StoredVars(doc);
    // The loop below finds missing or differing variables, and this count finds surplus ones. A
    // system variable newly stored in the file therefore needs an entry in the defaults above.
    EXPECT_EQ(stored.size(), defaults.size());
    for (const auto& [name, value] : defaults)
    {
        auto found = stored.find(name);
        ASSERT_NE(found, stored.end()) << name;
        EXPECT_TRUE(found->second == value) << name;
    }
    // The system name is the engine's, never stored.
    EXPECT_EQ(Vars().at(L"vn_system_name").GetString(), L"Linux");
    EXPECT_EQ(Vars().at(L"vn_system_name").range, VNVarRange::SYSTEM_NON_MODIFIABLE);

    const krw::CoreVars& vars = krw::CoreHelper::CoreVars();
    EXPECT_EQ(vars.novelTitle, L"Demo");
    EXPECT_TRUE(vars.displayFPS);
    EXPECT_EQ(vars.sysMemoryManagementType, 2);
}

// The values given differ from the defaults of the test above, so a key that was ignored would
// show. The booleans are spelled false, yes and True, and the checks need the last two to count as
// true.
TEST(VNLayerSettings, SettingsInEffect)
{
    krwtest::EngineHarness engine;
    WriteSettings(engine,
                  R"(NovelTitle2="x" displayFPS="false" render_fps="-1" sysProjectFolder="../Evil/Game" )"
                  R"(createOriginDefaultCenter="yes" FixedUpdateMethod="1" cap_update_dt_to_fixed_update_dt="True")",
                  R"(vn_sysTextSkipMethod="3" vn_sysVoicePlayType="2")");
    krwtest::LogCapture log;
    ASSERT_TRUE(engine.Init());

    const krw::CoreVars& vars = krw::CoreHelper::CoreVars();
    EXPECT_FALSE(vars.displayFPS);
    EXPECT_TRUE(vars.cap_update_dt_to_fixed_update_dt);
    EXPECT_EQ(vars.FixedUpdateMethod, 1);
    // This is where createOriginDefaultCenter="yes" shows.
    EXPECT_FLOAT_EQ(vars.originDefault.x, 0.5f);
    // A refused rate keeps the one the time manager has (60 from its start), read back
    // truncated as 59, also into the file.
    EXPECT_TRUE(log.Contains(L"render fps: -1 invalid."));
    EXPECT_EQ(vars.render_fps, 59);
    // The project folder becomes one path component.
    EXPECT_EQ(vars.sysProjectFolder, L"Evil_Game");

    // The file must hold the values in effect and not the ones it came with: 59 for the refused
    // -1, and the folder as one component.
    const pugi::xml_document doc = WrittenSettings(engine);
    const pugi::xml_node settings = doc.child("Wendmark").child("Settings");
    EXPECT_STREQ(settings.attribute("render_fps").as_string(), "59");
    EXPECT_STREQ(settings.attribute("sysProjectFolder").as_string(), "Evil_Game");
    EXPECT_STREQ(settings.attribute("displayFPS").as_string(), "false");

    const krw::SysVars& sysvars = krw::CoreHelper::SysVars();
    EXPECT_EQ(sysvars.sysTextSkipMethod, 3);
    // One attribute, vn_sysVoicePlayType, lands in two places that have to agree: the play
    // configuration and the variable map.
    EXPECT_EQ(sysvars.sysVoicePlayConfig.getCurVal().method, 2);
    EXPECT_EQ(Vars().at(L"vn_sysVoicePlayType").GetNumber(), 2.0);
}

// The pixel bound of image files is the decoder's own: no Settings key moves it.
TEST(VNLayerSettings, NoSettingsKeyMovesTheImagePixelBound)
{
    // A plain number, zero and a text that is no plain number are tried in turn. Each gets a fresh
    // engine, because the settings are read during Init.
    for (const char* attribute : {R"(maxImagePixels="1000000")", R"(maxImagePixels="0")", R"(maxImagePixels="12 MP")"})
    {
        SCOPED_TRACE(attribute);
        krwtest::EngineHarness engine;
        WriteSettings(engine, attribute, "");
        ASSERT_TRUE(engine.Init());
        EXPECT_EQ(krw::ImageDecoder::MaxPixels(), krw::ImageDecoder::DefaultMaxPixels);
    }
}

// A title whose bytes are not UTF-8 reads as "invalid_string" (the failed conversion says so
// on the library's error stream), and the per-user folder is the game folder's own name
// (never a folder every such game would share).
TEST(VNLayerSettings, ATitleInAnotherEncodingReadsAsInvalidStringAndNamesNoFolder)
{
    krwtest::EngineHarness engine;
    // WriteSettings fixes the title, so the document is built here. Byte E9 announces a three-byte
    // sequence in UTF-8, but the blank after it is no continuation byte, so the conversion fails.
    // That blank also ends the hex escape in the C++ literal.
    const std::string xml = fmt::format("<?xml version=\"1.0\"?>\n<Wendmark>\n<Settings Width=\"1280\" Height=\"720\" {}\n"
                                        "  NovelTitle=\"Caf\xE9 Noir\" />\n<GameSettings InitialScript=\"main.txt\" "
                                        "Width=\"1280\" Height=\"720\" />\n</Wendmark>\n",
                                        krwtest::kCommandFileSettings);
    engine.game.File("settings.xml", xml);
    engine.game.Temp().WriteFile("write/settings.xml", xml);
    std::ostringstream libraryErrors;
    // Must be in place before Init, which is when the title is converted. The stream is declared
    // first, so it outlives the redirect that points to it.
    krw::LibraryOutput::ScopedRedirect redirect(krw::LibraryOutput::Stream::Error, &libraryErrors);
    krwtest::LogCapture log;
    ASSERT_TRUE(engine.Init());

    const krw::CoreVars& vars = krw::CoreHelper::CoreVars();
    EXPECT_EQ(vars.novelTitle, L"invalid_string");
    EXPECT_NE(libraryErrors.str().find("failed to convert: Caf\xE9 Noir\n"), std::string::npos);
    EXPECT_EQ(vars.sysProjectFolder, L"game");
    EXPECT_STREQ(WrittenSettings(engine).child("Wendmark").child("Settings").attribute("sysProjectFolder").as_string(),
                 "game");
}

// One variable of the wrong type discards the whole stored set: the text speed of 80 has the right
// type, yet falls back to 30 along with the volume. The message comes once for the set, not once
// for each variable.
TEST(VNLayerSettings, StoredTextVolumeResetsAllSystemVariables)
{
    krwtest::EngineHarness engine;
    WriteSettings(engine, "", "",
                  StoredVar("vn_sysMasterVolume", 6, "loud", 0) + StoredVar("vn_sysTextSpeed", 4, "", 80));
    krwtest::LogCapture log;
    ASSERT_TRUE(engine.Init());
    EXPECT_EQ(log.Count(L"vnvars in settings.xml have incorrect types. likely due to update. resetting to default "
                        L"values"),
              1u);
    EXPECT_EQ(Vars().at(L"vn_sysMasterVolume").GetNumber(), 100.0);
    EXPECT_EQ(Vars().at(L"vn_sysTextSpeed").GetNumber(), 30.0);
}

// A switch stored as the number 1 is a wrong type too, although 1 could pass for true. The reset
// shows in the automatic wait, which goes from the stored 10 back to 4500.
TEST(VNLayerSettings, StoredBoolCheckedToo)
{
    krwtest::EngineHarness engine;
    WriteSettings(engine, "", "", StoredVar("vn_sysMasterVolumeOn", 4, "", 1) + StoredVar("vn_sysAutoWait", 4, "", 10));
    krwtest::LogCapture log;
    ASSERT_TRUE(engine.Init());
    EXPECT_EQ(log.Count(L"resetting to default values"), 1u);
    EXPECT_TRUE(Vars().at(L"vn_sysMasterVolumeOn").GetBool());
    EXPECT_EQ(Vars().at(L"vn_sysAutoWait").GetNumber(), 4500.0);
}

// The stored 80 is lost with its element, and the start writes the default of 30 over it, so the
// next start finds a readable variable.
TEST(VNLayerSettings, BrokenStoredVariableTakesItsDefault)
{
    krwtest::EngineHarness engine;
    // range 9 is no range: the element reads as the default record.
    WriteSettings(engine, "", "",
                  R"(<vnvar name="vn_sysTextSpeed" range="9" created_at=""><value type="4" literal="" number="80"/></vnvar>)");
    ASSERT_TRUE(engine.Init());
    EXPECT_EQ(Vars().at(L"vn_sysTextSpeed").GetNumber(), 30.0);
    EXPECT_TRUE(StoredVars(WrittenSettings(engine)).at("vn_sysTextSpeed") == VNVar(30, VNVarRange::SYSTEM));
}

// The value is 80 and not the default 30 throughout, so a step that fell back to the defaults
// would show. LoadSettings(true) acts as a start does, and LoadSettings(false) is the call made
// after a load.
TEST(VNLayerSettings, StoredTextSpeedSurvivesRestartAndLoad)
{
    krwtest::EngineHarness engine;
    WriteSettings(engine, "", "", StoredVar("vn_sysTextSpeed", 4, "", 80));
    ASSERT_TRUE(engine.Init());
    EXPECT_EQ(Vars().at(L"vn_sysTextSpeed").GetNumber(), 80.0);
    EXPECT_TRUE(StoredVars(WrittenSettings(engine)).at("vn_sysTextSpeed") == VNVar(80, VNVarRange::SYSTEM));

    // The next start reads the file the first one wrote.
    ASSERT_TRUE(Layer().LoadSettings(true));
    EXPECT_EQ(Vars().at(L"vn_sysTextSpeed").GetNumber(), 80.0);
    // Applying the settings after a load leaves the file alone.
    const std::string before = engine.game.ReadWritten("settings.xml");
    ASSERT_TRUE(Layer().LoadSettings(false));
    EXPECT_EQ(Vars().at(L"vn_sysTextSpeed").GetNumber(), 80.0);
    EXPECT_EQ(engine.game.ReadWritten("settings.xml"), before);
}

TEST(VNLayerSettings, LoadKeepsTheRunningGamesSettings)
{
    krwtest::EngineHarness engine;
    WriteSettings(engine, "", "");
    ASSERT_TRUE(engine.Init());
    // Written after the start, so that file and running game disagree: displayFPS is false against
    // the running true, and the text wait method is 1 against the default 2.
    WriteSettings(engine, R"(NovelTitle2="" displayFPS="false" TextAutoWaitMethodDefault="1")", "");
    ASSERT_TRUE(Layer().LoadSettings(false));
    // LoadSettings(false) leaves the display setting as the start made it, while the text wait
    // method on the next line is taken from the file.
    EXPECT_TRUE(krw::CoreHelper::CoreVars().displayFPS);
    EXPECT_EQ(static_cast<int>(krw::CoreHelper::SysVars().textAutoWait.getCurVal()), 1);
}

struct WindowModeCase
{
    // Also the suffix of the test's name, where googletest accepts no blanks or punctuation.
    const char* name;
    const char* stored; // attribute text, null: missing
    int windowMode;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const WindowModeCase& c, std::ostream* out)
{
    *out << c.name;
}

class VNLayerWindowMode : public ::testing::TestWithParam<WindowModeCase>
{
};

TEST_P(VNLayerWindowMode, StartRunsTheScreenCommand)
{
    const WindowModeCase& c = GetParam();
    krwtest::EngineHarness engine;
    // A null leaves the attribute out, while "" writes an empty one. These are separate cases,
    // although both must end in mode 1.
    WriteSettings(engine, "", c.stored ? fmt::format(R"(vn_sysWindowMode="{}")", c.stored) : std::string());
    ASSERT_TRUE(engine.Init());
    const krw::CoreVars& vars = krw::CoreHelper::CoreVars();
    EXPECT_EQ(vars.windowMode, c.windowMode);
    EXPECT_EQ(vars.windowSize.x, 1280);
    EXPECT_EQ(vars.windowSize.y, 720);
    EXPECT_EQ(vars.appResolution.x, 1280);
    const pugi::xml_document written = WrittenSettings(engine);
    const pugi::xml_node gameSettings = written.child("Wendmark").child("GameSettings");
    // A missing attribute reads as 0, which no case expects, so this also proves that the mode was
    // written.
    EXPECT_EQ(gameSettings.attribute("vn_sysWindowMode").as_int(), c.windowMode);
    EXPECT_STREQ(gameSettings.attribute("vn_win_width").as_string(), "1280");
    EXPECT_STREQ(gameSettings.attribute("vn_win_height").as_string(), "720");
}

INSTANTIATE_TEST_SUITE_P(Cases, VNLayerWindowMode,
                         ::testing::Values(WindowModeCase{"Missing", nullptr, 1}, WindowModeCase{"Empty", "", 1},
                                           WindowModeCase{"Windowed", "1", 1}, WindowModeCase{"FullScreen", "2", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The window size from Settings, the resolution from GameSettings ------------------

struct WindowSizeCase
{
    const char* name;
    // Compared as text through a string_view, and used again as the element name when the written
    // file is read.
    const char* section; // "Settings" (the window size) or "GameSettings" (the resolution)
    const char* width;   // the section's attribute texts, null: missing; the other section
    const char* height;  // has 1280 x 720
    bool starts;         // whether the start goes on
};

void PrintTo(const WindowSizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class VNLayerWindowSize : public ::testing::TestWithParam<WindowSizeCase>
{
};

// The layer manager judges no size itself: the start stops only when the render manager
// refuses the resolution (headless, a side below 1), and the layer adds no line of its own.
// The window size is the screen command's to apply.
TEST_P(VNLayerWindowSize, OnlyARefusedResolutionStopsTheStartWithoutALineOfItsOwn)
{
    const WindowSizeCase& c = GetParam();
    const bool windowCase = std::string_view(c.section) == "Settings";
    krwtest::EngineHarness engine;
    // Gives the Width and Height text of one section. The section under test gets the case's texts
    // as they stand, with a null leaving the attribute out, and the other section gets 1280 x 720.
    const auto size = [&c](bool ofTheCase) {
        if (!ofTheCase)
            return std::string(R"(Width="1280" Height="720")");
        const auto attribute = [](const char* key, const char* text) {
            return text ? fmt::format(R"({}="{}")", key, text) : std::string();
        };
        return attribute("Width", c.width) + " " + attribute("Height", c.height);
    };
    // The first size goes into Settings and the second into GameSettings. The two calls get
    // opposite flags, so exactly one section carries the case.
    const std::string xml =
        fmt::format("<?xml version=\"1.0\"?>\n<Wendmark>\n<Settings NovelTitle=\"Demo\" {} {} />\n"
                    "<GameSettings InitialScript=\"main.txt\" {} />\n</Wendmark>\n",
                    size(windowCase), krwtest::kCommandFileSettings, size(!windowCase));
    // In the game folder and as the write directory's copy, which the engine prefers.
    engine.game.File("settings.xml", xml);
    engine.game.Temp().WriteFile("write/settings.xml", xml);
    krwtest::LogCapture log;
    EXPECT_EQ(engine.Init(), c.starts);
    // A refused start may be logged by others, but no line may carry the "settings.xml:" mark.
    for (const krwtest::LogCapture::Line& line : log.Lines())
        EXPECT_EQ(line.text.find(L"settings.xml:"), std::wstring::npos) << NHelper::toUtf8(line.text);
    // Closed before the file is read, also after a refused start, so the checks below cover
    // whatever closing might write as well.
    engine.Core().CloseEngine();

    // The game's own keys are never rewritten.
    const pugi::xml_document written = WrittenSettings(engine);
    const pugi::xml_node section = written.child("Wendmark").child(c.section);
    // A missing attribute reads as "", so a null in the case is expected as "" here.
    EXPECT_STREQ(section.attribute("Width").as_string(), c.width ? c.width : "");
    EXPECT_STREQ(section.attribute("Height").as_string(), c.height ? c.height : "");
}

// A wrong window size lets the start go on, even at 100000 or "abc". For the resolution, a text
// that is no number and a missing side are refused just as 0 and -5 are.
INSTANTIATE_TEST_SUITE_P(Cases, VNLayerWindowSize,
                         ::testing::Values(WindowSizeCase{"Usual", "Settings", "1280", "720", true},
                                           WindowSizeCase{"WindowNotANumber", "Settings", "abc", "720", true},
                                           WindowSizeCase{"WindowZero", "Settings", "1280", "0", true},
                                           WindowSizeCase{"WindowTooLarge", "Settings", "100000", "720", true},
                                           WindowSizeCase{"ResolutionUsual", "GameSettings", "640", "480", true},
                                           WindowSizeCase{"ResolutionNotANumber", "GameSettings", "abc", "720", false},
                                           WindowSizeCase{"ResolutionZero", "GameSettings", "0", "720", false},
                                           WindowSizeCase{"ResolutionNegative", "GameSettings", "1280", "-5", false},
                                           WindowSizeCase{"ResolutionMissing", "GameSettings", nullptr, "720", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Signals and events -----------------------------------------------------------------

class VNLayerSignals : public ::testing::Test
{
protected:
    // Init is checked with EXPECT because googletest's ASSERT macros return from the function,
    // which a constructor does not allow. The callback records handler lines as "label -> line"
    // instead of running them, and it captures this, so it must not be called after the fixture is
    // gone.
    VNLayerSignals()
    {
        WriteSettings(engine, "", "");
        EXPECT_TRUE(engine.Init());
        Layer().SetTemporaryLineQueue(
            [this](const std::wstring& label, const std::wstring& line) { queued.push_back(label + L" -> " + line); });
    }

    krwtest::EngineHarness engine;
    std::vector<std::wstring> queued;
};

TEST_F(VNLayerSignals, CloseWithoutHandlerCloses)
{
    Layer().PushSignal(krw::CVNLayerMgr::SignalClose);
    Layer().ProcessSignals();
    EXPECT_TRUE(krw::CoreHelper::CoreVars().closeRequested);
    // The system variables are marked dirty with a handler and without one, as the next test
    // shows.
    EXPECT_TRUE(krw::CGameStateMgr::GetInstance().IsSystemVarsDirty());
    EXPECT_TRUE(queued.empty());
}

TEST_F(VNLayerSignals, CloseHandlerKeepsTheGameRunning)
{
    // A close looks for its handler under type 1. With one set, the signal becomes a queued line
    // and closeRequested stays false, so the handler's script decides what happens.
    Layer().SetEvent(L"close_signal", 1, L"jump ask_close");
    Layer().PushSignal(krw::CVNLayerMgr::SignalClose);
    Layer().PushSignal(krw::CVNLayerMgr::SignalClose);

    Layer().ProcessSignals();
    EXPECT_FALSE(krw::CoreHelper::CoreVars().closeRequested);
    EXPECT_TRUE(krw::CGameStateMgr::GetInstance().IsSystemVarsDirty());
    EXPECT_EQ(queued, std::vector<std::wstring>{L"event: 'close_signal' type: '1' -> jump ask_close"});
    // The second signal waits for the next update.
    EXPECT_EQ(Layer().PendingSignalCount(), 1u);

    // The handler stays set after it has run, so the second close queues the same line again.
    Layer().ProcessSignals();
    EXPECT_EQ(queued.size(), 2u);
    EXPECT_EQ(Layer().PendingSignalCount(), 0u);
    EXPECT_FALSE(krw::CoreHelper::CoreVars().closeRequested);
}

TEST_F(VNLayerSignals, OtherSignalsAndRunModesAreDropped)
{
    Layer().PushSignal(7);
    // In run mode 2 even a close passes without effect, where otherwise it would set
    // closeRequested.
    krw::CoreHelper::CoreVars().runMode = 2;
    Layer().PushSignal(krw::CVNLayerMgr::SignalClose);
    Layer().ProcessSignals();
    EXPECT_EQ(Layer().PendingSignalCount(), 0u);
    EXPECT_FALSE(krw::CoreHelper::CoreVars().closeRequested);
}

TEST_F(VNLayerSignals, EventsWithoutHandler)
{
    // Triggering an unknown event returns false but leaves an entry with an empty handler under
    // that type, so an entry in the map does not mean that a handler exists.
    EXPECT_FALSE(Layer().TriggerEvent(L"never_set", 3));
    const auto& events = krw::CoreHelper::SysVars().events.getCurVal();
    ASSERT_TRUE(events.count(L"never_set"));
    EXPECT_EQ(events.at(L"never_set").at(3), L"");

    Layer().SetEvent(L"load", 2, L"jump loaded");
    // Handlers belong to an event and a type together: the one set for type 2 does not answer type
    // 1. The single queued line at the end comes from the one call that returned true.
    EXPECT_FALSE(Layer().TriggerEvent(L"load", 1));
    EXPECT_TRUE(Layer().TriggerEvent(L"load", 2));
    // An empty handler removes it.
    Layer().SetEvent(L"load", 2, L"");
    EXPECT_FALSE(Layer().TriggerEvent(L"load", 2));
    EXPECT_EQ(queued, std::vector<std::wstring>{L"event: 'load' type: '2' -> jump loaded"});
}

// The event command stores tokens 3 on as they are written, and the handler runs as stored:
// a handler written as one quoted token stays quoted, and runs as a line of text would.
TEST_F(VNLayerSignals, AHandlerRunsAsTheEventCommandStoredIt)
{
    // Loose words are joined again with single blanks, so "jump   ask_close" is stored as "jump
    // ask_close", while the two blanks inside "back  again" survive because they are quoted. The
    // word "after" stands for type 1, the type triggered below.
    const struct
    {
        const wchar_t* line;
        const wchar_t* event;
        const wchar_t* queued;
    } cases[] = {
        {L"event load after script restored.txt", L"load", L"event: 'load' type: '1' -> script restored.txt"},
        {L"event rollback after SystemLog \"back  again\"", L"rollback",
         L"event: 'rollback' type: '1' -> SystemLog \"back  again\""},
        {L"event load after \"allowRender true | inputLock false\"", L"load",
         L"event: 'load' type: '1' -> \"allowRender true | inputLock false\""},
        {L"event close_signal after jump   ask_close", L"close_signal",
         L"event: 'close_signal' type: '1' -> jump ask_close"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        queued.clear();
        ASSERT_EQ(krw::ExecuteLine(krw::ParseInfo(c.line)), krw::CMD_OK);
        EXPECT_TRUE(Layer().TriggerEvent(c.event, 1));
        EXPECT_EQ(queued, std::vector<std::wstring>{c.queued});
    }
}

// ---- Text reading -----------------------------------------------------------------------

class VNLayerReading : public VNLayerSignals
{
protected:
    // Puts the host into the state where a reading method may read on: text is shown and the game
    // waits for the player. A continuation ends the waiting, so tests that want another one set
    // waitsForPlayer again.
    VNLayerReading()
    {
        host.waitsForPlayer = true;
        host.textbox = L"Hello.";
    }
    // Method 1 reads on by itself and 2 skips, while 0 and 3 leave reading to the player. The cast
    // is unchecked, which lets a test set a value outside these.
    void SetMethod(int method)
    {
        krw::CoreHelper::SysVars().sysTextReadMethod = static_cast<krw::TextReadMethod>(method);
    }
    void SetAutoWait(int ms)
    {
        // The start has already put 4500 there, and insert_or_assign replaces it where a plain
        // insert would keep it.
        krw::CoreHelper::SysVars().variables.pushCurVal().insert_or_assign(L"vn_sysAutoWait",
                                                                          VNVar(ms, VNVarRange::SYSTEM));
    }
    // One update's text step after ms more milliseconds.
    void Tick(double ms)
    {
        // The clock moves before the update, so Tick(0) is an update at the present moment, which
        // the tests use to start a wait.
        engine.clock.AdvanceMs(ms);
        Layer().ApplyTextreadMethod();
    }

    krwtest::TestTextHost host;
};

// What holds shown text, however long, before automatic reading's wait starts.
struct TextHoldCase
{
    const char* name;
    // A pointer to the host's flag, so that one test body can hold the text by its reveal or by
    // its voice.
    bool krwtest::TestTextHost::*hold;
    double heldMs;
};

void PrintTo(const TextHoldCase& c, std::ostream* out)
{
    *out << c.name;
}

// The base fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class VNLayerTextHold : public VNLayerReading, public testing::WithParamInterface<TextHoldCase>
{
};

TEST_P(VNLayerTextHold, AutomaticReadingWaitsOnceTheHoldEnds)
{
    const TextHoldCase& c = GetParam();
    SetMethod(1);
    host.*c.hold = true;
    Tick(0);
    // Both held times, 10000 and 6000 ms, are longer than the wait of 4500 ms, so a wait that ran
    // on during the hold would already be over here.
    Tick(c.heldMs);
    EXPECT_EQ(host.continued, 0);

    host.*c.hold = false;
    Tick(1); // the hold ended: the wait starts here
    // The wait is 4500 ms: after 4499 it is one short, and the next millisecond completes it.
    Tick(4499);
    EXPECT_EQ(host.continued, 0);
    Tick(1);
    EXPECT_EQ(host.continued, 1);
    EXPECT_EQ(host.skipModeUpdates, 5) << "every update asks for the skip mode";
}

INSTANTIATE_TEST_SUITE_P(Holds, VNLayerTextHold,
                         testing::Values(TextHoldCase{"Reveal", &krwtest::TestTextHost::revealing, 10000},
                                         TextHoldCase{"Voice", &krwtest::TestTextHost::voiceExists, 6000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A voice that begins during the wait holds the text but does not restart the wait. At 6000 ms the
// 4500 have passed and the voice alone holds the text, so it goes on at the first update after the
// voice ends, at 6001 ms.
TEST_F(VNLayerReading, VoiceDuringTheWaitDelaysIt)
{
    SetMethod(1);
    Tick(0); // the wait starts
    Tick(3000);
    host.voiceExists = true;
    Tick(3000);
    EXPECT_EQ(host.continued, 0);
    host.voiceExists = false;
    Tick(1);
    EXPECT_EQ(host.continued, 1);
}

TEST_F(VNLayerReading, NoWaitOrNoTextboxContinuesAtOnce)
{
    SetMethod(1);
    // No time passes in either round, so a wait of 0 and one of -5 must each let the first update
    // continue.
    for (int wait : {0, -5})
    {
        SetAutoWait(wait);
        host.waitsForPlayer = true;
        Tick(0);
    }
    EXPECT_EQ(host.continued, 2);

    SetAutoWait(4500);
    // Without a textbox the wait of 4500 ms does not apply, and the text goes on at once.
    host.hasTextbox = false;
    host.waitsForPlayer = true;
    Tick(0);
    EXPECT_EQ(host.continued, 3);
}

TEST_F(VNLayerReading, SkippingContinuesRevealedText)
{
    SetMethod(2);
    host.revealing = true;
    Tick(0);
    EXPECT_EQ(host.continued, 0);
    host.revealing = false;
    Tick(0);
    EXPECT_EQ(host.continued, 1);
    host.waitsForPlayer = true;
    // With a textbox the reveal held the skipping back above; without one the same flag no longer
    // counts.
    host.hasTextbox = false;
    host.revealing = true;
    Tick(0);
    EXPECT_EQ(host.continued, 2);
}

// The shown backlog pauses neither way of reading on: a game that wants its story still
// under the backlog keeps it still with its own scripts.
TEST_F(VNLayerReading, TheShownBacklogDoesNotPauseReadingOn)
{
    struct Case
    {
        const char* what;
        int method;
        double waitMs;
    };
    const Case cases[] = {
        {"reading by itself, once its wait is over", 1, 4500},
        {"skipping", 2, 0},
    };
    krw::CoreHelper::SysVars().backlog_showing.setCurVal(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetMethod(c.method);
        // Both values are set anew because the previous case continued, which ended the waiting
        // and raised the count.
        host.waitsForPlayer = true;
        host.continued = 0;
        // For reading by itself this starts the wait that the next Tick completes. Skipping
        // already continues here, and the count stays at 1 because the game no longer waits for
        // the player at the next Tick.
        Tick(0);
        Tick(c.waitMs);
        EXPECT_EQ(host.continued, 1);
    }
}

TEST_F(VNLayerReading, NormalReadingNeverContinues)
{
    for (int method : {0, 3})
    {
        SetMethod(method);
        // Far beyond the wait of 4500 ms, so time alone cannot be what keeps the text still.
        Tick(100000);
    }
    EXPECT_EQ(host.continued, 0);
}

TEST_F(VNLayerReading, InvalidMethodLogsEveryUpdate)
{
    krwtest::LogCapture log;
    SetMethod(7);
    Tick(0);
    Tick(0);
    // Stops just before the source line number, and the text after the number is checked
    // separately, so edits in the engine file do not break the test. Moving the file or renaming
    // the method does.
    const std::wstring line = L"(ApplyTextreadMethod) INVALID STEXT READ METHOD: 7\n(Kirrow/src/core/VNLayerMgr.cpp:";
    EXPECT_EQ(log.Count(line), 2u);
    EXPECT_TRUE(log.Contains(L":ApplyTextreadMethod)"));
    EXPECT_EQ(host.continued, 0);
}

// A route that keeps every line it is handed, with the thread that logged it.
class RecordingRoute : public krw::ILogRoute
{
public:
    void LogActual(const std::wstring& text, krw::LogType, bool) override
    {
        // Lines come from two threads, so adding them is locked. The tests read the list without
        // the lock, which works because the other thread has been joined by then.
        std::lock_guard lock(mutex);
        lines.push_back(text);
    }
    void LogFailedCheck(const std::wstring& text) override { LogActual(text, krw::LogType::Error, false); }
    std::mutex mutex;
    std::vector<std::wstring> lines;
};

void LogFromThisAndAnotherThread()
{
    krw::Log(krw::LogType::Info, L"core thread line");
    std::thread other([] { krw::Log(krw::LogType::Info, L"worker line"); });
    // Joined before returning, so the worker's line is recorded before the caller logs anything
    // more and the order of lines is fixed.
    other.join();
}

TEST(ThreadLogMute, MutesOnlyTheCallingThread)
{
    RecordingRoute route;
    // The recorder is a local object, so the earlier route has to be put back before it goes out
    // of scope.
    krw::ILogRoute* before = krw::GetLogRoute();
    krw::SetLogRoute(&route);
    {
        krw::ScopedThreadLogMute mute;
        LogFromThisAndAnotherThread();
        {
            // The end of the inner mute must not lift the outer one, which the "still muted" line
            // after this block proves by staying out of the record.
            krw::ScopedThreadLogMute nested;
            krw::Log(krw::LogType::Info, L"nested line");
        }
        krw::Log(krw::LogType::Info, L"still muted");
    }
    krw::Log(krw::LogType::Info, L"after");
    // The mute has to work without exchanging the route, because the route is shared by all
    // threads.
    EXPECT_EQ(krw::GetLogRoute(), &route);
    krw::SetLogRoute(before);
    // The outer parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(route.lines, (std::vector<std::wstring>{L"worker line", L"after"}));
}

TEST_F(VNLayerReading, VoiceSearchMutesOnlyTheCoreThread)
{
    RecordingRoute route;
    krw::ILogRoute* before = krw::GetLogRoute();
    krw::SetLogRoute(&route);
    // Called by the host while the voice is being searched for, so both lines are logged at the
    // moment the calling thread is muted.
    host.onVoiceQuery = &LogFromThisAndAnotherThread;
    SetMethod(1);
    Tick(0);
    krw::SetLogRoute(before);
    EXPECT_EQ(host.voiceQueries, 1);
    EXPECT_EQ(route.lines, std::vector<std::wstring>{L"worker line"});
}

} // namespace
