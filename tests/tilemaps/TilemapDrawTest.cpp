// Drawing tile layers, read back pixel for pixel at scale 1: where each tile of the picture
// lands, animated tiles, hidden layers, culling, blending, and the layers that stop at
// bad tile ids.

#include "tilemaps/MapScene.h"

#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "render/BlendMode.h"
#include "render/RenderMgr.h"
#include "tilemaps/NTilelayer.h"
#include "tilemaps/NTilemap.h"
#include "tilemaps/TilemapBuffer.h"

#include <functional>
#include <limits>
#include <optional>
#include <vector>

using namespace krw;
using namespace tilemaptest;

namespace {

const Rgba kBackground(0, 0, 0, 255);
const Rgba kOutline(0, 255, 255, 255);

class TilemapDrawTest : public MapScene
{
protected:
    static std::shared_ptr<NTilelayer> LayerOf(NTilemap& map, size_t i)
    {
        const auto& children = map.GetAbstractState().FindComponent<CNode>()->GetChildren();
        return i < children.size() ? std::dynamic_pointer_cast<NTilelayer>(children[i]) : nullptr;
    }
    // Pixels of the rectangle that are not the background.
    int Drawn(const CoreMath::RectI& rect) { return CountOtherThan(rect, kBackground); }
};

TEST_F(TilemapDrawTest, EachCellShowsItsTileOfThePicture)
{
    json tall = TinyMap();
    // Four tiles of a picture three rows tall: the grid is read from the top rows.
    tall["tilesets"][0] = Tileset("./tall.png", 2, 3);
    tall["tilesets"][0]["tilecount"] = 4;
    json longer = TinyMap();
    // Two cells a row, four ids: the second row lies below the map.
    longer["height"] = 1;
    const struct
    {
        const char* name;
        json map;
    } cases[] = {{"tiny.json", TinyMap()}, {"tall.json", tall}, {"longer.json", longer}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MapFile(c.name, c.map);
        const std::shared_ptr<NTilemap> map = Show(L"map", c.name, 100, 100);
        ASSERT_TRUE(map);
        Frame();
        // Cell (1, 0) is the picture's top-right tile, (0, 1) its bottom-left.
        EXPECT_EQ(CellAt(100, 100, 0, 0), TileColour(0));
        EXPECT_EQ(CellAt(100, 100, 1, 0), TileColour(1));
        EXPECT_EQ(CellAt(100, 100, 0, 1), TileColour(2));
        EXPECT_EQ(CellAt(100, 100, 1, 1), TileColour(3));
        // Whole tiles, edge to edge, and nothing around them.
        EXPECT_EQ(At(100, 100), TileColour(0));
        EXPECT_EQ(At(115, 115), TileColour(3));
        EXPECT_EQ(At(107, 107), TileColour(0));
        EXPECT_EQ(At(108, 108), TileColour(3));
        EXPECT_EQ(Drawn({90, 90, 36, 36}), 16 * 16);
        map->Destroy();
        CObjMgr::GetInstance().RemoveDead();
    }
}

// Ids are used as they are: the id the editor writes for a flipped tile (bit 31 set) is a
// negative id that no tileset holds, the layer's error, and its drawing stops there.
TEST_F(TilemapDrawTest, AnIdWithTheEditorsFlipBitIsUsedAsItIs)
{
    json map = TinyMap();
    map["width"] = 3;
    map["height"] = 1;
    map["layers"] = json::array({Layer("ground", {})});
    map["layers"][0]["data"] = json::array({1u, 0x8000'0001u, 2u});
    MapFile("flipped.json", map);
    ASSERT_TRUE(Show(L"map", "flipped.json", 100, 100));
    const std::vector<int32_t>& stored = Load("flipped.json")->_layer_info.at(L"ground").data;
    EXPECT_EQ(stored, (std::vector<int32_t>{1, std::numeric_limits<int32_t>::min() + 1, 2}));
    Frame();
    EXPECT_EQ(At(104, 104), TileColour(0));
    EXPECT_EQ(Drawn({108, 100, 16, 8}), 0) << "nothing from the flipped cell on";
    const std::vector<std::wstring> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(L"tile_info: -2147483647"), std::wstring::npos) << NHelper::toUtf8(errors[0]);
}

TEST_F(TilemapDrawTest, AnAnimatedTileShowsItsFrameInEveryLayer)
{
    json animated = TinyMap();
    animated["tilesets"][0] = Tileset("./tall.png", 2, 3);
    // Tile 4 (id 5) shows itself for 100 ms, then tile 5 for 300 ms; tile 1 (id 2) has
    // frames of no duration.
    animated["tilesets"][0]["tiles"] = json::array({Animated(4, {{4, 100}, {5, 300}}), Animated(1, {{3, 0}})});
    animated["layers"] = json::array({Layer("a", {5, 0, 2, 0}), Layer("b", {0, 5, 0, 0})});
    MapFile("animated.json", animated);
    ASSERT_TRUE(Show(L"map", "animated.json", 100, 100));
    const std::shared_ptr<CTilemapBuffer> buffer = Load("animated.json");
    CTilemapBuffer::TileAnimation& clock = buffer->_tileset_infos[0].animations.at(4);
    // A tick of the clocks as the core runs it: the frameless clock stays at 0.
    buffer->Update();
    const struct
    {
        float time;
        int shown;
    } cases[] = {{0.f, 4}, {100.f, 4}, {101.f, 5}, {399.f, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        clock.time = c.time;
        Frame();
        EXPECT_EQ(CellAt(100, 100, 0, 0), TileColour(c.shown)) << "layer a";
        EXPECT_EQ(CellAt(100, 100, 1, 0), TileColour(c.shown)) << "layer b";
        EXPECT_EQ(CellAt(100, 100, 0, 1), TileColour(1)) << "frames of no duration show the tile itself";
    }
}

TEST_F(TilemapDrawTest, AHiddenLayerDrawsNeitherTilesNorOutline)
{
    // The outline shows only with the debug outlines on, outside the application run mode.
    struct EditorOutlines
    {
        EditorOutlines()
        {
            CoreHelper::CoreVars().runMode = 3;
            CoreHelper::CoreVars().debugDrawOutlines = true;
        }
        ~EditorOutlines()
        {
            CoreHelper::CoreVars().runMode = 1;
            CoreHelper::CoreVars().debugDrawOutlines = false;
        }
    };
    for (const bool visible : {true, false})
    {
        SCOPED_TRACE(visible);
        json map = TinyMap();
        map["layers"][0]["visible"] = visible;
        const std::string name = visible ? "shown.json" : "hidden.json";
        MapFile(name, map);
        const std::shared_ptr<NTilemap> obj = Show(L"map", name, 100, 100);
        ASSERT_TRUE(obj);
        {
            EditorOutlines outlines;
            Frame();
        }
        const CoreMath::RectI area{90, 90, 36, 36};
        EXPECT_EQ(Drawn(area) > 0, visible);
        EXPECT_EQ(CountOtherThan(area, kOutline) < area.w * area.h, visible) << "the outline in its colour";
        obj->Destroy();
        CObjMgr::GetInstance().RemoveDead();
    }
}

TEST_F(TilemapDrawTest, CellsFarOutsideTheViewAreNotDrawnButPartlyVisibleOnesAre)
{
    json big = TinyMap();
    big["tilesets"][0]["tilewidth"] = 512;
    big["tilesets"][0]["tileheight"] = 512;
    big["tilesets"][0]["imagewidth"] = 1024;
    big["tilesets"][0]["imageheight"] = 1024;
    _engine.Game().Data("Maps/tiles.png", TilesPng(2, 2, 512));
    big["layers"][0]["data"] = json::array({1, 0, 0, 0});
    MapFile("big.json", big);
    const struct
    {
        const char* what;
        float x;
        float y;
        int calls;
        int drawn;
    } cases[] = {
        // The cell's centre lies left of the view; a third of it is on screen.
        {"large cell partly in view", -400.f, 0.f, 1, 112 * 512},
        {"cell far outside", -5000.f, 0.f, 0, 0},
        {"cell far below", 0.f, 3000.f, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<NTilemap> map = Show(L"map", "big.json", c.x, c.y);
        ASSERT_TRUE(map);
        Frame();
        EXPECT_EQ(Render().GetRenderCallCount(), c.calls);
        EXPECT_EQ(Drawn({0, 0, kWidth, kHeight}), c.drawn);
        map->Destroy();
        CObjMgr::GetInstance().RemoveDead();
    }
}

TEST_F(TilemapDrawTest, ColourAlphaBlendsPlainlyWhateverTheBlendMode)
{
    Vars().clear.setCurVal(CoreMath::Colour(0.f, 0.f, 200.f, 255.f));
    MapFile("tiny.json", TinyMap());
    const std::shared_ptr<NTilemap> map = Show(L"map", "tiny.json", 100, 100);
    ASSERT_TRUE(map);
    NTilelayer& layer = *LayerOf(*map, 0);
    layer.GetState(NStateGetMethod::PUSH).FindComponent<CColour>()->SetColour(CoreMath::Colour(255.f, 255.f, 255.f, 128.f));
    layer.GetState().FindComponent<CRenderable>()->blendMode = BlendModes::BlendAdd;
    Frame();
    // Red at half alpha over blue: alpha blending gives (128, 0, 100); adding would keep 200.
    EXPECT_TRUE(spritetest::Near(CellAt(100, 100, 0, 0), Rgba(128, 0, 100, 255), 2)) << CellAt(100, 100, 0, 0);
}

TEST_F(TilemapDrawTest, BadTileIdsStopTheLayerWithOneLinePerLayerObject)
{
    json below = TinyMap();
    below["tilesets"][0]["firstgid"] = 5;
    below["layers"][0]["data"] = json::array({5, 2, 6, 7});
    json bare = TinyMap();
    bare["tilesets"] = json::array();
    bare["layers"][0]["data"] = json::array({0, 1, 0, 0});
    const struct
    {
        const char* name;
        json map;
        int drawnCells;
        const wchar_t* info;
    } cases[] = {
        {"below.json", below, 1, L"tile_info: 2, _firstgid_to_tileset_filepath.size(): 1"},
        {"bare.json", bare, 0, L"tile_info: 1, _firstgid_to_tileset_filepath.size(): 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        _log.Clear();
        krw::ForgetReportedDataChecks();
        MapFile(c.name, c.map);
        const std::shared_ptr<NTilemap> first = Show(L"first", c.name, 100, 100);
        const std::shared_ptr<NTilemap> second = Show(L"second", c.name, 200, 100);
        ASSERT_TRUE(first && second);
        for (int frame = 0; frame < 3; ++frame)
            Frame();
        for (const float x : {100.f, 200.f})
        {
            // The cells before the bad id are drawn, the others are not.
            EXPECT_EQ(CellAt(x, 100, 0, 0), c.drawnCells > 0 ? TileColour(0) : kBackground);
            EXPECT_EQ(Drawn({int(x), 100, 16, 16}), c.drawnCells * kTile * kTile);
        }
        // Both layers meet the same cause: one line, whose information is the id and the
        // count alone.
        EXPECT_EQ(ErrorsWith(L"iter != _firstgid_to_tileset_filepath.begin()"), 1u);
        EXPECT_EQ(ErrorsWith(std::wstring(L"\nINFO: ") + c.info + L"\n"), 1u);
        EXPECT_TRUE(_engine.Harness().app.FatalBoxes().empty());
        first->Destroy();
        second->Destroy();
        CObjMgr::GetInstance().RemoveDead();
    }
}

// Values the loader takes as the file writes them draw as they say, without a fault: a first
// id of 0 makes id 1 the picture's second tile; the cells of a map 0 rows high lie below it.
TEST_F(TilemapDrawTest, OddSizesDrawAsTheFileSaysWithoutAFault)
{
    const struct
    {
        const char* name;
        std::function<void(json&)> change;
        std::optional<Rgba> firstCell; // none: only that nothing fails
    } cases[] = {
        {"firstgid0.json", [](json& m) { m["tilesets"][0]["firstgid"] = 0; }, TileColour(1)},
        {"height0.json", [](json& m) { m["height"] = 0; }, TileColour(0)},
        {"tilecount0.json", [](json& m) { m["tilesets"][0]["tilecount"] = 0; }, std::nullopt},
        {"imagewidth0.json", [](json& m) { m["tilesets"][0]["imagewidth"] = 0; }, std::nullopt},
        {"tilewidth0.json", [](json& m) { m["tilesets"][0]["tilewidth"] = 0; }, std::nullopt},
        {"negativefirstgid.json", [](json& m) { m["tilesets"][0]["firstgid"] = -5; }, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        json map = TinyMap();
        c.change(map);
        MapFile(c.name, map);
        const std::shared_ptr<NTilemap> shown = Show(L"map", c.name, 100, 100);
        ASSERT_TRUE(shown);
        Frame();
        if (c.firstCell)
        {
            EXPECT_EQ(CellAt(100, 100, 0, 0), *c.firstCell);
        }
        EXPECT_TRUE(_engine.Harness().app.FatalBoxes().empty());
        shown->Destroy();
        CObjMgr::GetInstance().RemoveDead();
    }
}

TEST_F(TilemapDrawTest, ALayerNameTheMapLacksDrawsNothingWithOneLine)
{
    krw::ForgetReportedDataChecks();
    MapFile("tiny.json", TinyMap());
    const std::shared_ptr<NTilelayer> layer = NTilelayer::Create(L"stray", L"tiny.json", L"roof");
    ASSERT_TRUE(layer);
    layer->GetState(NStateGetMethod::PUSH).FindComponent<CTransform>()->SetPositionXY(100, 100);
    CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(layer);
    Frame();
    Frame();
    EXPECT_EQ(Drawn({90, 90, 36, 36}), 0);
    EXPECT_EQ(ErrorsWith(L"layer_iter != _layer_info.end()"), 1u);
    EXPECT_EQ(ErrorsWith(L"INFO"), 0u) << "the check carries no information";
}

} // namespace
