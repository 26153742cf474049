// The model walk surface: objects with a CTerrain stand at the height of the nearest
// samples of the model's vertices and are pushed back when they stray far from them.

#include "tilemaps/MapScene.h"

#include "ModelFixtures.h"
#include "components/ComponentFixture.h"
#include "components/Terrain.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "resources/NFilepath.h"
#include "sprites/model/NModel.h"
#include "tilemaps/PathfinderMgr.h"
#include "tweens/TweenInfo.h"

using namespace krw;
using namespace tilemaptest;

namespace {

using Vec3 = CoreMath::Vector3<float>;

// Four corners at x, z in {0, size} at file height y (the surface lies at -y: models draw
// with their y axis mirrored).
std::vector<float> Square(float size, float y)
{
    // Corner order is (0, 0), (size, 0), (0, size), (size, size) in x and z. The index list 0, 1,
    // 2, 1, 3, 2 used below relies on it to cover the square with two triangles.
    return {0, y, 0, size, y, 0, 0, y, size, size, y, size};
}

// Places walking objects on small generated models and checks where they end up. SetUp writes the
// model files; a test then calls Ground to put one into the scene, setWalkArea to take its
// samples, and Walker to add an object for update_transform to move. Ground has to come before
// setWalkArea, which finds the model by its object name. The push back from afar is divided by the
// render delta, so tests call RenderDelta before placing an object, and read the result through
// Position.
class WalkSurfaceTest : public MapScene
{
protected:
    void SetUp() override
    {
        MapScene::SetUp();
        Model("flat.glb", krwfixtures::SurfaceModel(Square(10, 0), {0, 1, 2, 1, 3, 2}));
        // Two squares in one mesh, at file heights -2 and -6, giving surfaces at 2 and 6 above the
        // same corners. The second square's vertices follow the first four, hence the indices 4 to
        // 7.
        std::vector<float> steps = Square(10, -2);
        for (float v : Square(10, -6))
            steps.push_back(v);
        Model("steps.glb", krwfixtures::SurfaceModel(steps, {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
        // The last argument moves the mesh by its node: the corners lie at x 1000 and 1010, with
        // the surface at height 7.
        Model("far.glb", krwfixtures::SurfaceModel(Square(10, -7), {0, 1, 2, 1, 3, 2}, {1000.0, 0.0, 0.0}));
        // Lowered by 4 by its node: where a mesh written at file height -4 lies.
        Model("lowered.glb", krwfixtures::SurfaceModel(Square(10, 0), {0, 1, 2, 1, 3, 2}, {0.0, -4.0, 0.0}));
    }

    void Model(const std::string& file, const std::string& bytes) { _engine.Game().Data("Models/" + file, bytes); }

    static CPathfinderMgr& Pathfinder() { return CPathfinderMgr::GetInstance(); }

    // Returns null, with nothing added to the scene, when the model cannot be made. The default
    // name is the one the tests pass to setWalkArea.
    std::shared_ptr<NModel> Ground(const std::wstring& file, const std::wstring& name = L"ground")
    {
        std::shared_ptr<NModel> model = NModel::Create(name, file);
        if (model)
        {
            // A model draws a file unit as 100 scene units; at 1 % a unit of its file is one
            // unit of the scene, so the samples below read as the file holds them.
            krwtest::Get<CTransform>(*model).SetScalePercent({1.0f, 1.0f, 1.0f});
            krwtest::Node(*CoreHelper::Entities().pRoot).AddChild(model);
        }
        return model;
    }

    // Gives the object the components the placement works with: the terrain component holds the
    // height offset added to the surface, and the tween control holds the exclusions that end
    // within reach.
    std::shared_ptr<krwtest::TestObj> Walker(const Vec3& at, float offset = 0.0f)
    {
        auto obj = krwtest::MakeObj(L"walker");
        krwtest::Add<CTransform>(*obj).SetPosition(at);
        krwtest::Add<CTerrain>(*obj)._offset_y = offset;
        krwtest::Add<CTweenCtrl>(*obj);
        krwtest::Node(*CoreHelper::Entities().pRoot).AddChild(obj);
        return obj;
    }

    static Vec3 Position(krw::NObj& obj)
    {
        const CTransform::Vector3 p = krwtest::Get<CTransform>(obj).GetPositionXYR();
        // The third value read back is R, not z. Dividing it by the R per unit of z makes the
        // result comparable with the position given to Walker.
        return {p.x, p.y, p.z / CTransform::GetRPerZ()};
    }

    // Two render frames dt apart, so the render delta is dt.
    void RenderDelta(double dt)
    {
        // The first advance and frame close whatever interval was open before, so the delta left
        // by the second frame is dt whatever ran earlier, and 0 when dt is 0.
        _engine.Harness().clock.AdvanceMs(dt);
        CTimeMgr::GetInstance().AddRenderFrame();
        _engine.Harness().clock.AdvanceMs(dt);
        CTimeMgr::GetInstance().AddRenderFrame();
    }
};

TEST_F(WalkSurfaceTest, ObjectsStandAtTheHeightOfTheNearestSamples)
{
    const struct
    {
        const char* name;
        const wchar_t* file;
        Vec3 at;
        float offset;
        double dt;
        // For the push from x 900, the nearest sample is at 10, a gap of 890; over a delta of 16
        // that is 55.625, so x ends at 844.375. In z the nearest sample to 4 is 0, so 4 / 16 =
        // 0.25 is taken off, giving 3.75. Inside the square the gaps of 3 and 4 cause no push.
        Vec3 after;
    } cases[] = {
        {"inside the square, 5 above it", L"flat.glb", {3, 5, 4}, 0, 16, {3, 0, 4}},
        {"with a height offset", L"flat.glb", {3, 5, 4}, 2, 16, {3, 2, 4}},
        {"below every step: the lowest", L"steps.glb", {3, 0, 4}, 0, 16, {3, 2, 4}},
        {"between the steps: the one not below", L"steps.glb", {3, 4, 4}, 0, 16, {3, 6, 4}},
        {"above every step: the highest", L"steps.glb", {3, 10, 4}, 0, 16, {3, 6, 4}},
        {"far off in x: pushed back by the gap over the delta", L"flat.glb", {900, 5, 4}, 0, 16,
         {900.0f - 890.0f / 16.0f, 0, 4.0f - 4.0f / 16.0f}},
        {"far off with no render delta yet: no push", L"flat.glb", {900, 5, 4}, 0, 0, {900, 0, 4}},
        {"on a surface moved within its file", L"far.glb", {1003, 0, 4}, 0, 16, {1003, 7, 4}},
        {"on a surface lowered in its file by its node", L"lowered.glb", {3, 0, 4}, 0, 16, {3, 4, 4}},
        {"far from a surface moved within its file", L"far.glb", {3, 0, 4}, 0, 16, {3.0f + 997.0f / 16.0f, 7, 4.0f - 4.0f / 16.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto ground = Ground(c.file);
        ASSERT_TRUE(ground);
        ASSERT_TRUE(Pathfinder().setWalkArea(L"ground"));
        RenderDelta(c.dt);
        auto walker = Walker(c.at, c.offset);
        if (c.dt == 0)
        {
            // Makes sure the case really runs with a zero delta, since the push would otherwise be
            // a division by it.
            ASSERT_EQ(CTimeMgr::GetInstance().GetDeltaRenderMs(), 0.0);
        }
        Pathfinder().update_transform(*walker);
        const Vec3 after = Position(*walker);
        EXPECT_FLOAT_EQ(after.x, c.after.x);
        EXPECT_FLOAT_EQ(after.y, c.after.y);
        // z is converted to R and back on the way, so it gets a tolerance where x and y are
        // compared as floats.
        EXPECT_NEAR(after.z, c.after.z, 1e-4);
        // Both objects go before the next case, which adds another model under the same name
        // "ground"; setWalkArea must find the new one.
        walker->Destroy();
        ground->Destroy();
    }
}

TEST_F(WalkSurfaceTest, AModelPlacedInTheWorldCarriesItsSurfaceWithIt)
{
    auto ground = Ground(L"flat.glb");
    ASSERT_TRUE(ground);
    ground->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CTransform>()->SetPositionXY(600, 40);
    ASSERT_TRUE(Pathfinder().setWalkArea(L"ground"));
    RenderDelta(16);
    // Relative to the model at 600 this is x 3, within reach. Measured against the bare samples,
    // it would be 593 from the nearest corner and pushed by 593 / 16.
    auto walker = Walker({603, 5, 4});
    Pathfinder().update_transform(*walker);
    // The model's own place does not count as distance from the surface.
    EXPECT_EQ(Position(*walker), (Vec3{603, 40, 4}));
}

TEST_F(WalkSurfaceTest, WithinReachThePathFindersTweenExclusionsEnd)
{
    auto ground = Ground(L"flat.glb");
    ASSERT_TRUE(Pathfinder().setWalkArea(L"ground"));
    RenderDelta(16);
    for (const bool near : {true, false})
    {
        SCOPED_TRACE(near ? "near" : "far");
        auto walker = Walker(near ? Vec3{3, 5, 4} : Vec3{900, 5, 4});
        CTweenCtrl& tweens = krwtest::Get<CTweenCtrl>(*walker);
        // Asked for under the path-finder's own name, as if it had made the requests itself.
        // move_x is added as a type that it must not end.
        tweens.AddExcludeRequest({TweenType::speed_z, TweenType::move_z, TweenType::local_move_z, TweenType::move_x},
                                 L"krw::CPathfinderMgr");
        // A second requester for a type the path-finder does end: only the path-finder's own entry
        // may go.
        tweens.AddExcludeRequest({TweenType::move_z}, L"someone else");
        Pathfinder().update_transform(*walker);
        const auto& requests = tweens.GetExcludeRequests();
        const auto askedBy = [&requests](TweenType type, const std::wstring& who) {
            // A type may have no entry left once its last requester is gone, so it is looked up
            // without assuming that it is there.
            const auto found = requests.find(type);
            return found != requests.end() && found->second.count(who) != 0;
        };
        // Near the surface the three z exclusions are lifted; far from it they stay in force.
        for (TweenType type : {TweenType::speed_z, TweenType::move_z, TweenType::local_move_z})
            EXPECT_EQ(askedBy(type, L"krw::CPathfinderMgr"), !near);
        EXPECT_TRUE(askedBy(TweenType::move_x, L"krw::CPathfinderMgr"));
        EXPECT_TRUE(askedBy(TweenType::move_z, L"someone else"));
        walker->Destroy();
    }
}

TEST_F(WalkSurfaceTest, SettingTheSurfaceLogsItsSamples)
{
    ASSERT_TRUE(Ground(L"flat.glb"));
    ASSERT_TRUE(Pathfinder().setWalkArea_Model(L"ground"));
    EXPECT_EQ(Pathfinder()._walk_tilelayer_name.getCurVal(), L"ground");
    // Nested by x, then z, then the heights found there. The two triangles share two corners, yet
    // each corner appears once.
    const CPathfinderMgr::PositionGrid expected{{0.0f, {{0.0f, {0.0f}}, {10.0f, {0.0f}}}},
                                                {10.0f, {{0.0f, {0.0f}}, {10.0f, {0.0f}}}}};
    EXPECT_EQ(Pathfinder().GetPositionGrid(), expected);
    std::vector<std::wstring> samples;
    for (const std::wstring& text : _log.Texts())
        if (text.rfind(L"x:", 0) == 0)
            samples.push_back(text);
    // Sorted by x and then z, as in the grid; the file itself has the corner (10, 0) before (0,
    // 10).
    EXPECT_EQ(samples, (std::vector<std::wstring>{L"x:0, z:0, y:0", L"x:0, z:10, y:0", L"x:10, z:0, y:0",
                                                  L"x:10, z:10, y:0"}));
}

TEST_F(WalkSurfaceTest, WhatCannotBeASurface)
{
    auto box = krwtest::MakeObj(L"box");
    krwtest::Node(*CoreHelper::Entities().pRoot).AddChild(box);
    // The object exists but is no model, and it gets the same message as the name below that
    // belongs to no object.
    EXPECT_FALSE(Pathfinder().setWalkArea_Model(L"box"));
    EXPECT_EQ(ErrorsWith(L"could not find obj: box that can be a walkable area (model)"), 1u);
    EXPECT_FALSE(Pathfinder().setWalkArea_Model(L"nobody"));
    EXPECT_EQ(ErrorsWith(L"could not find obj: nobody that can be a walkable area (model)"), 1u);

    // A model object whose file is not there.
    auto lost = std::make_shared<NModel>(L"lost", nullptr);
    krwtest::Node(*CoreHelper::Entities().pRoot).AddChild(lost);
    EXPECT_FALSE(Pathfinder().setWalkArea(L"lost"));
    EXPECT_EQ(ErrorsWith(L"[NTerrain::Create] loadFromStream FAILED. filepath:"), 1u);
    EXPECT_EQ(ErrorsWith(L"could not fetch vertex data"), 1u);
    // A surface that could not be set leaves the name as it was, which here is still empty.
    EXPECT_EQ(Pathfinder()._walk_tilelayer_name.getCurVal(), L"");

    // A file that is there but no model the importer can open is fetched, with no point in
    // it and no line.
    Model("spoilt.glb", "not a model");
    _log.Clear();
    const std::optional<CPathfinderMgr::PositionGrid> spoilt = fetch_position_data(NFilepath(L"Models/spoilt.glb"));
    // A value that holds an empty grid means the file was fetched but gave no points, which is a
    // different outcome from having no value.
    ASSERT_TRUE(spoilt.has_value());
    EXPECT_TRUE(spoilt->empty());
    EXPECT_TRUE(Errors().empty());

    // A model without a triangle: its empty grid takes the place of the surface set before.
    ASSERT_TRUE(Ground(L"flat.glb"));
    ASSERT_TRUE(Pathfinder().setWalkArea_Model(L"ground"));
    // The four vertices are there but no index uses them, and samples come only from vertices that
    // belong to a triangle.
    Model("bare.glb", krwfixtures::SurfaceModel(Square(10, 0), {}));
    ASSERT_TRUE(Ground(L"bare.glb", L"bare"));
    _log.Clear();
    EXPECT_FALSE(Pathfinder().setWalkArea_Model(L"bare"));
    EXPECT_EQ(Errors(), std::vector<std::wstring>{L"no vertex data"});
    EXPECT_TRUE(Pathfinder().GetPositionGrid().empty());
    // The name is not changed by the failed call, so it still says "ground" although the grid is
    // now that of the bare model.
    EXPECT_EQ(Pathfinder()._walk_tilelayer_name.getCurVal(), L"ground");

    // An object placed on the empty surface stays where it is, after the placement's check.
    RenderDelta(16);
    auto walker = Walker({3, 5, 4});
    _log.Clear();
    Pathfinder().update_transform(*walker);
    EXPECT_EQ(Position(*walker), (Vec3{3, 5, 4}));
    EXPECT_EQ(ErrorsWith(L"FAILED CHECK: !positions.empty() \n"), 1u);
    EXPECT_EQ(ErrorsWith(L"\nFUNCTION:update_transform\n"), 1u);
}

TEST_F(WalkSurfaceTest, ATileLayerWalkAreaLeavesObjectsWhereTheyAre)
{
    MapFile("tiny.json", TinyMap());
    ASSERT_TRUE(Show(L"tiny", "tiny.json", 0, 0));
    // The layer object's name is the map's name, an underscore and the layer's name in the file.
    ASSERT_TRUE(Pathfinder().setWalkArea(L"tiny_ground"));
    RenderDelta(16);
    // On the flat model this same start would be pushed in x and z and lowered to 0. The delta of
    // 16 set above rules out that it stays put merely for want of a render delta.
    auto walker = Walker({900, 5, 4});
    Pathfinder().update_transform(*walker);
    EXPECT_EQ(Position(*walker), (Vec3{900, 5, 4}));
}

TEST_F(WalkSurfaceTest, TheTerrainComponentPlacesItsObjectInTheLastPhase)
{
    ASSERT_TRUE(Ground(L"flat.glb"));
    ASSERT_TRUE(Pathfinder().setWalkArea(L"ground"));
    auto walker = Walker({3, 5, 4});
    // Called directly, without an engine tick, so the move can only come from this phase. No
    // render delta is set up because the walker is within reach and needs no push.
    krwtest::Get<CTerrain>(*walker).Update_Last();
    EXPECT_EQ(Position(*walker), (Vec3{3, 0, 4}));
}

} // namespace
