// Loading map files: what the loader keeps of a map, which maps it refuses and the lines
// it logs for them, read through the tile-map manager as the objects use it.

#include "tilemaps/MapScene.h"

#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "foundation/Helper.h"
#include "tilemaps/TilemapBuffer.h"
#include "core/TimeMgr.h"
#include "tilemaps/TilemapBufferMgr.h"

#include <cmath>
#include <functional>
#include <regex>

using namespace krw;
using namespace tilemaptest;

namespace {

class TilemapLoadTest : public MapScene
{
protected:

    // The line of the tile-map manager that ends every refusal, naming the map.
    static std::wstring ManagerLine(const std::string& name)
    {
        return L"\n[GetResource] loadFromStream FAILED. filepath: '/maps/" + NHelper::fromUtf8(name) + L"' \n\n";
    }

    // A refused map: the manager's line names it once, as the last error, followed by its
    // place; with a refusal given, the loader's line with that text comes right before it.
    void ExpectManagerLineAfter(const std::string& name, std::wstring_view refusal = {})
    {
        const std::vector<std::wstring> errors = Errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(ErrorsWith(ManagerLine(name)), 1u);
        const std::wstring& last = errors.back();
        ASSERT_TRUE(last.starts_with(ManagerLine(name))) << NHelper::toUtf8(last);
        EXPECT_TRUE(std::regex_match(last.substr(ManagerLine(name).size()), std::wregex(LR"(\n\(.*:[0-9]+:GetResource\))")))
            << NHelper::toUtf8(last);
        if (refusal.empty())
            return;
        ASSERT_GE(errors.size(), 2u);
        EXPECT_TRUE(errors[errors.size() - 2].starts_with(refusal)) << NHelper::toUtf8(errors[errors.size() - 2]);
    }

    // The tiny map with one change, written under the prefix and a number of its own.
    std::string WriteChangedMap(const std::string& prefix, int number, const std::function<void(json&)>& change)
    {
        json map = TinyMap();
        change(map);
        const std::string name = prefix + std::to_string(number) + ".json";
        MapFile(name, map);
        return name;
    }

