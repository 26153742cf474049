// The tile configuration (route, cell, command after a walk) and the terrain marker that
// hands its object to the path finder.

#include "components/ComponentFixture.h"
#include "components/GoldenElement.h"
#include "components/Terrain.h"
#include "components/TileConfiguration.h"
#include "script/ParserMgr.h"
#include "script/TemporaryParseInfo.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "tilemaps/PathfinderMgr.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

using Cell = CoreMath::Vector2<int>;

// The members are destroyed in reverse order, so the log capture ends before the game context
// does, and both outlive whatever a test body makes on its stack.
class TileConfigurationTest : public ::testing::Test
{
protected:
    krwtest::GameContext context;
    krwtest::LogCapture log;
};

TEST_F(TileConfigurationTest, RouteRoundTripsInWalkingOrder)
{
    CTileConfiguration tiles;
    // The route is a deque with the first cell to walk at the front. The comparison after loading
    // goes element by element, so a loader that reversed or sorted the cells would fail.
    tiles.destination_route = {{3, 4}, {3, 5}, {4, 5}};
    tiles.direction = 4;
    tiles.offset_from_tile_center = {-2, 6};
    tiles.current_tile_x_y = {3, 3};
    // The quotes have to come through the XML text unchanged, which the comparison of the command
    // after loading covers.
    tiles.command_after_movement = L"print \"done\"";
    krwtest::XmlDoc doc(krwtest::SavedText(tiles));
    ASSERT_TRUE(doc.ok);
    std::unique_ptr<CTileConfiguration> loaded = CTileConfiguration::CreateFromData(doc.Root());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->destination_route, (std::deque<Cell>{{3, 4}, {3, 5}, {4, 5}}));
    EXPECT_EQ(loaded->direction, 4);
    EXPECT_EQ(loaded->offset_from_tile_center, (Cell{-2, 6}));
    EXPECT_EQ(loaded->GetCurrentTileXY(), (Cell{3, 3}));
    EXPECT_EQ(loaded->command_after_movement, L"print \"done\"");
}

TEST_F(TileConfigurationTest, SaveElementsMatchTheirGoldenFiles)
{
    CTileConfiguration tiles;
    tiles.destination_route = {{3, 4}, {3, 5}};
    tiles.direction = 2;
    tiles.offset_from_tile_center = {1, -1};
    tiles.current_tile_x_y = {3, 3};
    tiles.command_after_movement = L"print \"done\"";
    EXPECT_EQ(krwtest::SavedElement(tiles), krwtest::Golden("tile_configuration.xml"));
    // The terrain test below saves a terrain with this same offset as a bare element, so the
    // offset is not written even when it is not zero.
    CTerrain terrain;
    terrain._offset_y = 20.0f;
    EXPECT_EQ(krwtest::SavedElement(terrain), krwtest::Golden("terrain.xml"));
}

