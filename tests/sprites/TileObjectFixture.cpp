#include "sprites/TileObjectFixture.h"

#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "objects/NObj.h"
#include "tilemaps/NTilelayer.h"
#include "tilemaps/PathfinderMgr.h"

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

void TileObjectTest::TearDown()
{
    NoWalkArea();
    EffectObjectTest::TearDown();
}

void TileObjectTest::WalkArea(int cellWidth, int cellHeight)
{
    // Transparent cells: the layer never covers what the tests read back.
    const std::vector<uint8_t> clear(size_t(cellWidth) * size_t(cellHeight) * 4, 0);
    _engine.Game().Data("Maps/cells.png", spritetest::EncodePng(cellWidth, cellHeight, 4, clear.data()));
    const nlohmann::json tileset{{"image", "./cells.png"}, {"firstgid", 1},           {"tilewidth", cellWidth},
                                 {"tileheight", cellHeight}, {"imagewidth", cellWidth}, {"imageheight", cellHeight},
                                 {"margin", 0},              {"spacing", 0},            {"columns", 1},
                                 {"tilecount", 1}};
    const nlohmann::json map{
        {"tilesets", nlohmann::json::array({tileset})},
        {"infinite", false},
        {"orientation", "orthogonal"},
        {"width", 4},
        {"height", 4},
        {"tilewidth", cellWidth},
        {"tileheight", cellHeight},
        {"layers", nlohmann::json::array({nlohmann::json{{"name", "ground"},
                                                         {"type", "tilelayer"},
                                                         {"visible", true},
                                                         {"data", std::vector<int>(16, 1)}}})}};
    _engine.Game().Data("Maps/walk.json", map.dump());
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
    CPathfinderMgr::GetInstance().ClearWalkArea();
    CPathfinderMgr::GetInstance().SetCellSize(0, 0);
}

Rgba TileObjectTest::FrameColour(int column, int row) { return {40 + 60 * column, 20 + 28 * row, 90, 255}; }

void TileObjectTest::Sheet(const std::string& name, int columns, int rows, int side)
{
    Picture(name, columns * side, rows * side, [side](int x, int y) { return FrameColour(x / side, y / side); });
}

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
    return At(static_cast<int>(std::floor(centre.x)), static_cast<int>(std::floor(centre.y)));
}

} // namespace tileobjtest
