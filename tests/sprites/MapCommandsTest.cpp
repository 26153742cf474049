// The tile-map and walk-area commands: tilemap (and tilemap0) making a map with one layer
// per map layer, walkArea and setWalkArea_Model choosing the walk area, and
// attachToWalkArea holding objects on the 3D walk surface.

#include "sprites/TileCommandsFixture.h"

#include "ModelFixtures.h"
#include "components/Collider.h"
#include "components/ColourComponent.h"
#include "components/ComponentFixture.h"
#include "components/Terrain.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "sprites/NSprite.h"
#include "sprites/model/NModel.h"
#include "tilemaps/ColliderMgr.h"
#include "tilemaps/NTilemap.h"
#include "tilemaps/PathfinderMgr.h"

#include <string>
#include <vector>

using namespace krw;
using namespace tileobjtest;

namespace {

// Runs script lines through the command interpreter and checks both the returned result and what
// the line changed: the object tree, the pathfinder, components and pixels. In several tests the
// table rows run one after another on the same tree, so a row may replace or keep what an earlier
// row made, and their order matters. Replaced objects are cleared with RemoveDead before the tree
// is searched. The helpers supply a small three-layer map and a flat model, the two kinds of walk
// area.
class MapCommandsTest : public TileCommandsTest
{
protected:
    // Data/Maps/town.json: 4 x 2 tiles of 8 pixels in the layers ground, walls and roof.
    void Town()
    {
        // Tiles are listed row by row, four to a row: ground is filled with tile 1, walls has it
        // at index 1 alone (column 1, row 0), and roof is empty but still has to become a layer.
        WriteMap("town.json", 4, 2, 8, 8,
                 {{"ground", std::vector<int>(8, 1)}, {"walls", {0, 1, 0, 0, 0, 0, 0, 0}}, {"roof", std::vector<int>(8, 0)}},
                 Rgba(0, 200, 0, 255));
    }
    // The model "ground": a flat 10 x 10 square, made the walk area by the command.
    void ModelWalkArea()
    {
        // Four x, y, z corners at height 0, joined as two triangles that share the edge between
        // corners 1 and 2.
        const std::vector<float> square{0, 0, 0, 10, 0, 0, 0, 0, 10, 10, 0, 10};
        _engine.Game().Data("Models/flat.glb", krwfixtures::SurfaceModel(square, {0, 1, 2, 1, 3, 2}));
        std::shared_ptr<NModel> model = NModel::Create(L"ground", L"flat.glb");
        ASSERT_TRUE(model);
        // The command looks the model up by name, so it must be in the tree first. A failed ASSERT
        // in this helper ends the helper but not the test that called it.
        Attach(model);
        ASSERT_EQ(Run(L"setWalkArea_Model ground"), CMD_OK);
    }
    // Names of the living children in child order. Dead ones are skipped because a destroyed
    // object can stay listed until it is removed.
    static std::vector<std::wstring> Children(NObj& obj)
    {
        std::vector<std::wstring> names;
        for (const auto& child : obj.GetAbstractState().FindComponent<CNode>()->GetChildren())
            if (child && child->IsAlive())
                names.push_back(child->GetName());
        return names;
    }
    static float Depth(NObj& obj) { return obj.GetAbstractState().FindComponent<CTransform>()->GetPositionXYR().z; }
    static float Alpha(NObj& obj) { return obj.GetAbstractState().FindComponent<CColour>()->GetColour().a; }
};

TEST_F(MapCommandsTest, TilemapMakesOneLayerPerMapLayer)
{
    Town();
    const struct
    {
        const char* what;
        std::wstring line;
        float alpha;
    } cases[] = {
        {"opaque", L"tilemap town town.json 0 0 0 1", 255},
        {"the 0 form starts transparent", L"tilemap0 town town.json 0 0 0 1", 0},
        {"from the top of the resource folders", L"tilemap town /Maps/town.json 0 0 0 1", 255},
    };
    // The tree is not emptied between rows: each line makes "town" again, so the second and third
    // rows also test replacement.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Run(c.line), CMD_OK);
        CObjMgr::GetInstance().RemoveDead();
        const std::shared_ptr<NObj> town = Find(L"town");
        ASSERT_TRUE(town);
        EXPECT_EQ(town->GetNType(), NType::tilemap);
        EXPECT_EQ(Children(*CoreHelper::Entities().pRoot),
                  std::vector<std::wstring>{L"town"}) << "the older map is replaced";
        const std::vector<std::wstring> layers{L"town_ground", L"town_walls", L"town_roof"};
        // Stops here on a mismatch, because the loop below dereferences what Find returns for
        // these names.
        ASSERT_EQ(Children(*town), layers);
        // With a layer step of 1 the layers lie at depths 0, 1 and 2, in map order.
        for (size_t i = 0; i < layers.size(); ++i)
            EXPECT_EQ(Depth(*Find(layers[i])), static_cast<float>(i));
        EXPECT_EQ(Alpha(*town), c.alpha);
    }

