// The global save and the SYSTEM variables across two runs of the engine on one write
// directory, with the cipher key the game configures.

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "resources/Cipher.h"
#include "resources/FileLayer.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <string>

using namespace krw;

namespace {

const std::string kKey = "Gq3Lm8Rt2Wx7Zb4Nc9Pv5Hd1J";
// Built from kKey, so it must be defined after it: globals of one file are initialised in the
// order they are written.
const std::string kKeySetting = R"(fileCipherKey=")" + kKey + R"(")";
const char* kGlobalSave = "SaveData/global0.mcdat";
// The same file in the test folder, beside the game.
const char* kGlobalSaveInTemp = "write/SaveData/global0.mcdat";

// Makes a new list on each call, so comparing two results tests that variables are equal by their
// elements, not by a shared pointer. The range GLOBAL sends the variable to the global save
// instead of settings.xml.
VNVar ListOf(std::initializer_list<double> numbers)
{
    auto list = std::make_shared<Calc::ListToken>();
    for (double n : numbers)
        list->elements.push_back(Calc::Token::CreateNumber(n));
    VNVar var;
    var.range = VNVarRange::GLOBAL;
    var.value = list;
    return var;
}

void RunTicks(krwtest::EngineHarness& engine, int ticks)
{
    for (int tick = 0; tick < ticks; ++tick)
    {
        // The test moves the clock itself: three ticks are 60 ms of engine time however long they
        // really take.
        engine.clock.AdvanceMs(20);
        engine.Core().Update();
    }
}

class GlobalSaveRunTest : public ::testing::Test
{
protected:
    // The engine runs here with the configured key, which outlives the engine object; the default
    // is put back for the tests that follow.
    void TearDown() override { SetCipherKey(kDefaultCipherKey); }
    // The write directory the first run leaves, handed to the second.
    krwtest::TempDir kept;
};

TEST_F(GlobalSaveRunTest, GlobalAndSystemVariablesComeBackInTheNextRun)
{
    const std::filesystem::path keptWrite = kept.Path() / "write";
    std::string firstGlobalSave;
    {
        // The block ends the first engine before the second is built. What must outlast it is
        // copied out before the closing brace.
        krwtest::EngineHarness engine(kKeySetting);
        ASSERT_TRUE(engine.Init());
        RunTicks(engine, 3);
        SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
        // One variable for each store: progress is GLOBAL and goes to the ciphered global save,
        // vn_sysBgmVolume is SYSTEM and goes to the plain settings.xml.
        vars.insert_or_assign(L"progress", ListOf({1, 2}));
        vars.insert_or_assign(L"vn_sysBgmVolume", VNVar(40, VNVarRange::SYSTEM));
        // The files are read only after the close, which writes both.
        engine.Core().CloseEngine();

        firstGlobalSave = engine.game.ReadWritten(kGlobalSave);
        // The same call ciphers and deciphers: applied to the ciphered file with the same key, it
        // gives the plain XML back.
        const std::string plain = engine.game.CipherKey(kKey).Ciphered(firstGlobalSave, -1);
        pugi::xml_document global;
        ASSERT_TRUE(global.load_string(plain.c_str())) << plain;
        EXPECT_TRUE(global.child("ReadTracker"));
        const pugi::xml_node progress = global.child("GlobalVars").find_child_by_attribute("vnvar", "name", "progress");
        EXPECT_EQ(VNVar::CreateFromData(progress), ListOf({1, 2}));

        pugi::xml_document settings;
        ASSERT_TRUE(settings.load_string(engine.game.ReadWritten("settings.xml").c_str()));
        const pugi::xml_node gameSettings = settings.child("Wendmark").child("GameSettings");
        EXPECT_STREQ(gameSettings.attribute("InitialScript").value(), "main.txt");
        EXPECT_EQ(VNVar::CreateFromData(gameSettings.find_child_by_attribute("vnvar", "name", "vn_sysBgmVolume")),
                  VNVar(40, VNVarRange::SYSTEM));
        std::filesystem::copy(engine.game.WritePath(), keptWrite, std::filesystem::copy_options::recursive);
    }

    krwtest::EngineHarness engine(kKeySetting);
    // Must come before Init, which loads the variables. Without overwrite_existing the copy would
    // fail on a file the new folder already has.
    std::filesystem::copy(keptWrite, engine.game.WritePath(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(engine.Init());
    SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
    // Asserted first because at() throws when the name is missing.
    ASSERT_EQ(vars.count(L"progress"), 1u);
    EXPECT_EQ(vars.at(L"progress"), ListOf({1, 2}));
    ASSERT_EQ(vars.count(L"vn_sysBgmVolume"), 1u);
    EXPECT_EQ(vars.at(L"vn_sysBgmVolume"), VNVar(40, VNVarRange::SYSTEM));

    // A write that fails leaves the file of the first run as it was.
    vars.insert_or_assign(L"progress", ListOf({3}));
    {
        // progress was changed to {3} just before, so a write that got through would alter the
        // file. The fault ends with this block.
        FileLayer::ScopedWriteFault fault(0);
        EXPECT_FALSE(CGameStateMgr::GetInstance().SaveGlobal(true));
    }
    EXPECT_EQ(engine.game.ReadWritten(kGlobalSave), firstGlobalSave);
}

// A global save that is not XML, or was ciphered with another key, is the reader's error
// line and an empty document: the game starts and runs without its GLOBAL variables.
TEST_F(GlobalSaveRunTest, AnUnreadableGlobalSaveLeavesTheGameRunning)
{
    const struct
    {
        const char* name;
        // The key the file is written with; the engine always runs with kKey. So one case has the
        // right key and bad text, the other good XML under a wrong key.
        std::string key;
        std::string text;
    } cases[] = {
        {"not XML", kKey, "this is no document"},
        {"another key", "Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2R",
         R"(<GlobalVars><vnvar name="g" range="3" created_at=""><value type="4" literal="" number="1"/></vnvar></GlobalVars>)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        krwtest::EngineHarness engine(kKeySetting);
        engine.game.Temp().WriteFile(kGlobalSaveInTemp, engine.game.CipherKey(c.key).Ciphered(c.text, -1));
        // Started before Init, because the global save is read during it.
        krwtest::LogCapture log;
        ASSERT_TRUE(engine.Init());
        // The line names the document as global0.xml although the file on disk is global0.mcdat,
        // and it says not found also for a file that is there but does not parse.
        EXPECT_TRUE(log.Contains(L"Xml file (/savedata/global0.xml) not found."));
        EXPECT_EQ(CGameStateMgr::GetInstance().GetGlobalDoc().first_child(), pugi::xml_node());
        // The second case's document defines g, so its absence shows that nothing was taken from
        // the file.
        EXPECT_EQ(CoreHelper::SysVars().variables.getCurVal().count(L"g"), 0u);
        RunTicks(engine, 3);
        EXPECT_EQ(engine.app.quitCount, 0);
    }
}

} // namespace
