// A map the loader refuses, asked for by a script line in the whole engine: each error line
// of the log, with its prefix in front of the whole text, and an error box. A tileset image
// path without its leading "./" is the loader's line, then the tile-map manager's line
// naming the map; a tileset kept in a file of its own is the manager's line alone.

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

TEST(MapRefusalBoxTest, EachLineOfARefusedMapHasItsBox)
{
    const std::string generic = "\n[GetResource] loadFromStream FAILED. filepath: '/maps/town.json'";
    const struct
    {
        const char* what;
        const char* tileset;
        std::vector<std::string> lines; // the error lines' beginnings, in order
    } cases[] = {
        {"a plain image path", R"({"firstgid": 1, "image": "tiles.png", "tilewidth": 8, "tileheight": 8,)"
                               R"( "imagewidth": 16, "imageheight": 16, "margin": 0, "spacing": 0,)"
                               R"( "columns": 2, "tilecount": 4})",
         {"relative_filepath: 'tiles.png' does not start with './'", generic}},
        // As the map editor saves a map by default: the tileset kept in a file of its own.
        {"a tileset file", R"({"firstgid": 1, "source": "tiles.tsx"})", {generic}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        krwtest::EngineHarness engine;
        engine.game.Data("Maps/town.json",
                         std::string(R"({"width": 2, "height": 2, "tilewidth": 8, "tileheight": 8, "infinite": false,)"
                                     R"( "orientation": "orthogonal", "tilesets": [)") +
                             c.tileset +
                             R"(], "layers": [{"name": "ground", "type": "tilelayer", "visible": true, "width": 2,)"
                             R"( "height": 2, "data": [1, 2, 3, 4]}]})");
        engine.game.Data("Scripts/main.txt", "tilemap town town.json 0 0 0 1\n"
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

        std::vector<std::string> errors;
        for (const krwtest::LogCapture::Line& line : log.Lines())
            if (line.type == LogType::Error)
                errors.push_back(NHelper::toUtf8(line.text));
        const std::vector<std::string> boxes = engine.app.ErrorBoxes();
        ASSERT_EQ(errors.size(), c.lines.size()) << (errors.empty() ? "" : errors.back());
        ASSERT_EQ(boxes.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i)
        {
            EXPECT_TRUE(errors[i].starts_with(c.lines[i])) << errors[i];
            EXPECT_NE(boxes[i].find(c.lines[i]), std::string::npos) << boxes[i];
        }

        // In the log file the prefix stands in front of each text, the line break the
        // manager's line begins with included.
        krw::Log(LogType::Info, L"the log is written up to here");
        krw::CLogMgr::GetInstance().Close();
        const std::string debug = engine.game.ReadWritten("debug.txt");
        size_t from = 0;
        for (const std::string& line : c.lines)
        {
            const size_t at = debug.find("\n(error) " + line, from);
            EXPECT_NE(at, std::string::npos) << debug;
            from = at == std::string::npos ? from : at + 1;
        }
        size_t errorLines = 0;
        std::istringstream lines(debug);
        for (std::string line; std::getline(lines, line);)
            errorLines += line.starts_with("(error) ") ? 1 : 0;
        EXPECT_EQ(errorLines, c.lines.size());
    }
}

} // namespace