    // Drawn where it stands: the walls layer has its one tile at column 1.
    ASSERT_EQ(Run(L"tilemap town town.json 100 50 0 2"), CMD_OK);
    CObjMgr::GetInstance().RemoveDead();
    // The roof is the third layer, so its depth is 2 * 2 = 4.
    EXPECT_EQ(Depth(*Find(L"town_roof")), 4.f) << "layer step 2";
    Frame();
    // The 4 x 2 tiles of 8 px cover x 100 to 131 and y 50 to 65. The samples are a point in the
    // first tile, the last covered pixel, and one point beyond either side.
    EXPECT_EQ(At(104, 54), Rgba(0, 200, 0, 255));
    EXPECT_EQ(At(131, 65), Rgba(0, 200, 0, 255));
    EXPECT_EQ(At(99, 54), Rgba(0, 0, 0, 255));
    EXPECT_EQ(At(133, 54), Rgba(0, 0, 0, 255));
}

TEST_F(MapCommandsTest, TilemapLinesThatMakeNothingKeepTheOlderMap)
{
    Town();
    // This file exists but cannot be parsed, which gives a different result from a file that is
    // missing.
    _engine.Game().Data("Maps/broken.json", "{ not a map");
    ASSERT_EQ(Run(L"tilemap town town.json 0 0 0 1"), CMD_OK);
    // Kept so that the loop can compare pointers: a new map under the same name would not pass for
    // the old one.
    const std::shared_ptr<NObj> town = Find(L"town");
    Solid("pic.png", 8, 8, {0, 255, 0, 255});
    // An object of another type holds this name, so a tilemap line may not take it over.
    Attach(NSprite::Create(NType::cg, L"pic", L"pic.png"));
    const struct
    {
        const char* what;
        std::wstring line;
        CommandResult result;
    } cases[] = {
        {"a map that does not load", L"tilemap town broken.json 0 0 0 1", CMD_FAILED_HANDLED},
        {"a missing map", L"tilemap town nowhere.json 0 0 0 1", CMD_ERROR},
        {"a path out of the game", L"tilemap town ../town.json 0 0 0 1", CMD_ERROR},
        {"a position that is no number", L"tilemap town town.json x 0 0 1", CMD_INVALID_TOKENS},
        {"a step that is no number", L"tilemap town town.json 0 0 0 one", CMD_INVALID_TOKENS},
        {"a name another type holds", L"tilemap pic town.json 0 0 0 1", CMD_ERROR},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.line), c.result);
        // Had the failed line destroyed the older map, this would take it out of the tree and the
        // lookup would show it.
        CObjMgr::GetInstance().RemoveDead();
        EXPECT_EQ(Find(L"town"), town);
        EXPECT_TRUE(town->IsAlive());
        EXPECT_EQ(Children(*town).size(), 3u);
        EXPECT_EQ(Find(L"pic")->GetNType(), NType::cg);
    }
}

