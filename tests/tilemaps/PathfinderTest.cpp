// The path finder on a tile-layer walk area: walkable cells, straight paths, cells taken by
// tile objects, cells in the world, and the walk area's name in a save.

#include "tilemaps/MapScene.h"

#include "components/ComponentFixture.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "render/RenderOrder.h"
#include "tilemaps/NTilelayer.h"
#include "tilemaps/NTilemap.h"
#include "tilemaps/PathfinderMgr.h"

#include <pugixml.hpp>

using namespace krw;
using namespace tilemaptest;

namespace {

using Cell = CPathfinderMgr::Cell;
using Path = std::deque<Cell>;

// Width and height differ, so a mix-up of columns and rows shows in the tests.
constexpr int kColumns = 10;
constexpr int kRows = 8;

class PathfinderTest : public MapScene
{
protected:
    void SetUp() override
    {
        MapScene::SetUp();
        // A 10 x 8 map: "walk" with tiles only in row 2, "open" (not drawn) with tiles
        // everywhere.
        std::vector<int> row2(kColumns * kRows, 0);
        // Cell (x, 2) has index 2 * 10 + x. The ids run 1, 2, 3, 4 and start again, so column x
        // shows local id x % 4, which the test of the world positions relies on.
        for (int x = 0; x < kColumns; ++x)
            row2[size_t(2 * kColumns + x)] = 1 + x % 4;
        const std::vector<int> full(kColumns * kRows, 2);
        MapFile("walk.json", json{{"tilesets", json::array({Tileset("./tiles.png", 2, 2)})},
                                  {"infinite", false},
                                  {"orientation", "orthogonal"},
                                  {"width", kColumns},
                                  {"height", kRows},
                                  {"tilewidth", kTile},
                                  {"tileheight", kTile},
                                  {"layers", json::array({Layer("walk", row2), Layer("open", full, false)})}});
        // The layers become objects named after the map and the layer, "town_walk" and
        // "town_open"; the tests use these names to choose a walk area.
        ASSERT_TRUE(town = Show(L"town", "walk.json", 100, 60));
    }

    // Asks for the instance at each call, so it stays right after a test has destroyed the manager
    // and created a new one.
    static CPathfinderMgr& Pathfinder() { return CPathfinderMgr::GetInstance(); }

    // A tile character on the cell, stepping into `next` when given.
    std::shared_ptr<krwtest::TestObj> Walker(const std::wstring& name, Cell cell, std::optional<Cell> next = {})
    {
        auto obj = krwtest::MakeObj(name, NType::tilemap_char);
        auto& tiles = krwtest::Add<CTileConfiguration>(*obj);
        tiles.current_tile_x_y = cell;
        // The front of the route is the cell being stepped into. The second entry, (9, 9), stands
        // for the rest of the way and lies below the grid's last row, 7.
        if (next)
            tiles.destination_route = {*next, {9, 9}};
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(krwtest::Node(*CoreHelper::Entities().pRoot).AddChild(obj));
        return obj;
    }