    // The loader's line: the text, then the loader's place in the code.
    static testing::AssertionResult LoaderLine(const std::wstring& line, std::wstring_view text)
    {
        if (line.starts_with(text) &&
            std::regex_match(line.substr(text.size()), std::wregex(LR"(\n\(.*TilemapBuffer\.cpp:[0-9]+:loadFromStream\))")))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << NHelper::toUtf8(line);
    }
};

TEST_F(TilemapLoadTest, TheTinyMapKeepsSizesTilesetAndLayer)
{
    MapFile("tiny.json", TinyMap());
    const std::shared_ptr<CTilemapBuffer> map = Load("tiny.json");
    ASSERT_TRUE(map);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(map->_width, 2);
    EXPECT_EQ(map->_height, 2);
    EXPECT_EQ(map->_tile_width, 8);
    EXPECT_EQ(map->_tile_height, 8);
    EXPECT_EQ(map->_filepath, NFilepath(L"/maps/tiny.json"));
    ASSERT_EQ(map->_tileset_filepaths, std::vector<NFilepath>{NFilepath(L"/maps/tiles.png")});
    ASSERT_EQ(map->_tileset_infos.size(), 1u);
    EXPECT_EQ(map->_tileset_infos[0].columns, 2);
    EXPECT_EQ(map->_tileset_infos[0].tilecount, 4);
    EXPECT_EQ(map->_firstgid_to_tileset_filepath, (std::map<int32_t, int32_t>{{1, 0}}));
    EXPECT_EQ(map->_layer_names, std::vector<std::wstring>{L"ground"});
    EXPECT_EQ(map->_layer_info.at(L"ground").data, (std::vector<int32_t>{1, 2, 3, 4}));

    // The tileset picture is the texture cache's own, switched to nearest filtering.
    ASSERT_EQ(map->_tileset_textures.size(), 1u);
    EXPECT_EQ(map->_tileset_textures[0], CTextureMgr::GetInstance().FindPooled(L"/maps/tiles.png"));
    EXPECT_FALSE(map->_tileset_textures[0]->IsSmooth());
    // One buffer per file, shared by every request.
    EXPECT_EQ(Load("tiny.json"), map);
}

// The sizes a map declares are held against bounds before its cells are stored or its text
// is parsed; each refusal is a line naming the bound, then the manager's naming the file.
TEST_F(TilemapLoadTest, MapsPastTheBoundsAreRefusedWithALineNamingTheBoundThenTheFile)
{
    const struct
    {
        const char* name;
        std::function<std::string()> text;
        std::wstring line;
    } cases[] = {
        {"huge.json",
         [] {
             json map = TinyMap();
             map["width"] = 4096;
             map["height"] = 2048;
             return map.dump();
         },
         L"4096 x 2048 cells exceed the bound of 4194304 cells"},
        // The map's pixel size must fit 32 bits.
        {"wide.json",
         [] {
             json map = TinyMap();
             map["width"] = 70000;
             map["tilewidth"] = 70000;
             return map.dump();
         },
         L"70000 x 2 tiles of 70000 x 8 pixels exceed 2147483647 pixels a side"},
        {"overfull.json",
         [] {
             json map = TinyMap();
             map["layers"][0]["data"] = json::array();
             map["layers"][0]["data"].get_ref<json::array_t&>().assign(size_t(CTilemapBuffer::kMaxCells) + 1, 1);
             return map.dump();
         },
         L"layer 'ground' holds 4194305 cells, more than the bound of 4194304 cells"},
        // Five layers at the bound each: past the bound of the layers together, refused
        // while the cells stream in.
        {"layers.json",
         [] {
             std::string cells(size_t(CTilemapBuffer::kMaxCells) * 2 - 1, ',');
             for (size_t i = 0; i < cells.size(); i += 2)
                 cells[i] = '1';
             json map = TinyMap();
             json layer = map["layers"][0];
             layer["data"] = "@";
             std::string layerText = layer.dump();
             layerText.replace(layerText.find("\"@\""), 3, "[" + cells + "]");
             map["layers"] = json::array({"@", "@", "@", "@", "@"});
             std::string text = map.dump();
             for (size_t at = text.find("\"@\""); at != std::string::npos; at = text.find("\"@\"", at))
                 text.replace(at, 3, layerText);
             return text;
         },
         L"the layers hold more than the bound of 16777216 cells together"},
        // Values kept besides the cells are bounded too.
        {"values.json",
         [] {
             json map = TinyMap();
             map["properties"] = json::array();
             map["properties"].get_ref<json::array_t&>().assign(CTilemapBuffer::kMaxJsonValues, 0);
             return map.dump();
         },
         L"the file holds more than 1048576 values besides the cells of its layers"},
        {"deep.json",
         [] {
             std::string map = TinyMap().dump();
             map.insert(map.size() - 1, ",\"x\":" + std::string(300, '[') + std::string(300, ']'));
             return map;
         },
         L"the file nests arrays and objects deeper than 256 levels (line 1)"},
        // The parse of a text this long would take gigabytes: the size alone refuses it.
        {"long.json",
         [] {
             const std::string map = TinyMap().dump();
             return map + std::string(CTilemapBuffer::kMaxFileBytes + 1 - map.size(), ' ');
         },
         L"the file of 67108865 bytes exceeds the bound of 67108864 bytes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        _log.Clear();
        MapText(c.name, c.text());
        EXPECT_FALSE(Load(c.name));
        EXPECT_EQ(ErrorsWith(c.line), 1u);
        EXPECT_TRUE(_log.ErrorsLoggedIn(c.line, L"loadFromStream"));
        ExpectManagerLineAfter(c.name, c.line);
        EXPECT_EQ(Errors().size(), 2u);
    }
}

TEST_F(TilemapLoadTest, InvalidJsonIsALineNamingTheMapThenTheManagersLine)
{
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"comma.json", R"({"width": 2, "height": 2,})"},
        {"comment.json", "// a map\n" + TinyMap().dump()},
        {"truncated.json", TinyMap().dump().substr(0, 40)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        _log.Clear();
        MapText(c.name, c.text);
        EXPECT_FALSE(Load(c.name));
        const std::wstring line = L"invalid json. filepath: '/maps/" + NHelper::fromUtf8(c.name) + L"'";
        EXPECT_EQ(ErrorsWith(line), 1u);
        EXPECT_TRUE(_log.ErrorsLoggedIn(line, L"loadFromStream"));
        ExpectManagerLineAfter(c.name, line);
        EXPECT_EQ(Errors().size(), 2u);
    }
    EXPECT_EQ(CTilemapBufferMgr::GetInstance().PoolSize(), 0u);
    EXPECT_TRUE(_engine.Harness().app.FatalBoxes().empty());
}

// An image path is "./" and a path from the map's folder; backslashes count as slashes.
// Any other path is the loader's line with the path, then the manager's line.
TEST_F(TilemapLoadTest, TilesetImagePathsBeginWithDotSlashAndResolveInTheMapsFolder)
{
    _engine.Game().Data("Maps/sub/tiles.png", TilesPng(2, 2)).Data("Images/x.png", TilesPng(2, 2));
    // Two folders above Data/Maps/ is the game folder itself.
    _engine.Game().File("x.png", TilesPng(2, 2));
    const struct
    {
        const char* image;
        const wchar_t* resolved; // null: refused
        const wchar_t* message;  // the loader's line for a refused path; null: the file layer's
    } cases[] = {
        {"./tiles.png", L"/maps/tiles.png", nullptr},
        {".\\tiles.png", L"/maps/tiles.png", nullptr},
        {"./sub/tiles.png", L"/maps/sub/tiles.png", nullptr},
        {".\\sub\\tiles.png", L"/maps/sub/tiles.png", nullptr},
        {"tiles.png", nullptr, L"relative_filepath: 'tiles.png' does not start with './'"},
        {"sub/tiles.png", nullptr, L"relative_filepath: 'sub/tiles.png' does not start with './'"},
        {"./", nullptr, L"relative_filepath: './' does not start with './'"},
        {".\\", nullptr, L"relative_filepath: './' does not start with './'"},
        {"", nullptr, L"relative_filepath: '' does not start with './'"},
        {"/Images/x.png", nullptr, L"relative_filepath: '/Images/x.png' does not start with './'"},
        {"C:\\x.png", nullptr, L"relative_filepath: 'C:/x.png' does not start with './'"},
        // Climbs out of Maps/ and Data/: the file layer refuses it like a missing file.
        {"./../../x.png", nullptr, nullptr},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.image);
        _log.Clear();
        json map = TinyMap();
        map["tilesets"][0]["image"] = c.image;
        const std::string name = "image" + std::to_string(n++) + ".json";
        MapFile(name, map);
        const std::shared_ptr<CTilemapBuffer> loaded = Load(name);
        if (c.resolved)
        {
            ASSERT_TRUE(loaded);
            EXPECT_EQ(loaded->_tileset_filepaths, std::vector<NFilepath>{NFilepath(c.resolved)});
            EXPECT_TRUE(Errors().empty());
            continue;
        }
        EXPECT_FALSE(loaded);
        const std::vector<std::wstring> errors = Errors();
        if (c.message)
        {
            ASSERT_EQ(errors.size(), 2u);
            EXPECT_TRUE(LoaderLine(errors[0], c.message));
        }
        else
        {
            EXPECT_GE(ErrorsWith(L"refused path outside its folder"), 1u);
            EXPECT_EQ(ErrorsWith(L"does not start with './'"), 0u);
        }
        ExpectManagerLineAfter(name);
    }
}

