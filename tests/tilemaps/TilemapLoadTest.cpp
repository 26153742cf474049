// Loading map files: what the loader keeps of a map, which maps it refuses and the lines
// it logs for them, read through the tile-map manager as the objects use it.

#include "tilemaps/MapScene.h"

#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "foundation/Helper.h"
#include "tilemaps/TilemapBuffer.h"
#include "core/TimeMgr.h"
#include "tilemaps/TilemapBufferMgr.h"

#include <functional>

#include <zlib.h>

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

    // A refused map: the manager's line names it once, as the last error; with a refusal
    // given, the loader's line with that text comes right before it.
    void ExpectManagerLineAfter(const std::string& name, std::wstring_view refusal = {})
    {
        const std::vector<std::wstring> errors = Errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(ErrorsWith(ManagerLine(name)), 1u);
        EXPECT_TRUE(errors.back().starts_with(ManagerLine(name))) << NHelper::toUtf8(errors.back());
        if (refusal.empty())
            return;
        ASSERT_GE(errors.size(), 2u);
        EXPECT_TRUE(errors[errors.size() - 2].starts_with(refusal)) << NHelper::toUtf8(errors[errors.size() - 2]);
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

TEST_F(TilemapLoadTest, TilesetImagePathsResolveInTheMapsFolder)
{
    _engine.Game().Data("Maps/sub/tiles.png", TilesPng(2, 2)).Data("Images/x.png", TilesPng(2, 2));
    // Two folders above Data/Maps/ is the game folder itself.
    _engine.Game().File("x.png", TilesPng(2, 2));
    const std::wstring relativeMessage = L"does not start with './'";
    const struct
    {
        const char* image;
        const wchar_t* resolved; // null: refused
        const wchar_t* message;  // the refusal's line, if the loader logs one
    } cases[] = {
        {"./tiles.png", L"/maps/tiles.png", nullptr},
        {"tiles.png", L"/maps/tiles.png", nullptr},
        {".\\tiles.png", L"/maps/tiles.png", nullptr},
        {"sub/tiles.png", L"/maps/sub/tiles.png", nullptr},
        {"./", nullptr, L"relative_filepath: './' does not start with './'"},
        {"", nullptr, L"relative_filepath: '' does not start with './'"},
        {"/Images/x.png", nullptr, L"relative_filepath: '/Images/x.png' does not start with './'"},
        {"C:\\x.png", nullptr, L"relative_filepath: 'C:/x.png' does not start with './'"},
        // Climbs out of Maps/ and Data/: the file layer refuses it like a missing file.
        {"./../../x.png", nullptr, L"refused path outside its folder"},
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
        if (std::wstring_view(c.message).find(relativeMessage) != std::wstring_view::npos)
        {
            EXPECT_EQ(ErrorsWith(c.message), 1u);
            EXPECT_TRUE(_log.ErrorsLoggedIn(c.message, L"loadFromStream"));
            ExpectManagerLineAfter(name, c.message);
            EXPECT_EQ(Errors().size(), 2u);
        }
        else
        {
            // The file layer refuses each place the file is looked for.
            EXPECT_GE(ErrorsWith(c.message), 1u);
            EXPECT_EQ(ErrorsWith(relativeMessage), 0u);
            ExpectManagerLineAfter(name);
        }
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

// Each refusal is a line giving the cause (the layer or tileset where there is one), then the
// manager's line naming the map.
TEST_F(TilemapLoadTest, RefusedMapsNameTheirCause)
{
    const struct
    {
        const char* what;
        std::function<void(json&)> change;
        std::wstring cause;
    } cases[] = {
        {"two tilesets of one image", [](json& m) { m["tilesets"].push_back(Tileset("tiles.png", 2, 2, 5)); },
         L"two tilesets show the image '/maps/tiles.png'"},
        {"infinite", [](json& m) { m["infinite"] = true; }, L"infinite maps are not read; save the map with a fixed size"},
        {"infinite as a number", [](json& m) { m["infinite"] = 0; }, L"\"infinite\" is missing or not true or false"},
        {"isometric", [](json& m) { m["orientation"] = "isometric"; }, L"isometric maps are not read, orthogonal ones are"},
        {"not an object", [](json& m) { m = json::array({1, 2}); }, L"the file holds no JSON object"},
        {"no tilesets", [](json& m) { m.erase("tilesets"); }, L"no \"tilesets\" array"},
        {"a tileset file",
         [](json& m) { m["tilesets"][0] = json{{"firstgid", 1}, {"source", "terrain.tsj"}}; },
         L"tileset #1: the tileset file 'terrain.tsj' is not read; embed the tileset in the map"},
        {"a tileset of single images", [](json& m) { m["tilesets"][0].erase("image"); },
         L"tileset #1 has no \"image\": only tilesets of one image are read"},
        {"width of the wrong type", [](json& m) { m["width"] = "2"; },
         L"\"width\", \"height\", \"tilewidth\" and \"tileheight\" must be whole numbers from 1 to 2147483647"},
        {"no layers", [](json& m) { m.erase("layers"); }, L"no \"layers\" array"},
        {"a layer without name", [](json& m) { m["layers"][0].erase("name"); },
         L"layer #1 has no \"name\" or no \"type\""},
        {"a layer of another type without name",
         [](json& m) { m["layers"] = json::array({json{{"type", "objectgroup"}}}); },
         L"layer #1 has no \"name\" or no \"type\""},
        {"a layer without visible flag", [](json& m) { m["layers"][0].erase("visible"); },
         L"layer 'ground': \"visible\" is missing or not true or false"},
        {"a layer without data", [](json& m) { m["layers"][0].erase("data"); }, L"layer 'ground' has no \"data\" array"},
        {"a text in data", [](json& m) { m["layers"][0]["data"][1] = "2"; }, L"layer 'ground': cell #2 is not a tile id"},
        {"an array in data", [](json& m) { m["layers"][0]["data"][2] = json::array({3}); },
         L"layer 'ground': cell #3 is not a tile id"},
        {"chunks of an infinite map",
         [](json& m) {
             m["layers"][0].erase("data");
             m["layers"][0]["chunks"] = json::array();
         },
         L"layer 'ground': infinite maps are not read; save the map with a fixed size"},
        {"another layer format", [](json& m) { m["layers"][0]["encoding"] = "xml"; },
         L"layer 'ground': the layer format 'xml' is not read (csv and base64 are)"},
        {"an animated tile without id",
         [](json& m) { m["tilesets"][0]["tiles"] = json::array({json{{"animation", json::array()}}}); },
         L"tileset #1: an animated tile has no \"id\" or no frame list"},
        {"a frame without duration",
         [](json& m) {
             m["tilesets"][0]["tiles"] =
                 json::array({json{{"id", 0}, {"animation", json::array({json{{"tileid", 1}}})}}});
         },
         L"tileset #1: a frame of animated tile 0 has no \"duration\" or \"tileid\""},
        // Sizes that drawing divides by, or that do not fit 32 bits.
        {"width 0", [](json& m) { m["width"] = 0; },
         L"\"width\", \"height\", \"tilewidth\" and \"tileheight\" must be whole numbers from 1 to 2147483647"},
        {"height 0", [](json& m) { m["height"] = 0; },
         L"\"width\", \"height\", \"tilewidth\" and \"tileheight\" must be whole numbers from 1 to 2147483647"},
        {"columns 0", [](json& m) { m["tilesets"][0]["columns"] = 0; },
         L"tileset #1: \"columns\" is missing, not a whole number or below 1"},
        {"tile count 0", [](json& m) { m["tilesets"][0]["tilecount"] = 0; },
         L"tileset #1: \"tilecount\" is missing, not a whole number or below 1"},
        {"image width 0", [](json& m) { m["tilesets"][0]["imagewidth"] = 0; },
         L"tileset #1: \"imagewidth\" is missing, not a whole number or below 1"},
        {"negative tile size", [](json& m) { m["tilesets"][0]["tilewidth"] = -8; },
         L"tileset #1: \"tilewidth\" is missing, not a whole number or below 1"},
        {"negative map tile size", [](json& m) { m["tileheight"] = -8; },
         L"\"width\", \"height\", \"tilewidth\" and \"tileheight\" must be whole numbers from 1 to 2147483647"},
        {"negative spacing", [](json& m) { m["tilesets"][0]["spacing"] = -1; },
         L"tileset #1: \"spacing\" is missing, not a whole number or below 0"},
        {"first id 0", [](json& m) { m["tilesets"][0]["firstgid"] = 0; },
         L"tileset #1: \"firstgid\" is missing, not a whole number or below 1"},
        {"3000000000 as width", [](json& m) { m["width"] = 3000000000u; },
         L"\"width\", \"height\", \"tilewidth\" and \"tileheight\" must be whole numbers from 1 to 2147483647"},
        // Bits 28 to 31 of an id are flips; past 32 bits a number is no id at all.
        {"5000000000 in data", [](json& m) { m["layers"][0]["data"][0] = 5000000000u; },
         L"layer 'ground': cell #1 is not a tile id"},
        {"-3000000000 in data", [](json& m) { m["layers"][0]["data"][0] = -3000000000LL; },
         L"layer 'ground': cell #1 is not a tile id"},
        {"3e9 as a floating width", [](json& m) { m["width"] = 3.0e9; },
         L"\"width\", \"height\", \"tilewidth\" and \"tileheight\" must be whole numbers from 1 to 2147483647"},
        {"a pixel width past 32 bits",
         [](json& m) {
             m["width"] = 70000;
             m["tilewidth"] = 70000;
         },
         L"70000 x 2 tiles of 70000 x 8 pixels exceed 2147483647 pixels a side"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        _log.Clear();
        json map = TinyMap();
        c.change(map);
        const std::string name = "refused" + std::to_string(n++) + ".json";
        MapFile(name, map);
        EXPECT_FALSE(Load(name));
        EXPECT_EQ(ErrorsWith(c.cause), 1u) << NHelper::toUtf8(c.cause);
        EXPECT_TRUE(_log.ErrorsLoggedIn(c.cause, L"loadFromStream"));
        EXPECT_EQ(Errors().size(), 2u);
        ExpectManagerLineAfter(name, c.cause);
    }
    EXPECT_EQ(CTilemapBufferMgr::GetInstance().PoolSize(), 0u);
}

std::string Base64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        uint32_t group = 0;
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        for (size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? uint8_t(bytes[i + k]) : 0u);
        for (size_t k = 0; k < 4; ++k)
            text += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
}

std::string Zlib(const std::string& bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
             uLong(bytes.size()));
    packed.resize(size);
    return packed;
}

// The tiny map's 2 x 2 layer as base64 text (the editor's default layer format, whose
// real files the town map tests read): what it reads, and each refusal naming the layer.
TEST_F(TilemapLoadTest, Base64LayersReadTheirCellsOrNameWhyNot)
{
    // Ids 1 to 4, the first flipped horizontally (bit 31).
    const std::string cells("\x01\x00\x00\x80\x02\x00\x00\x00\x03\x00\x00\x00\x04\x00\x00\x00", 16);
    const struct
    {
        const char* what;
        std::string data;
        const char* compression;
        std::wstring cause; // empty: read
    } cases[] = {
        {"uncompressed", Base64(cells), "", L""},
        {"zlib", Base64(Zlib(cells)), "zlib", L""},
        {"wrapped with white space", Base64(cells).insert(8, "\n  "), "", L""},
        {"short", Base64(cells.substr(0, 12)), "", L"the data holds 12 bytes, its 4 cells take 16"},
        {"long", Base64(cells + cells), "", L"the data holds more than the 16 bytes of its 4 cells"},
        {"short zlib", Base64(Zlib(cells.substr(0, 12))), "zlib", L"the data holds 12 bytes, its 4 cells take 16"},
        // Sixteen megabytes of zeros in a few kilobytes: nothing past the layer's 16 bytes is unpacked.
        {"zlib bomb", Base64(Zlib(std::string(size_t(16) << 20, '\0'))), "zlib",
         L"the data holds more than the 16 bytes of its 4 cells"},
        {"not zlib", Base64(cells), "zlib", L"the compressed data is damaged or cut off (incorrect header check)"},
        {"not gzip", Base64(Zlib(cells)), "gzip", L"the compressed data is damaged or cut off (incorrect header check)"},
        {"not zstd", Base64(cells), "zstd", L"the compressed data is damaged or cut off (Unknown frame descriptor)"},
        {"not base64", "AQAA*AAA", "", L"the data is not base64"},
        {"another compression", Base64(cells), "lz4", L"compression 'lz4' is not read (zlib, gzip and zstd are)"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        _log.Clear();
        json map = TinyMap();
        map["layers"][0]["data"] = c.data;
        map["layers"][0]["encoding"] = "base64";
        map["layers"][0]["compression"] = c.compression;
        map["layers"][0]["width"] = 2;
        map["layers"][0]["height"] = 2;
        const std::string name = "base64_" + std::to_string(n++) + ".json";
        MapFile(name, map);
        const std::shared_ptr<CTilemapBuffer> loaded = Load(name);
        if (c.cause.empty())
        {
            ASSERT_TRUE(loaded);
            EXPECT_TRUE(Errors().empty());
            EXPECT_EQ(loaded->_layer_info.at(L"ground").data, (std::vector<int32_t>{1, 2, 3, 4}));
            EXPECT_EQ(loaded->_layer_info.at(L"ground").flips,
                      (std::vector<uint8_t>{CTilemapBuffer::kFlipHorizontal, 0, 0, 0}));
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(ErrorsWith(L"layer 'ground': " + c.cause), 1u) << NHelper::toUtf8(Errors().empty() ? L"" : Errors()[0]);
        ExpectManagerLineAfter(name, L"layer 'ground': " + c.cause);
    }
}

TEST_F(TilemapLoadTest, AMissingTilesetPictureFailsTheMapAndKeepsLoadedTexturesPooled)
{
    json map = TinyMap();
    map["tilesets"].push_back(Tileset("./missing.png", 2, 2, 5));
    MapFile("missing.json", map);
    EXPECT_FALSE(Load("missing.json"));
    ExpectManagerLineAfter("missing.json", L"the image '/maps/missing.png' of tileset #2 does not load");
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
        // Frames that add up to 0 ms leave their clock at 0 and show the tile itself.
        EXPECT_EQ(still.time, 0.f);
        EXPECT_EQ(still.ShownTileId(1), 1);
    }
}

} // namespace
