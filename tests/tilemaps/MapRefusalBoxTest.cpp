// A map the loader refuses, asked for by a script line in the whole engine: the loader's
// line gives the cause, the tile-map manager's line after it names the map; each is an error
// line of the log, with its prefix in front of the whole text, and an error box.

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

TEST(MapRefusalBoxTest, AMapWithATilesetFileGivesTheRefusalThenTheManagersLineEachWithItsBox)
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

    const std::wstring refusal = L"tileset #1: the tileset file 'tiles.tsx' is not read; embed the tileset in the map";
    const std::wstring generic = L"\n[GetResource] loadFromStream FAILED. filepath: '/maps/town_ext.json'";
    std::vector<std::wstring> errors;
    for (const krwtest::LogCapture::Line& line : log.Lines())
        if (line.type == LogType::Error)
            errors.push_back(line.text);
    ASSERT_EQ(errors.size(), 2u) << NHelper::toUtf8(errors.empty() ? L"" : errors.back());
    EXPECT_TRUE(errors[0].starts_with(refusal)) << NHelper::toUtf8(errors[0]);
    EXPECT_EQ(errors[0].find(L"(script "), std::wstring::npos) << NHelper::toUtf8(errors[0]);
    EXPECT_TRUE(errors[1].starts_with(generic)) << NHelper::toUtf8(errors[1]);

    const std::vector<std::string> boxes = engine.app.ErrorBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find(NHelper::toUtf8(refusal)), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find(NHelper::toUtf8(generic)), std::string::npos) << boxes[1];

    // In the log file the prefix stands in front of each text, the line break the manager's
    // line begins with included.
    krw::Log(LogType::Info, L"the log is written up to here", true);
    krw::CLogMgr::GetInstance().Close();
    const std::string debug = engine.game.ReadWritten("debug.txt");
    const size_t refusalAt = debug.find("\n(error) " + NHelper::toUtf8(refusal));
    const size_t genericAt = debug.find("\n(error) " + NHelper::toUtf8(generic));
    EXPECT_NE(refusalAt, std::string::npos) << debug;
    EXPECT_NE(genericAt, std::string::npos) << debug;
    EXPECT_LT(refusalAt, genericAt);
    size_t errorLines = 0;
    std::istringstream lines(debug);
    for (std::string line; std::getline(lines, line);)
        errorLines += line.starts_with("(error) ") ? 1 : 0;
    EXPECT_EQ(errorLines, 2u);
}

} // namespace