TEST_F(TilemapLoadTest, TilesetsOfAnotherTileSizeAreRefusedWithTheirLine)
{
    _engine.Game().Data("Maps/big.png", TilesPng(2, 2, 16));
    json map = TinyMap();
    map["tilesets"].push_back(Tileset("./big.png", 2, 2, 5, 16));
    MapFile("mixed.json", map);
    EXPECT_FALSE(Load("mixed.json"));
    // The text alone, with no place in the code after it.
    const std::vector<std::wstring> errors = Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], L"embedded tilsets cannot have varying properties");
    ExpectManagerLineAfter("mixed.json");
}

// What is missing, mistyped or not read is refused with the manager's line alone.
TEST_F(TilemapLoadTest, RefusalsWithoutALineOfTheLoadersOwn)
{
    const struct
    {
        const char* what;
        std::function<void(json&)> change;
    } cases[] = {
        {"two tilesets of one image", [](json& m) { m["tilesets"].push_back(Tileset("./tiles.png", 2, 2, 5)); }},
        {"two tilesets of one image written differently",
         [](json& m) { m["tilesets"].push_back(Tileset(".\\tiles.png", 2, 2, 5)); }},
        {"infinite", [](json& m) { m["infinite"] = true; }},
        {"infinite as a number", [](json& m) { m["infinite"] = 0; }},
        {"no infinite", [](json& m) { m.erase("infinite"); }},
        {"isometric", [](json& m) { m["orientation"] = "isometric"; }},
        {"no orientation", [](json& m) { m.erase("orientation"); }},
        {"not an object", [](json& m) { m = json::array({1, 2}); }},
        {"no tilesets", [](json& m) { m.erase("tilesets"); }},
        {"a tileset file", [](json& m) { m["tilesets"][0] = json{{"firstgid", 1}, {"source", "terrain.tsj"}}; }},
        {"a tileset of single images", [](json& m) { m["tilesets"][0].erase("image"); }},
        {"an image that is no text", [](json& m) { m["tilesets"][0]["image"] = 5; }},
        {"a tileset without columns", [](json& m) { m["tilesets"][0].erase("columns"); }},
        {"margin as a text", [](json& m) { m["tilesets"][0]["margin"] = "0"; }},
        {"width of the wrong type", [](json& m) { m["width"] = "2"; }},
        {"no tile height", [](json& m) { m.erase("tileheight"); }},
        {"no layers", [](json& m) { m.erase("layers"); }},
        {"a layer without name", [](json& m) { m["layers"][0].erase("name"); }},
        {"a layer of another type without name",
         [](json& m) { m["layers"] = json::array({json{{"type", "objectgroup"}}}); }},
        {"a layer without visible flag", [](json& m) { m["layers"][0].erase("visible"); }},
        {"a layer without data", [](json& m) { m["layers"][0].erase("data"); }},
        {"a text in data", [](json& m) { m["layers"][0]["data"][1] = "2"; }},
        {"an array in data", [](json& m) { m["layers"][0]["data"][2] = json::array({3}); }},
        {"a null in data", [](json& m) { m["layers"][0]["data"][3] = nullptr; }},
        // The editor's base64 layer format: "data" is a text.
        {"a base64 layer",
         [](json& m) {
             m["layers"][0]["encoding"] = "base64";
             m["layers"][0]["data"] = "AQAAAAIAAAADAAAABAAAAA==";
         }},
        {"chunks of an infinite map",
         [](json& m) {
             m["layers"][0].erase("data");
             m["layers"][0]["chunks"] = json::array();
         }},
        {"an animated tile without id",
         [](json& m) { m["tilesets"][0]["tiles"] = json::array({json{{"animation", json::array()}}}); }},
        {"a frame without duration",
         [](json& m) {
             m["tilesets"][0]["tiles"] =
                 json::array({json{{"id", 0}, {"animation", json::array({json{{"tileid", 1}}})}}});
         }},
        // The two values drawing divides by in integers, and numbers that do not fit 32 bits.
        {"width 0", [](json& m) { m["width"] = 0; }},
        {"negative width", [](json& m) { m["width"] = -2; }},
        {"columns 0", [](json& m) { m["tilesets"][0]["columns"] = 0; }},
        {"negative columns", [](json& m) { m["tilesets"][0]["columns"] = -1; }},
        {"3000000000 as width", [](json& m) { m["width"] = 3000000000u; }},
        {"3e9 as a floating width", [](json& m) { m["width"] = 3.0e9; }},
        // Past 32 bits a number is no id at all.
        {"5000000000 in data", [](json& m) { m["layers"][0]["data"][0] = 5000000000u; }},
        {"-3000000000 in data", [](json& m) { m["layers"][0]["data"][0] = -3000000000LL; }},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        _log.Clear();
        const std::string name = WriteChangedMap("refused", n++, c.change);
        EXPECT_FALSE(Load(name));
        EXPECT_EQ(Errors().size(), 1u) << NHelper::toUtf8(Errors().empty() ? L"" : Errors().front());
        ExpectManagerLineAfter(name);
    }
    EXPECT_EQ(CTilemapBufferMgr::GetInstance().PoolSize(), 0u);
}