    std::shared_ptr<NTilemap> town;
};

// setWalkArea fills the grid at once, with no Update in between, unlike a walk area restored from
// a save.
TEST_F(PathfinderTest, ALayerMakesItsNonEmptyTilesTheWalkableCells)
{
    ASSERT_TRUE(Pathfinder().setWalkArea(L"town_walk"));
    EXPECT_EQ(Pathfinder()._walk_tilelayer_name.getCurVal(), L"town_walk");
    EXPECT_EQ(Pathfinder().GetGridWidth(), kColumns);
    EXPECT_EQ(Pathfinder().GetGridHeight(), kRows);
    EXPECT_EQ(Pathfinder().GetCellWidth(), kTile);
    EXPECT_EQ(Pathfinder().GetCellHeight(), kTile);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
            EXPECT_EQ(Pathfinder().IsWalkable({x, y}), y == 2) << x << "," << y;
}

// A path holds both ends, and an empty one means there is no way. The finder walks along x to the
// target column, then along y, and gives up at the first cell after the start that is outside or
// not walkable; it does not look for a way round. From (1, 2) to (4, 5) that is three steps right
// and three down, seven cells in all.
TEST_F(PathfinderTest, StraightPathsGoAlongTheRowThenTheColumn)
{
    const struct
    {
        const char* name;
        const wchar_t* layer;
        // From (-1, 2) the first step lands on column 0 and the path succeeds; from (-5, 2) it
        // lands on column -4, still outside, and the path is empty. With equal ends there is no
        // step to test, so even (7, 5), which has no tile on "walk", gives a path of one cell.
        Cell from, to;
        Path path;
    } cases[] = {
        {"along the walkable row", L"town_walk", {1, 2}, {5, 2}, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {"backwards along the row", L"town_walk", {5, 2}, {3, 2}, {{5, 2}, {4, 2}, {3, 2}}},
        {"off the row", L"town_walk", {1, 2}, {1, 3}, {}},
        {"to column 10 of 10", L"town_walk", {1, 2}, {10, 2}, {}},
        {"to row -1", L"town_walk", {1, 2}, {1, -1}, {}},
        // The start cell is the walker's: it is tested for nothing, not even the grid.
        {"from just left of the grid", L"town_walk", {-1, 2}, {2, 2}, {{-1, 2}, {0, 2}, {1, 2}, {2, 2}}},
        {"from far left of the grid", L"town_walk", {-5, 2}, {2, 2}, {}},
        {"from below the grid on a free grid", L"town_open", {3, kRows}, {3, kRows - 2},
         {{3, kRows}, {3, kRows - 1}, {3, kRows - 2}}},
        // Column -1 is no cell: its index would be the last cell of the row above.
        {"down a column outside the grid", L"town_open", {-1, 3}, {-1, 5}, {}},
        {"a cell to itself", L"town_walk", {7, 5}, {7, 5}, {{7, 5}}},
        {"a cell outside to itself", L"town_walk", {-5, 2}, {-5, 2}, {{-5, 2}}},
        {"row first on a free grid", L"town_open", {1, 2}, {4, 5}, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {4, 3}, {4, 4}, {4, 5}}},
        {"up and left on a free grid", L"town_open", {4, 5}, {2, 3}, {{4, 5}, {3, 5}, {2, 5}, {2, 4}, {2, 3}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Chosen anew for each case, as the table mixes the two layers; the new area replaces the
        // cells of the one before.
        ASSERT_TRUE(Pathfinder().setWalkArea(c.layer));
        EXPECT_EQ(Pathfinder().GetStraightPath(c.from, c.to), c.path);
    }
}

// Taken cells are worked out in Update and kept until the next one, so a change to a walker has no
// effect on paths before that. In both rounds the taken cell is (3, 2), in the middle of the
// tested path: once as the cell stood on, once as the front of the route.
TEST_F(PathfinderTest, TileObjectsTakeTheirCellAndTheCellTheyStepInto)
{
    ASSERT_TRUE(Pathfinder().setWalkArea(L"town_walk"));
    const Path through{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}};
    for (const bool stepping : {false, true})
    {
        SCOPED_TRACE(stepping ? "stepping into (3, 2)" : "standing on (3, 2)");
        auto walker = stepping ? Walker(L"walker", {3, 3}, Cell{3, 2}) : Walker(L"walker", {3, 2});
        Pathfinder().Update();
        EXPECT_TRUE(Pathfinder().IsTaken({3, 2}));
        EXPECT_EQ(Pathfinder().GetStraightPath({1, 2}, {5, 2}), Path{});
        EXPECT_EQ(Pathfinder().GetStraightPath({3, 2}, {3, 2}), (Path{{3, 2}})) << "a taken cell to itself";
        // It moves on; the next update frees the cell.
        CTileConfiguration& tiles = krwtest::Get<CTileConfiguration>(*walker);
        tiles.current_tile_x_y = {7, 6};
        // Without this the stepping walker would still claim (3, 2) through its route, although it
        // now stands on (7, 6).
        tiles.destination_route.clear();
        EXPECT_EQ(Pathfinder().GetStraightPath({1, 2}, {5, 2}), Path{}) << "until the next update";
        Pathfinder().Update();
        EXPECT_EQ(Pathfinder().GetStraightPath({1, 2}, {5, 2}), through);
        // The second round makes a walker of the same name, so the first has to go.
        walker->Destroy();
    }
}

TEST_F(PathfinderTest, CellsLieInTheWorldWhereTheLayerDrawsThem)
{
    ASSERT_TRUE(Pathfinder().setWalkArea(L"town_walk"));
    // The reference is kept over all placements, and each round overwrites both position and
    // scale, so no placement depends on the one before.
    auto& transform = *town->GetState(NStateGetMethod::PUSH).FindComponent<CTransform>();
    const struct
    {
        const char* name;
        float x, y, scale;
    } placements[] = {{"as shown", 100, 60, 100}, {"moved", 400, 300, 100}, {"moved and doubled", 300, 200, 200}};
    for (const auto& p : placements)
    {
        SCOPED_TRACE(p.name);
        transform.SetPositionXY(p.x, p.y);
        transform.SetScalePercent({p.scale, p.scale, 100});
        // A frame has to be drawn after the change, or the pixels read below would still show the
        // old placement.
        Frame();
        // The first column, one inside and the last one. Their local ids are 0, 3 and 9 % 4 = 1.
        for (const Cell cell : {Cell{0, 2}, Cell{3, 2}, Cell{9, 2}})
        {
            SCOPED_TRACE(std::to_string(cell.x) + "," + std::to_string(cell.y));
            const std::optional<CoreMath::Vector3<float>> world = Pathfinder().CellToWorld(cell.x, cell.y);
            ASSERT_TRUE(world);
            // The cell's own tile shows there, and nothing in the row above.
            const int localId = cell.x % 4;
            // The world position is used directly as a pixel. Tiles are of one solid colour, so it
            // is enough that the point falls inside the right tile.
            EXPECT_EQ(At(int(world->x), int(world->y)), TileColour(localId));
            // One tile height up is 8 pixels at 100 percent and 16 at 200. Row 1 has no tiles, so
            // a position that is a row too low would be caught here.
            EXPECT_NE(At(int(world->x), int(world->y) - int(kTile * p.scale / 100.0f)), TileColour(localId))
                << "the row above is empty";
        }
    }
}

// With a walk area, x and y of the sort point come from the walker's cell, and the third value
// still comes from its transform. The transform is put at (900, 800), far from the map, so that
// the two sources cannot be confused.
TEST_F(PathfinderTest, TheDrawOrderSortsTileObjectsByTheirCell)
{
    auto walker = Walker(L"walker", {3, 2});
    krwtest::Add<CTransform>(*walker).SetPositionXYR(900, 800, 2);
    EXPECT_EQ(obj_sort_point_xyr(walker->GetAbstractState()), (CoreMath::Vector3<float>{900, 800, 2}))
        << "without a walk area, by its transform";
    ASSERT_TRUE(Pathfinder().setWalkArea(L"town_walk"));
    const std::optional<CoreMath::Vector3<float>> cell = Pathfinder().CellToWorld(3, 2);
    ASSERT_TRUE(cell);
    EXPECT_EQ(obj_sort_point_xyr(walker->GetAbstractState()), (CoreMath::Vector3<float>{cell->x, cell->y, 2}));
}

// CellToWorld needs a walk area and otherwise returns nothing and logs an error. CellToPixel needs
// just the cell size and accepts cells outside the grid.
TEST_F(PathfinderTest, CellsHavePixelsOnlyWhileThereIsAWalkArea)
{
    EXPECT_FALSE(Pathfinder().CellToWorld(1, 1));
    EXPECT_EQ(ErrorsWith(L"attempting to get pixel info from walkarea, without walkarea object"), 1u);
    Pathfinder().SetCellSize(15, 15);
    // An odd size shows the rounding: the centre is (cell + 0.5) * size, cut towards zero. Cell 0
    // gives 7.5 and so 7, cell 2 gives 37.5 and so 37, and cell -1 gives -7.5 and so -7, where -15
    // + 7 would have been -8.
    EXPECT_EQ(Pathfinder().CellToPixel(0, 0), (CoreMath::Vector2<int>{7, 7}));
    EXPECT_EQ(Pathfinder().CellToPixel(2, 0), (CoreMath::Vector2<int>{37, 7}));
    EXPECT_EQ(Pathfinder().CellToPixel(-1, 2), (CoreMath::Vector2<int>{-7, 37}));
}

// A refused call changes nothing: name and cells of the earlier area stay in use. "nobody" does
// not exist, while "town" does but is the whole map and not one of its layers; both get the same
// error line.
TEST_F(PathfinderTest, OnlyTileLayersAndModelsCanBeWalkAreas)
{
    ASSERT_TRUE(Pathfinder().setWalkArea(L"town_walk"));
    EXPECT_FALSE(Pathfinder().setWalkArea(L"nobody"));
    EXPECT_FALSE(Pathfinder().setWalkArea(L"town"));
    EXPECT_EQ(ErrorsWith(L"could not find obj: nobody that can be a walkable area (tile layer)"), 1u);
    EXPECT_EQ(ErrorsWith(L"could not find obj: town that can be a walkable area (tile layer)"), 1u);
    EXPECT_EQ(Pathfinder()._walk_tilelayer_name.getCurVal(), L"town_walk");
    EXPECT_TRUE(Pathfinder().IsWalkable({4, 2})) << "the earlier cells stay";
}

TEST_F(PathfinderTest, DestroyingTheWalkLayerForgetsTheWalkArea)
{
    ASSERT_TRUE(Pathfinder().setWalkArea(L"town_walk"));
    ASSERT_TRUE(Pathfinder().HasWalkAreaObj());
    // This pointer keeps the layer object in memory past its Destroy, so the area must be
    // forgotten because of the destruction itself and not because the last owner let go.
    std::shared_ptr<NObj> layer = Pathfinder().GetWalkAreaObj();
    ASSERT_TRUE(layer->Destroy());
    EXPECT_FALSE(Pathfinder().HasWalkAreaObj());
    pugi::xml_document doc;
    ASSERT_TRUE(Pathfinder().SaveToData(doc));
    // The attribute is still written, with an empty name.
    EXPECT_EQ(krwtest::XmlText(doc.child("CPathfinderMgr")), R"(<CPathfinderMgr _walk_tilelayer_name=""/>)");
}

TEST_F(PathfinderTest, AWalkAreaThatCannotBeFoundIsForgottenForGood)
{
    // A save naming a layer the loaded tree does not hold.
    pugi::xml_document doc;
    doc.append_child("CPathfinderMgr").append_attribute("_walk_tilelayer_name") = "harbour_walk";
    // A name that leads to no object is not a failure of the load: the call returns true, and the
    // name is empty afterwards.
    ASSERT_TRUE(Pathfinder().CreateFromData(doc));
    EXPECT_FALSE(Pathfinder().HasWalkAreaObj());
    EXPECT_EQ(Pathfinder()._walk_tilelayer_name.getCurVal(), L"");
    // This map does bring a layer called "harbour_walk", the very name from the save, but the
    // manager no longer holds that name to look for.
    ASSERT_TRUE(Show(L"harbour", "walk.json", 100, 60));
    EXPECT_FALSE(Pathfinder().HasWalkAreaObj()) << "a layer of that name made later is not taken up";
}

TEST_F(PathfinderTest, ASavedWalkAreaBringsBackItsCellsAfterTheLoadsUpdate)
{
    ASSERT_TRUE(Pathfinder().setWalkArea(L"town_walk"));
    pugi::xml_document doc;
    ASSERT_TRUE(Pathfinder().SaveToData(doc));
    EXPECT_EQ(krwtest::XmlText(doc.child("CPathfinderMgr")), R"(<CPathfinderMgr _walk_tilelayer_name="town_walk"/>)");

    // A new manager starts without cells, so whatever it knows below comes from the saved data.
    // References to the old instance end here.
    CPathfinderMgr::DestroyInstance();
    CPathfinderMgr& loaded = CPathfinderMgr::CreateInstance();
    ASSERT_TRUE(loaded.CreateFromData(doc));
    // The load restores the name alone. Cell (4, 2) is walkable on this layer, yet it reads as
    // blocked until the Update below has built the grid.
    EXPECT_FALSE(loaded.IsWalkable({4, 2}));
    loaded.Update();
    EXPECT_EQ(loaded.GetGridWidth(), kColumns);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
            EXPECT_EQ(loaded.IsWalkable({x, y}), y == 2) << x << "," << y;

    // An emptied document has no node for the manager, so the load returns false and logs one
    // failed check.
    doc.reset();
    EXPECT_FALSE(loaded.CreateFromData(doc));
    EXPECT_EQ(ErrorsWith(L"FAILED CHECK: node"), 1u);
}

} // namespace
