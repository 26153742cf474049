// A game update shortens a script the player had read: the next start finds read ranges
// stored for lines the script no longer has. The whole engine starts with no box and says
// nothing of them; the ranges are taken as stored, and the global save keeps them.

#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/GameStateMgr.h"
#include "resources/XmlFile.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace {

using krw::LogType;

TEST(ShortenedScriptTest, StaleReadRangesAreTakenAsStoredWithoutAWordOrABox)
{
    krwtest::EngineHarness engine;
    engine.game.Data("Scripts/main.txt", "SystemLog \"one\"\n"
                                         "SystemLog \"two\"\n"
                                         "SystemLog \"three\"\n");
    // What an earlier, longer version of the script left in the global save.
    pugi::xml_document stored;
    ASSERT_TRUE(stored.load_string(R"(<GlobalVars /><ReadTracker><Script name="/scripts/main.txt">)"
                                   R"(<start-end start="1" end="40" /><start-end start="45" end="80" />)"
                                   R"(</Script></ReadTracker>)"));
    ASSERT_TRUE(krw::NHelperXML::SaveFile(stored, krw::NHelperXML::GetGlobalSaveFilepath()));

    krwtest::LogCapture log;
    ASSERT_TRUE(engine.Init());
    for (int tick = 0; tick < 200 && !log.Contains(L"three"); ++tick)
    {
        engine.clock.AdvanceMs(21);
        engine.Core().Update();
    }
    ASSERT_TRUE(log.Contains(L"three"));
    // Boxes are shown at the end of the tick that asked for them.
    engine.clock.AdvanceMs(21);
    engine.Core().Update();

    EXPECT_TRUE(engine.app.ErrorBoxes().empty());
    EXPECT_TRUE(engine.app.FatalBoxes().empty());
    for (const krwtest::LogCapture::Line& line : log.Lines())
    {
        if (line.text.find(L"LoadCurReadlineTracker") != std::wstring::npos)
        {
            EXPECT_EQ(line.type, LogType::Info) << NHelper::toUtf8(line.text);
        }
    }

    // Nothing is written back: the stored ranges stay as they were.
    const pugi::xml_node script = krw::CGameStateMgr::GetInstance().GetGlobalDoc().child("ReadTracker").find_child_by_attribute(
        "Script", "name", "/scripts/main.txt");
    ASSERT_TRUE(script);
    EXPECT_EQ(krwtest::XmlText(script, ""), R"(<Script name="/scripts/main.txt"><start-end start="1" end="40"/>)"
                                            R"(<start-end start="45" end="80"/></Script>)");
}

} // namespace