TEST_F(TilemapLoadTest, AMissingTilesetPictureFailsTheMapAndKeepsLoadedTexturesPooled)
{
    json map = TinyMap();
    map["tilesets"].push_back(Tileset("./missing.png", 2, 2, 5));
    MapFile("missing.json", map);
    EXPECT_FALSE(Load("missing.json"));
    // The texture manager's line for the picture, then the manager's for the map.
    const std::vector<std::wstring> errors = Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find(L"/maps/missing.png"), std::wstring::npos) << NHelper::toUtf8(errors[0]);
    ExpectManagerLineAfter("missing.json");
    EXPECT_TRUE(_engine.Harness().app.FatalBoxes().empty());
    // The first tileset's picture stays in the texture cache until released as unused.
    EXPECT_TRUE(CTextureMgr::GetInstance().IsPooled(L"/maps/tiles.png"));
    CTextureMgr::GetInstance().ReleaseUnused(false);
    EXPECT_FALSE(CTextureMgr::GetInstance().IsPooled(L"/maps/tiles.png"));
}

TEST_F(TilemapLoadTest, LayersAndNumbersAsTheMapWritesThem)
{
    json map = TinyMap();
    map["layers"] = json::array({
        Layer("ground", {1, 2, 3, 4}, true),
        json{{"name", "spawn points"}, {"type", "objectgroup"}},
        Layer("ground", {4, 3}, false),
        json{{"name", "numbers"}, {"type", "tilelayer"}, {"visible", true}, {"data", json::array({3.7, -3.7, 2.0, 0})}},
    });
    map["tilesets"][0]["tiles"] = json::array({
        json{{"id", 1}, {"animation", json::array({json{{"tileid", 2}, {"duration", 100}}})}},
        json{{"id", 3}, {"probability", 0.5}},
        json{{"id", 1}, {"animation", json::array({json{{"tileid", 3}, {"duration", 50.9}}})}},
    });
    MapFile("layers.json", map);
    const std::shared_ptr<CTilemapBuffer> loaded = Load("layers.json");
    ASSERT_TRUE(loaded);
    // One entry per name: the later visible flag, the ids of both in file order; one name
    // per tile layer, repeats included; the other layer type skipped.
    EXPECT_EQ(loaded->_layer_names, (std::vector<std::wstring>{L"ground", L"ground", L"numbers"}));
    ASSERT_EQ(loaded->_layer_info.size(), 2u);
    EXPECT_EQ(loaded->_layer_info.at(L"ground").data, (std::vector<int32_t>{1, 2, 3, 4, 4, 3}));
    EXPECT_FALSE(loaded->_layer_info.at(L"ground").visible);
    // Floating numbers are cut toward zero.
    EXPECT_EQ(loaded->_layer_info.at(L"numbers").data, (std::vector<int32_t>{3, -3, 2, 0}));
    // A repeated animated id appends its frames.
    const auto& animations = loaded->_tileset_infos[0].animations;
    ASSERT_EQ(animations.size(), 1u);
    const CTilemapBuffer::TileAnimation& animation = animations.at(1);
    ASSERT_EQ(animation.frames.size(), 2u);
    EXPECT_EQ(animation.frames[1].tileid, 3);
    EXPECT_EQ(animation.frames[1].duration, 50.0f);
    EXPECT_EQ(animation.total_duration, 150.0f);
}