TEST_F(MapCommandsTest, WalkAreaTakesALayerOrAModelByItsWrittenName)
{
    Town();
    ASSERT_EQ(Run(L"tilemap town town.json 0 0 0 1"), CMD_OK);
    CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
    const struct
    {
        // The rows run in order, and a refused line leaves the walk area of the last accepted one.
        // That is why the last three rows still expect town_ground. "town" is refused because it
        // names the map and not a layer, and the model command refuses a layer.
        std::wstring line;
        CommandResult result;
        const wchar_t* walkArea;
    } cases[] = {
        {L"walkArea town_walls", CMD_OK, L"town_walls"},
        {L"walkArea town_ground", CMD_OK, L"town_ground"},
        {L"walkArea nobody", CMD_ERROR, L"town_ground"},
        {L"walkArea town", CMD_ERROR, L"town_ground"},
        {L"setWalkArea_Model town_walls", CMD_ERROR, L"town_ground"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_EQ(pathfinder._walk_tilelayer_name.getCurVal(), c.walkArea);
    }
    // Grid and cell width come from the town map, 4 tiles of 8 px; (3, 1) is the last cell of its
    // 4 x 2 grid.
    EXPECT_EQ(pathfinder.GetGridWidth(), 4);
    EXPECT_EQ(pathfinder.GetCellWidth(), 8);
    EXPECT_TRUE(pathfinder.IsWalkable({3, 1}));

    // Switches from a tile layer to a model. The model's name "ground" is not that of the layer,
    // which is "town_ground", so the name check can tell them apart.
    ModelWalkArea();
    EXPECT_EQ(pathfinder._walk_tilelayer_name.getCurVal(), L"ground");
    EXPECT_FALSE(pathfinder.GetPositionGrid().empty());
}

TEST_F(MapCommandsTest, AttachToWalkAreaHoldsTargetsOnTheSurface)
{
    Solid("crate.png", 8, 8, {255, 0, 0, 255});
    std::shared_ptr<NSprite> hero = NSprite::Create(NType::cg, L"hero", L"crate.png");
    Attach(hero);
    std::shared_ptr<NSprite> box = NSprite::Create(NType::cg, L"box", L"crate.png");
    Attach(box);
    // A box offset of -1 marks the rows in which the box has not been attached yet and must have
    // no terrain component.
    const struct
    {
        std::wstring line;
        float heroOffset;
        float boxOffset;
    } cases[] = {
        {L"attachToWalkArea hero 12.5", 12.5f, -1},
        {L"attachToWalkArea hero", 0.f, -1},
        {L"attachToWalkArea box 3", 0.f, 3.f},
        {L"attachToWalkArea box high", 0.f, 0.f},
    };
    // Attachments carry over from row to row. The hero goes from 12.5 to 0 when the number is left
    // out, and keeps 0 while the box is attached with 3. A word in place of the number also counts
    // as 0 and does not fail the command.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), CMD_OK);
        ASSERT_TRUE(hero->GetState().HasComponent<CTerrain>());
        EXPECT_EQ(hero->GetState().FindComponent<CTerrain>()->_offset_y, c.heroOffset);
        if (c.boxOffset < 0)
        {
            EXPECT_FALSE(box->GetState().HasComponent<CTerrain>());
        }
        else
        {
            ASSERT_TRUE(box->GetState().HasComponent<CTerrain>());
            EXPECT_EQ(box->GetState().FindComponent<CTerrain>()->_offset_y, c.boxOffset);
        }
    }

    // An object without a transform is named and passed over.
    auto ghost = krwtest::MakeObj(L"ghost");
    // The ghost gets a tween component and no transform. The command still returns CMD_OK, so the
    // logged error and the absent terrain component are what show that it was passed over.
    krwtest::Add<CTweenCtrl>(*ghost);
    Attach(ghost);
    _log.Clear();
    EXPECT_EQ(Run(L"attachToWalkArea ghost 7"), CMD_OK);
    EXPECT_EQ(Errors(L"cannot attach obj: 'ghost' to walkarea"), 1u);
    EXPECT_FALSE(ghost->GetAbstractState().HasComponent<CTerrain>());
}