TEST_F(TileConfigurationTest, LoaderRefusesAWholeElementForOneStrangeRouteCell)
{
    struct Case
    {
        const char* element;
        bool loads;
        size_t cells;
    };
    // The first row has a good cell before the strange one and still loads nothing: the loader
    // gives up the whole element instead of keeping the cells read so far. A route left out
    // altogether is an empty route, a node without y still counts as a cell, and another root name
    // is refused.
    const Case cases[] = {
        {R"(<CTileConfiguration><destination_route><node x="1" y="2"/><cell x="1" y="3"/></destination_route>)"
         R"(<offset_from_tile_center/><current_tile_x_y/></CTileConfiguration>)",
         false, 0},
        {R"(<CTileConfiguration><offset_from_tile_center/><current_tile_x_y/></CTileConfiguration>)", true, 0},
        {R"(<CTileConfiguration><destination_route><node x="1"/></destination_route>)"
         R"(<offset_from_tile_center/><current_tile_x_y/></CTileConfiguration>)",
         true, 1},
        {"<CTileConfig/>", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        krwtest::XmlDoc doc(c.element);
        std::unique_ptr<CTileConfiguration> loaded = CTileConfiguration::CreateFromData(doc.Root());
        ASSERT_EQ(static_cast<bool>(loaded), c.loads);
        if (loaded)
        {
            EXPECT_EQ(loaded->destination_route.size(), c.cells);
        }
    }
    EXPECT_TRUE(log.Contains(L"FAILED CHECK: tstring(child.name()) == L\"node\""));
    EXPECT_FALSE(log.Contains(L"INFO:")) << "the check carries its own text only";
}

TEST_F(TileConfigurationTest, CloneHasItsOwnRoute)
{
    CTileConfiguration tiles;
    tiles.destination_route = {{1, 1}, {2, 1}};
    std::unique_ptr<CComponent> clone = tiles.Clone();
    auto& copy = static_cast<CTileConfiguration&>(*clone);
    // Removing a cell from the copy must leave two in the original; a shared route would shrink in
    // both.
    copy.destination_route.pop_front();
    EXPECT_EQ(tiles.destination_route.size(), 2u);
    EXPECT_EQ(copy.destination_route, (std::deque<Cell>{{2, 1}}));
}

TEST_F(TileConfigurationTest, TerrainHandsItsObjectToThePathFinderInTheLastPhase)
{
    auto walker = krwtest::MakeObj(L"walker");
    CTerrain& terrain = krwtest::Add<CTerrain>(*walker);
    terrain._offset_y = 20.0f;

    terrain.Update_Last(); // no path finder: nothing happens

    CPathfinderMgr::CreateInstance();
    std::vector<std::pair<std::wstring, float>> placed;
    // The callback writes into placed by reference, so placed has to live as long as the callback
    // can run. An object without a terrain would be recorded with -1, which stands out from the
    // expected 20.
    CPathfinderMgr::GetInstance().SetSurfacePlacement([&placed](NObj& obj) {
        const CTerrain* own = obj.GetAbstractState(NStateGetMethod::GET).FindComponent<CTerrain>();
        placed.emplace_back(obj.GetName(), own != nullptr ? own->_offset_y : -1.0f);
    });
    terrain.Update_Last();
    // This terrain belongs to no object, so its last phase must add no second entry to placed.
    CTerrain free;
    free.Update_Last();
    // The manager is one shared instance. Left in place it would outlast the test, and the step
    // above that expects no path finder would not hold on a repeated run in the same process.
    CPathfinderMgr::DestroyInstance();

    EXPECT_EQ(placed, (std::vector<std::pair<std::wstring, float>>{{L"walker", 20.0f}}));
    EXPECT_EQ(krwtest::SavedText(terrain), "<CTerrain/>");
    EXPECT_EQ(static_cast<CTerrain&>(*terrain.Clone())._offset_y, 20.0f);
}

class TileCommandTest : public ::testing::Test
{
protected:
    krwtest::ParserContext parsers;
    krwtest::LogCapture log;
};

TEST_F(TileCommandTest, CommandAfterMovementIsQueuedForTheObjectAtEveryWalkEnd)
{
    auto walker = krwtest::MakeObj(L"walker");
    CTileConfiguration& tiles = krwtest::Add<CTileConfiguration>(*walker);
    const auto& queue = CParserMgr::GetInstance().GetTemporaries();

    tiles.ExecuteCommandAfterMovement();
    EXPECT_TRUE(queue.empty());

    tiles.command_after_movement = L"print \"arrived\"";
    tiles.ExecuteCommandAfterMovement();
    // Two walk ends queue two equal lines: running the command does not use it up, as the later
    // check on the text confirms.
    tiles.ExecuteCommandAfterMovement();
    ASSERT_EQ(queue.size(), 2u);
    for (const TemporaryParseInfo& line : queue)
    {
        EXPECT_EQ(line.line, L"print \"arrived\"");
        EXPECT_EQ(line.source, L"obj: 'walker'");
        EXPECT_FALSE(line.block_source_parser_until_finished);
    }
    EXPECT_EQ(tiles.command_after_movement, L"print \"arrived\"");

    krwtest::FailedCheckRecorder checks;
    CTileConfiguration free;
    // A configuration in no container has no owner to name as the source, so the command is not
    // queued: the queue stays at two and one failed check is recorded.
    free.command_after_movement = L"print 1";
    free.ExecuteCommandAfterMovement();
    EXPECT_EQ(queue.size(), 2u);
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"Is_InsideContainer() && GetContainer().GetOwnerObj()"), std::wstring::npos);
}

} // namespace