// Only "columns" and the map's "width" are held to at least 1 (drawing divides by them in
// integers); every other size and number loads as the file writes it, and the map draws.
TEST_F(TilemapLoadTest, OtherValuesLoadAsTheFileWritesThem)
{
    const struct
    {
        const char* what;
        std::function<void(json&)> change;
        std::function<int32_t(const CTilemapBuffer&)> stored;
        int32_t value;
    } cases[] = {
        {"height 0", [](json& m) { m["height"] = 0; }, [](const CTilemapBuffer& b) { return b._height; }, 0},
        {"negative map tile size", [](json& m) { m["tileheight"] = -8; },
         [](const CTilemapBuffer& b) { return b._tile_height; }, -8},
        {"map tile width 0", [](json& m) { m["tilewidth"] = 0; }, [](const CTilemapBuffer& b) { return b._tile_width; },
         0},
        {"tile count 0", [](json& m) { m["tilesets"][0]["tilecount"] = 0; },
         [](const CTilemapBuffer& b) { return b._tileset_infos[0].tilecount; }, 0},
        {"image width 0", [](json& m) { m["tilesets"][0]["imagewidth"] = 0; },
         [](const CTilemapBuffer& b) { return b._tileset_infos[0].imagewidth; }, 0},
        {"negative tile size", [](json& m) { m["tilesets"][0]["tilewidth"] = -8; },
         [](const CTilemapBuffer& b) { return b._tileset_infos[0].tilewidth; }, -8},
        {"negative margin", [](json& m) { m["tilesets"][0]["margin"] = -3; },
         [](const CTilemapBuffer& b) { return b._tileset_infos[0].margin; }, -3},
        {"negative spacing", [](json& m) { m["tilesets"][0]["spacing"] = -1; },
         [](const CTilemapBuffer& b) { return b._tileset_infos[0].spacing; }, -1},
        {"first id 0", [](json& m) { m["tilesets"][0]["firstgid"] = 0; },
         [](const CTilemapBuffer& b) { return b._tileset_infos[0].firstgid; }, 0},
        {"negative first id", [](json& m) { m["tilesets"][0]["firstgid"] = -5; },
         [](const CTilemapBuffer& b) { return b._tileset_infos[0].firstgid; }, -5},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        _log.Clear();
        const std::shared_ptr<CTilemapBuffer> loaded = Load(WriteChangedMap("read", n++, c.change));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(c.stored(*loaded), c.value);
        EXPECT_TRUE(Errors().empty()) << NHelper::toUtf8(Errors().front());
    }
}