TEST_F(MapCommandsTest, WalkAreaTileCharStandsACharacterWithItsColliderOnItsCell)
{
    WalkArea(15, 15);
    // Three columns and eight rows of 32 x 48 frames, coloured by column and row, so one pixel
    // tells which frame is drawn.
    Picture("hero.png", 96, 384, [](int x, int y) { return FrameColour(x / 32, y / 48); });
    const struct
    {
        // The group word is optional and defaults to the object's name. Directions come out as
        // left 1, right 2, up 3 and down 4; a missing or unknown word gives 2. The 0 form changes
        // the starting alpha and nothing else checked here.
        std::wstring line;
        const wchar_t* group;
        int32_t direction;
        float alpha;
    } cases[] = {
        {L"walkAreaTileChar hero hero.png 32 48 2 1 1 0 0 up", L"hero", 3, 255},
        {L"walkAreaTileChar hero party hero.png 32 48 2 1 1 0 0 up", L"party", 3, 255},
        {L"walkAreaTileChar hero party hero.png 32 48 2 1 1 0 0", L"party", 2, 255},
        {L"walkAreaTileChar hero hero.png 32 48 2 1 1 0 0 sideways", L"hero", 2, 255},
        {L"walkAreaTileChar hero hero.png 32 48 2 1 1 0 0 left", L"hero", 1, 255},
        {L"walkAreaTileChar hero hero.png 32 48 2 1 1 0 0 down", L"hero", 4, 255},
        {L"walkAreaTileChar0 hero hero.png 32 48 2 1 1 0 0 right", L"hero", 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Run(c.line), CMD_OK);
        CObjMgr::GetInstance().RemoveDead();
        const std::shared_ptr<NObj> hero = Find(L"hero");
        ASSERT_TRUE(hero);
        EXPECT_EQ(hero->GetNType(), NType::tilemap_char);
        NState_Abstract& state = hero->GetAbstractState();
        // Cell (2, 1) of 15 px cells has its centre at 2 * 15 + 7 = 37 and 15 + 7 = 22. Taking off
        // half of the 32 x 48 frame gives 21 and -2.
        EXPECT_EQ(state.FindComponent<CTransform>()->GetPositionXYR(), (CoreMath::Vector3<float>{21, -2, 1}));
        EXPECT_EQ(Tile(*hero).GetCurrentTileXY(), (CoreMath::Vector2<int>{2, 1}));
        EXPECT_EQ(Tile(*hero).direction, c.direction);
        EXPECT_EQ(Alpha(*hero), c.alpha);
        const CCollider* collider = state.FindComponent<CCollider>();
        ASSERT_TRUE(collider);
        EXPECT_EQ(collider->_data.shape, ColliderType::rect_tile);
        EXPECT_EQ(collider->_data.group_id,
                  static_cast<uint32_t>(CColliderMgr::GetInstance().GetCollisionGroupID(c.group)));
        // The collider has the size of a cell, not of the 32 x 48 frame.
        EXPECT_EQ(collider->_data.size, (CoreMath::Vector2<int>{15, 15}));
        // The character hangs under the walk layer and not under the root, so replacing it must
        // leave that layer with one child.
        EXPECT_EQ(state.FindComponent<CNode>()->GetParent(), WalkLayer().get());
        EXPECT_EQ(WalkChildren(), 1u) << "the older character is replaced";
    }

    // Seen on its cell, facing right: cell (2, 1) has its centre at (37, 22).
    ASSERT_EQ(Run(L"walkAreaTileChar hero hero.png 32 48 2 1 1 0 0 right"), CMD_OK);
    Tick(16);
    Frame();
    // Facing right shows the frame in column 0 of row 3. The 32 px wide frame covers x 21 to 52,
    // so 20 and 53 are the first columns outside it.
    EXPECT_EQ(At(37, 22), FrameColour(0, 3));
    EXPECT_EQ(At(21, -2 + 10), FrameColour(0, 3)) << "left edge";
    EXPECT_EQ(At(20, 22), Rgba(0, 0, 0, 255));
    EXPECT_EQ(At(53, 22), Rgba(0, 0, 0, 255));
}

TEST_F(MapCommandsTest, WalkAreaTileCharLinesThatMakeNothing)
{
    Picture("hero.png", 96, 384, [](int x, int y) { return FrameColour(x / 32, y / 48); });
    const struct
    {
        const char* what;
        bool walkArea;
        std::wstring line;
        CommandResult result;
        // Null where the row checks the result alone and not the text of an error.
        const wchar_t* error;
    } cases[] = {
        {"no walk area", false, L"walkAreaTileChar hero hero.png 32 48 2 1 1 0 0 up", CMD_ERROR,
         L"walk area does not exist"},
        {"a frame size that is no number", true, L"walkAreaTileChar hero hero.png 32 tall 2 1 1 0 0 up",
         CMD_INVALID_TOKENS, nullptr},
        {"a group and too few numbers", true, L"walkAreaTileChar hero party hero.png 32 48 2 1 1 0 up",
         CMD_INVALID_TOKENS, nullptr},
        {"no picture", true, L"walkAreaTileChar hero none.png 32 48 2 1 1 0 0 up", CMD_ERROR, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row sets up its own walk area or removes it, so nothing from the row before can
        // decide the result.
        ClearTree();
        if (c.walkArea)
            WalkArea(15, 15);
        else
            NoWalkArea();
        _log.Clear();
        EXPECT_EQ(Run(c.line), c.result);
        // Whatever the reason for the failure, no half-made character may be left under the name.
        EXPECT_FALSE(Find(L"hero"));
        if (c.error)
        {
            EXPECT_EQ(Errors(c.error), 1u);
        }
    }
}

} // namespace
