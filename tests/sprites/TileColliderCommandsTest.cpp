// The tile collider commands: colliderTile on one cell of the walk layer, addColliderTile
// giving a tile object a fresh collider, addColliderTileLayer covering every non-empty
// tile of a layer, and the lines that make none of them.

#include "sprites/TileCommandsFixture.h"

#include "ModelFixtures.h"
#include "components/Collider.h"
#include "components/Transform.h"
#include "foundation/Helper.h"
#include "objects/ObjMgr.h"
#include "sprites/NEmpty.h"
#include "sprites/model/NModel.h"
#include "support/FailedCheckRecorder.h"
#include "tilemaps/ColliderMgr.h"

#include <pugixml.hpp>

#include <string>
#include <vector>

using namespace krw;
using namespace tileobjtest;

namespace {

// Each test runs command lines through the inherited dispatcher helper, then reads the outcome
// back from the components in the object tree or from the log. A walk area has to be in place
// before a tile collider can be made, so setup comes first and the failing lines are tried with
// that area missing or of another kind. Tables of cases share one scene, so the loops remove what
// a case made, or rebuild the scene, before the next one reuses its names. New colliders are
// looked for under the walk layer, not under the object whose tiles they cover.
class TileColliderCommandsTest : public TileCommandsTest
{
protected:
    // The component is dereferenced unchecked, so call this only for an object already known to
    // have a collider.
    static CCollider& Collider(NObj& obj) { return *obj.GetAbstractState().FindComponent<CCollider>(); }
    // Colliders store a group id, not a name, so tests compare ids obtained through this lookup.
    static uint32_t Group(const std::wstring& name)
    {
        return static_cast<uint32_t>(CColliderMgr::GetInstance().GetCollisionGroupID(name));
    }
    // The colliders under the object, by name and cell.
    static std::vector<std::pair<std::wstring, CoreMath::Vector2<int>>> TileColliders(NObj& parent)
    {
        // The list keeps the order of the children, so comparing it with an expected list also
        // checks the order in which the tiles were covered.
        std::vector<std::pair<std::wstring, CoreMath::Vector2<int>>> found;
        // Null children, destroyed ones and other object types are passed over; the type test
        // comes before Tile(), which dereferences the tile configuration unchecked.
        for (const auto& child : parent.GetAbstractState().FindComponent<CNode>()->GetChildren())
            if (child && child->IsAlive() && child->GetNType() == NType::collider_rect)
                found.emplace_back(child->GetName(), Tile(*child).GetCurrentTileXY());
        return found;
    }
    // A 4 x 2 map of 8-pixel tiles whose "walls" layer holds tiles 1, 2 and 6, shown as the
    // tile map "town" with its ground as the walk area.
    void Town()
    {
        // Tiles are listed row by row, 4 to a row, so index 1 is cell (1, 0), index 2 is (2, 0)
        // and index 6 is (6 % 4, 6 / 4) = (2, 1).
        WriteMap("town.json", 4, 2, 8, 8, {{"ground", std::vector<int>(8, 1)}, {"walls", {0, 1, 1, 0, 0, 0, 1, 0}}},
                 Rgba(0, 0, 0, 0));
        // Each layer becomes an object named after the map and the layer, which is how the next
        // line can name town_ground. A failed ASSERT here leaves only this helper, not the test
        // that called it.
        ASSERT_EQ(Run(L"tilemap town town.json 0 0 0 1"), CMD_OK);
        ASSERT_EQ(Run(L"walkArea town_ground"), CMD_OK);
    }
};

TEST_F(TileColliderCommandsTest, ColliderTileStandsOnOneCellOfTheWalkLayer)
{
    // Width and height differ so that mixed-up axes would give a wrong position or size.
    WalkArea(32, 16);
    const struct
    {
        // With no group word the group takes the collider's own name, as for c1; c2 names doors
        // instead. The fraction in 2.7 is dropped, not rounded, giving column 2.
        std::wstring line;
        const wchar_t* name;
        const wchar_t* group;
        CoreMath::Vector2<int> cell;
    } cases[] = {
        {L"colliderTile c1 3 2", L"c1", L"c1", {3, 2}},
        {L"colliderTile c2 doors 1 0", L"c2", L"doors", {1, 0}},
        {L"colliderTile c3 2.7 1", L"c3", L"c3", {2, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Run(c.line), CMD_OK);
        const std::shared_ptr<NObj> obj = Find(c.name);
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->GetNType(), NType::collider_rect);
        const CTransform& transform = *obj->GetAbstractState().FindComponent<CTransform>();
        // The position is the cell times the tile size: cell (3, 2) gives (96, 32) and cell (2, 1)
        // gives (64, 16).
        EXPECT_EQ(transform.GetPositionXYR(),
                  (CoreMath::Vector3<float>{32.f * static_cast<float>(c.cell.x), 16.f * static_cast<float>(c.cell.y), 0}));
        EXPECT_EQ(transform.GetBounds(), (CoreMath::Vector3<float>{32, 16, 0}));
        EXPECT_EQ(transform.GetOrigin(), (CoreMath::Vector3<float>{0.5f, 0.5f, 0}));
        const CCollider& collider = Collider(*obj);
        EXPECT_EQ(collider._data.shape, ColliderType::rect_tile);
        EXPECT_EQ(collider._data.accept_collision_type, JudgeCollisionType::tile_overlap);
        EXPECT_EQ(collider._data.group_id, Group(c.group));
        EXPECT_EQ(Tile(*obj).GetCurrentTileXY(), c.cell);
        EXPECT_EQ(obj->GetAbstractState().FindComponent<CNode>()->GetParent(), WalkLayer().get());
    }
}

TEST_F(TileColliderCommandsTest, TileColliderLinesThatMakeNothing)
{
    Solid("crate.png", 8, 8, {255, 0, 0, 255});
    // Four corners of a flat 10 by 10 square at y = 0, joined below into two triangles, are enough
    // of a model to serve as a walk area.
    const std::vector<float> square{0, 0, 0, 10, 0, 0, 0, 0, 10, 10, 0, 10};
    _engine.Game().Data("Models/flat.glb", krwfixtures::SurfaceModel(square, {0, 1, 2, 1, 3, 2}));
    // The kind of walk area that is current when the tested line runs.
    enum class Area
    {
        none,
        layer,
        model,
    };
    const struct
    {
        const char* what;
        Area area;
        std::wstring line;
        CommandResult result;
        // Null where only the result is compared, as in the rows that end in CMD_INVALID_TOKENS.
        const wchar_t* error;
    } cases[] = {
        {"colliderTile without a walk area", Area::none, L"colliderTile c1 1 1", CMD_ERROR, L"walk area does not exist"},
        {"colliderTile on a model", Area::model, L"colliderTile c1 1 1", CMD_ERROR, L"walk area is not a tilemap_layer"},
        {"colliderTile with a missing cell", Area::layer, L"colliderTile c1 walls 1", CMD_INVALID_TOKENS, nullptr},
        {"colliderTile with a word for a cell", Area::layer, L"colliderTile c1 1 y", CMD_INVALID_TOKENS, nullptr},
        {"colliderTile on a taken name", Area::layer, L"colliderTile taken 1 1", CMD_ERROR,
         L"collider with name: taken already exists."},
        {"addColliderTile without a walk area", Area::none, L"addColliderTile crate", CMD_ERROR,
         L"walk area does not exist"},
        {"addColliderTile on a missing object", Area::layer, L"addColliderTile nobody", CMD_ERROR,
         L"name: nobody does not exist or is not a tilemap_cg"},
        {"addColliderTile on a collider", Area::layer, L"addColliderTile taken", CMD_ERROR,
         L"name: taken does not exist or is not a tilemap_cg"},
        {"addColliderTileLayer without a walk area", Area::none, L"addColliderTileLayer walk wall", CMD_ERROR,
         L"walk area does not exist"},
        {"addColliderTileLayer on a model", Area::model, L"addColliderTileLayer walk wall", CMD_ERROR,
         L"walk area is not a tilemap_layer"},
        {"addColliderTileLayer on no layer", Area::layer, L"addColliderTileLayer taken wall", CMD_ERROR,
         L"name: taken does not exist or is not a tilemap_layer"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearTree();
        NoWalkArea();
        CObjMgr::GetInstance().RemoveDead();
        // Even the cases without a walk area start with one, because walkAreaCG needs it to place
        // the crate; it is taken away again further down.
        WalkArea(16, 16);
        ASSERT_EQ(Run(L"colliderRect taken 0 0 4 4"), CMD_OK);
        ASSERT_EQ(Run(L"walkAreaCG crate crate.png 1 1 0 0 0"), CMD_OK);
        if (c.area == Area::model)
        {
            // The model has to be attached before setWalkArea_Model can find it by name. It then
            // takes the tile layer's place as walk area.
            std::shared_ptr<NModel> model = NModel::Create(L"ground", L"flat.glb");
            ASSERT_TRUE(model);
            Attach(model);
            ASSERT_EQ(Run(L"setWalkArea_Model ground"), CMD_OK);
        }
        else if (c.area == Area::none)
        {
            NoWalkArea();
        }
        // The recorder and the emptied log start after the setup, so only the tested line can add
        // to what is counted below.
        krwtest::FailedCheckRecorder checks;
        _log.Clear();
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_FALSE(Find(L"c1"));
        // wall0 is the first name the prefix wall would give, so its absence shows that not even
        // one tile was covered.
        EXPECT_FALSE(Find(L"wall0"));
        // The collider from colliderRect must keep its own shape, including in the rows that name
        // it as a target or as a new collider.
        EXPECT_FALSE(Collider(*Find(L"taken"))._data.shape == ColliderType::rect_tile);
        EXPECT_FALSE(Find(L"crate")->GetAbstractState().HasComponent<CCollider>());
        // These mistakes are reported as logged errors and must not trip a failed check.
        EXPECT_TRUE(checks.Texts().empty());
        if (c.error)
        {
            EXPECT_EQ(Errors(c.error), 1u);
        }
    }
}

TEST_F(TileColliderCommandsTest, AddColliderTileGivesATileObjectAFreshCollider)
{
    // The cell is 15 by 15 and the picture 8 by 8, so the size expected below can only come from
    // the walk grid.
    WalkArea(15, 15);
    Solid("crate.png", 8, 8, {255, 0, 0, 255});
    ASSERT_EQ(Run(L"walkAreaCG crate crate.png 2 1 0 3 -4"), CMD_OK);
    const std::shared_ptr<NObj> crate = Find(L"crate");
    const struct
    {
        std::wstring line;
        const wchar_t* group;
    } cases[] = {
        {L"addColliderTile crate", L"crate"},
        {L"addColliderTile crate boxes", L"boxes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // What an earlier collider had is gone.
        CCollider& before = *crate->GetAbstractState().EmplaceComponent(std::make_unique<CCollider>());
        // These three values are the opposite of, or different from, those expected after the
        // command, so a setting carried over would show up.
        before._data.prevent_entry = true;
        before._data.active = false;
        before._data.radius = 9.f;
        ASSERT_EQ(Run(c.line), CMD_OK);
        // The collider is looked up again because the reference taken before the command may no
        // longer name the object's current component.
        const CCollider& collider = Collider(*crate);
        EXPECT_EQ(collider._data.shape, ColliderType::rect_tile);
        EXPECT_EQ(collider._data.accept_collision_type, JudgeCollisionType::tile_overlap);
        EXPECT_EQ(collider._data.group_id, Group(c.group));
        EXPECT_EQ(collider._data.size, (CoreMath::Vector2<int>{15, 15}));
        // The crate was placed with offset (3, -4); the collider gets the negated offset (-3, 4),
        // which cancels that shift and keeps it on the cell.
        EXPECT_EQ(collider._data.rect_offset, (CoreMath::Vector2<int>{-3, 4}));
        EXPECT_FALSE(collider._data.prevent_entry);
        EXPECT_TRUE(collider._data.active);
        EXPECT_EQ(collider._data.radius, 0.f);
    }

}

TEST_F(TileColliderCommandsTest, AddColliderTileOnATileObjectWithoutItsTileConfigurationIsAnErrorLine)
{
    WalkArea(16, 16);
    // Typed as a tile sprite by its saved element but without the tile configuration every
    // tile sprite is made with: what a save from elsewhere can bring back.
    const std::shared_ptr<NEmpty> odd = NEmpty::Create(L"crate");
    pugi::xml_document saved;
    // The empty components element adds no tile configuration, while the nType attribute alone
    // makes the object a tilemap_cg, as asserted below.
    ASSERT_TRUE(saved.load_string("<obj name=\"crate\" nType=\"31\"><components /></obj>"));
    ASSERT_TRUE(odd->InitFromData(saved.child("obj")));
    ASSERT_EQ(odd->GetNType(), NType::tilemap_cg);
    Attach(odd);
    // Without this precondition the command would take its normal path and the error below would
    // not be tested.
    ASSERT_FALSE(odd->GetAbstractState().HasComponent<CTileConfiguration>());

    krwtest::FailedCheckRecorder checks;
    _log.Clear();
    EXPECT_EQ(Run(L"addColliderTile crate"), CMD_ERROR);
    EXPECT_EQ(Errors(L"name: crate has no tile configuration"), 1u);
    // The log entry also carries the name of the function that refused the line.
    EXPECT_EQ(Errors(L"Execute_addColliderTile"), 1u);
    EXPECT_TRUE(checks.Texts().empty());
    // Nothing was half made: no collider, and still no tile configuration.
    EXPECT_FALSE(odd->GetAbstractState().HasComponent<CCollider>());
    EXPECT_FALSE(odd->GetAbstractState().HasComponent<CTileConfiguration>());
}

TEST_F(TileColliderCommandsTest, AddColliderTileLayerCoversEveryNonEmptyTile)
{
    Town();
    const std::shared_ptr<NObj> walls = Find(L"town_walls");
    const struct
    {
        const char* what;
        const wchar_t* taken;
        // Numbering goes on past a taken name instead of dropping the tile: with wall1 held, cell
        // (2, 0) gets wall2 and cell (2, 1) gets wall3.
        std::vector<std::pair<std::wstring, CoreMath::Vector2<int>>> made;
    } cases[] = {
        {"free names", nullptr, {{L"wall0", {1, 0}}, {L"wall1", {2, 0}}, {L"wall2", {2, 1}}}},
        {"wall1 taken", L"wall1", {{L"wall0", {1, 0}}, {L"wall2", {2, 0}}, {L"wall3", {2, 1}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.taken)
        {
            ASSERT_EQ(Run(fmt::format(L"colliderRect {} 0 0 1 1", c.taken)), CMD_OK);
        }
        ASSERT_EQ(Run(L"addColliderTileLayer town_walls wall"), CMD_OK);
        // The colliders stand on the walk layer, all in the prefix's group.
        EXPECT_EQ(TileColliders(*Find(L"town_ground")), c.made);
        for (const auto& [name, cell] : c.made)
            EXPECT_EQ(Collider(*Find(name))._data.group_id, Group(L"wall"));
        EXPECT_TRUE(TileColliders(*walls).empty());
        // Destroyed colliders are swept out by RemoveDead, so the next case finds the wall names
        // free and only its own colliders under the ground.
        for (const auto& [name, cell] : c.made)
            Find(name)->Destroy();
        CObjMgr::GetInstance().RemoveDead();
    }

    // A layer of a map 3 tiles wide is placed by the walk grid's width of 4, not its own:
    // its tile 4 stands on the walk grid's cell (0, 1).
    WriteMap("narrow.json", 3, 2, 8, 8, {{"ground", {0, 0, 0, 0, 1, 0}}}, Rgba(0, 0, 0, 0));
    // By the map's own width tile 4 would be at (4 % 3, 4 / 3) = (1, 1); by the walk grid's width
    // it is (4 % 4, 4 / 4) = (0, 1).
    ASSERT_EQ(Run(L"tilemap narrow narrow.json 0 0 0 1"), CMD_OK);
    ASSERT_EQ(Run(L"addColliderTileLayer narrow_ground post"), CMD_OK);
    // town_ground is still the walk area, since loading a second map does not change it, so post0
    // stands there and not under narrow_ground.
    EXPECT_EQ(TileColliders(*Find(L"town_ground")),
              (std::vector<std::pair<std::wstring, CoreMath::Vector2<int>>>{{L"post0", {0, 1}}}));

}

TEST_F(TileColliderCommandsTest, AddColliderTileLayerNamesAndGroupsByThePrefixAsItReads)
{
    Town();
    // The variable lets the first row pass its prefix as {{side}}, which must read as wall in both
    // the names and the group.
    ASSERT_EQ(Run(L"datavar side = \"wall\""), CMD_OK);
    const struct
    {
        const wchar_t* line;
        std::vector<std::pair<std::wstring, CoreMath::Vector2<int>>> made;
        const wchar_t* group;
    } cases[] = {
        // The names tried are the evaluated names the colliders get.
        {L"addColliderTileLayer town_walls {{side}}", {{L"wall0", {1, 0}}, {L"wall1", {2, 0}}, {L"wall2", {2, 1}}},
         L"wall"},
        // A prefix that reads as a number is still the group, not the first cell coordinate.
        {L"addColliderTileLayer town_walls 7", {{L"70", {1, 0}}, {L"71", {2, 0}}, {L"72", {2, 1}}}, L"7"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        _log.Clear();
        EXPECT_EQ(Run(c.line), CMD_OK);
        // A name tried before evaluation, or tried twice, could show up as a clash, so no such
        // message may be logged.
        EXPECT_EQ(Errors(L"already exists"), 0u);
        EXPECT_EQ(TileColliders(*Find(L"town_ground")), c.made);
        for (const auto& [name, cell] : c.made)
        {
            EXPECT_EQ(Collider(*Find(name))._data.group_id, Group(c.group));
            // Each collider is destroyed only after its group has been read, and the sweep after
            // the loop leaves the ground empty for the next prefix.
            Find(name)->Destroy();
        }
        CObjMgr::GetInstance().RemoveDead();
    }
}

} // namespace