TEST_F(TilemapLoadTest, AMapWithoutTilesetsLoads)
{
    json map = TinyMap();
    map["tilesets"] = json::array();
    MapFile("bare.json", map);
    const std::shared_ptr<CTilemapBuffer> loaded = Load("bare.json");
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->_tileset_textures.empty());
    EXPECT_TRUE(loaded->_firstgid_to_tileset_filepath.empty());
}

TEST_F(TilemapLoadTest, ClocksAdvanceWrapAndStayStillWithoutDuration)
{
    json map = TinyMap();
    map["tilesets"][0]["tiles"] = json::array({
        Animated(0, {{1, 100}, {2, 300}}),
        Animated(1, {{2, 0}, {3, 0}}),
    });
    MapFile("clock.json", map);
    const std::shared_ptr<CTilemapBuffer> loaded = Load("clock.json");
    ASSERT_TRUE(loaded);
    CTimeMgr& time = CTimeMgr::GetInstance();
    krwtest::FakeClock& clock = _engine.Harness().clock;
    const CTilemapBuffer::TileAnimation& running = loaded->_tileset_infos[0].animations.at(0);
    const CTilemapBuffer::TileAnimation& still = loaded->_tileset_infos[0].animations.at(1);
    const struct
    {
        double deltaMs;
        float time;
        int shown;
    } steps[] = {
        {0, 0.f, 1}, {100, 100.f, 1}, {1, 101.f, 2}, {298, 399.f, 2}, {1, 0.f, 1}, {450, 50.f, 1},
    };
    time.AddUpdateFrame();
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.time);
        clock.AdvanceMs(step.deltaMs);
        time.AddUpdateFrame();
        ASSERT_DOUBLE_EQ(time.GetDeltaUpdateMs(), step.deltaMs);
        loaded->Update();
        EXPECT_FLOAT_EQ(running.time, step.time);
        EXPECT_EQ(running.ShownTileId(0), step.shown);
        // Frames that add up to 0 ms turn their clock into not a number and show the tile
        // itself.
        EXPECT_TRUE(std::isnan(still.time));
        EXPECT_EQ(still.ShownTileId(1), 1);
    }
}

} // namespace
