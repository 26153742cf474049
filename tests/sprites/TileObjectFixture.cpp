/*
 * Puts the scene together for the tile object tests: maps and sheets are written into the engine's
 * game folder, and a tile layer read from such a map becomes the walk area. The path finder is a
 * singleton shared by all tests, so the walk area is cleared both before and after a test. A test
 * writes its files first, then makes its objects, and reads pixels back after a drawn frame.
 */
#include "sprites/TileObjectFixture.h"

#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "objects/NObj.h"
#include "tilemaps/NTilelayer.h"
#include "tilemaps/PathfinderMgr.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

namespace tileobjtest {

using namespace krw;

void TileObjectTest::SetUp()
{
    EffectObjectTest::SetUp();
    NoWalkArea();
    // Updates before a test's own ticks last nothing.
    Next(0);
}

// The walk area goes before the base scene is torn down, the reverse of the order in SetUp.
void TileObjectTest::TearDown()
{
    NoWalkArea();
    EffectObjectTest::TearDown();
}

// The tile set has a single tile with id 1, the colour given. Each layer's data should hold width
// x height ids; the count is not checked here.
void TileObjectTest::WriteMap(const std::string& name, int width, int height, int tileWidth, int tileHeight,
                              const std::vector<std::pair<std::string, std::vector<int>>>& layers, const Rgba& colour)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < tileWidth * tileHeight; ++i)
        for (size_t channel = 0; channel < 4; ++channel)
            pixels.push_back(static_cast<uint8_t>(colour[channel]));
    // Size and colour are part of the picture's name, so maps with different cells do not
    // overwrite each other's picture: clear 32 x 16 cells give cells32x16_00000000.png.
    const std::string cells = fmt::format("cells{}x{}_{:02x}{:02x}{:02x}{:02x}.png", tileWidth, tileHeight, colour[0],
                                          colour[1], colour[2], colour[3]);
    _engine.Game().Data("Maps/" + cells, spritetest::EncodePng(tileWidth, tileHeight, 4, pixels.data()));
    const nlohmann::json tileset{{"image", "./" + cells}, {"firstgid", 1},           {"tilewidth", tileWidth},
                                 {"tileheight", tileHeight}, {"imagewidth", tileWidth}, {"imageheight", tileHeight},
                                 {"margin", 0},              {"spacing", 0},            {"columns", 1},
                                 {"tilecount", 1}};
    nlohmann::json layerList = nlohmann::json::array();
    for (const auto& [layerName, data] : layers)
        layerList.push_back({{"name", layerName}, {"type", "tilelayer"}, {"visible", true}, {"data", data}});
    const nlohmann::json map{{"tilesets", nlohmann::json::array({tileset})},
                             {"infinite", false},
                             {"orientation", "orthogonal"},
                             {"width", width},
                             {"height", height},
                             {"tilewidth", tileWidth},
                             {"tileheight", tileHeight},
                             {"layers", layerList}};
    _engine.Game().Data("Maps/" + name, map.dump());
}

// A failed assertion leaves this helper but not the calling test.
void TileObjectTest::WalkArea(int cellWidth, int cellHeight)
{
    // Transparent cells: the layer never covers what the tests read back.
    WriteMap("walk.json", 4, 4, cellWidth, cellHeight, {{"ground", std::vector<int>(16, 1)}}, Rgba(0, 0, 0, 0));
    std::shared_ptr<NTilelayer> layer = NTilelayer::Create(L"walk", L"walk.json", L"ground");
    ASSERT_TRUE(layer);
    Attach(layer);
    CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
    pathfinder._walk_tilelayer_name.setCurVal(L"walk");
    pathfinder.SetCellSize(cellWidth, cellHeight);
    ASSERT_TRUE(pathfinder.HasWalkAreaObj());
}

void TileObjectTest::NoWalkArea()
{
    // WalkArea sets the cell size in a call of its own, so it is reset in a call of its own.
    CPathfinderMgr::GetInstance().ClearWalkArea();
    CPathfinderMgr::GetInstance().SetCellSize(0, 0);
}

// Column 2, row 7 gives {160, 216, 90, 255}. Channels stay within a byte up to column 3 and row 8,
// and the blue of 90 keeps every frame apart from the black background.
Rgba TileObjectTest::FrameColour(int column, int row) { return {40 + 60 * column, 20 + 28 * row, 90, 255}; }

void TileObjectTest::Sheet(const std::string& name, int columns, int rows, int side)
{
    Picture(name, columns * side, rows * side, [side](int x, int y) { return FrameColour(x / side, y / side); });
}

// Sets neither route nor direction, unlike a walk command; a test that needs them sets them
// itself. The object must have a tween control.
bool TileObjectTest::Walk(NObj& obj, TweenType axis, float from, float to, double ms, const std::wstring* screenspace)
{
    TweenInfo::Duration duration;
    duration.type = TweenInfo::total_time_ms;
    duration.time = ms;
    TweenInfo tween(TweenInfo::Target{&obj}, axis, TweenMethod::Linear, duration, {from}, {to}, false);
    if (screenspace != nullptr)
        tween.screenspace_name = *screenspace;
    return obj.GetAbstractState().FindComponent<CTweenCtrl>()->PushTween(tween);
}

Rgba TileObjectTest::CentrePixel(NObj& obj)
{
    Frame();
    const CoreMath::Vector3<float> centre = obj.GetAbstractState().FindComponent<CTransform>()->GetWorldCenterXYR();
    // Floor, not a plain cast, so that -0.5 becomes pixel -1 and not 0.
    return At(static_cast<int>(std::floor(centre.x)), static_cast<int>(std::floor(centre.y)));
}

} // namespace tileobjtest
