// A map the loader refuses, asked for by a script line in the whole engine: the player sees
// one error box, the loader's own naming the map and the cause, and the log one error line
// for it, with no generic second report and no error line without text.

#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/LogMgr.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using krw::LogType;

TEST(MapRefusalBoxTest, AMapWithATilesetFileIsOneRefusalOneBoxAndNoEmptyErrorLine)
{
    krwtest::EngineHarness engine;
    // As the map editor saves a map by default: the tileset kept in a file of its own.
    engine.game.Data("Maps/town_ext.json",
                     R"({"width": 2, "height": 2, "tilewidth": 8, "tileheight": 8, "infinite": false,)"
                     R"( "orientation": "orthogonal", "tilesets": [{"firstgid": 1, "source": "tiles.tsx"}],)"
                     R"( "layers": [{"name": "ground", "type": "tilelayer", "visible": true, "width": 2,)"
                     R"( "height": 2, "data": [1, 2, 3, 4]}]})");
    engine.game.Data("Scripts/main.txt", "tilemap town town_ext.json 0 0 0 1\n"
                                         "SystemLog \"after the map\"\n");
    krwtest::LogCapture log;
    ASSERT_TRUE(engine.Init());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!log.Contains(L"after the map") && std::chrono::steady_clock::now() < until)
    {
        engine.clock.AdvanceMs(21);
        engine.Core().Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(log.Contains(L"after the map"));
    // A worker's error reaches its box in the next tick.
    engine.clock.AdvanceMs(21);
    engine.Core().Update();

    const std::wstring refusal = L"tile map '/maps/town_ext.json': tileset #1: the tileset file 'tiles.tsx' is not "
                                 L"read; embed the tileset in the map";
    std::vector<std::wstring> errors;
    for (const krwtest::LogCapture::Line& line : log.Lines())
        if (line.type == LogType::Error)
            errors.push_back(line.text);
    ASSERT_EQ(errors.size(), 1u) << NHelper::toUtf8(errors.back());
    EXPECT_TRUE(errors[0].starts_with(refusal)) << NHelper::toUtf8(errors[0]);
    EXPECT_NE(errors[0].find(L"(script /scripts/main.txt, line 1)"), std::wstring::npos) << NHelper::toUtf8(errors[0]);

    const std::vector<std::string> boxes = engine.app.ErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(NHelper::toUtf8(refusal)), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[0].find("loadFromStream FAILED"), std::string::npos) << boxes[0];

    // In the log file every "(error) " stands in front of text.
    krw::Log(LogType::Info, L"the log is written up to here", true);
    krw::CLogMgr::GetInstance().Close();
    std::istringstream debug(engine.game.ReadWritten("debug.txt"));
    size_t errorLines = 0;
    for (std::string line; std::getline(debug, line);)
        if (line.starts_with("(error)"))
        {
            ++errorLines;
            EXPECT_NE(line.find_first_not_of(' ', 7), std::string::npos) << "an error line without text";
        }
    EXPECT_EQ(errorLines, 1u);
}

} // namespace
