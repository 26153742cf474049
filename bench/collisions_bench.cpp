// Collisions and path finding, in the command scene (a 1280 x 720 offscreen window, Mesa's
// software rasteriser, the stream loader, texture and buffer managers on a throw-away game
// folder):
//   - BM_CollisionPass: a frame's collision pass (CColliderMgr::StartFrame and Update:
//     collecting the colliders, the pair tests, the states and the checks) over 200
//     rectangle colliders in four groups with ten checks, about a fifth of them touching;
//   - BM_StraightPath: CPathfinderMgr::GetStraightPath of 200 cells (100 along a row, 100
//     down a column) on a 256 x 256 walk grid;
//   - BM_PathfinderUpdate: CPathfinderMgr::Update with 100 tile objects on the grid (the
//     occupancy rebuilt);
//   - BM_SurfacePlacement: CPathfinderMgr::update_transform of one object on a model walk
//     area of 10,000 samples (100 x 100), the manager's Update it runs included.

#include "BenchSupport.h"

#include "ModelFixtures.h"
#include "components/Collider.h"
#include "components/Node.h"
#include "components/Terrain.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "objects/StateObj.h"
#include "sprites/model/NModel.h"
#include "tilemaps/ColliderMgr.h"
#include "tilemaps/NColliderRect.h"
#include "tilemaps/NTilemap.h"
#include "tilemaps/PathfinderMgr.h"
#include "tilemaps/TilemapBufferMgr.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <thread>

namespace {

using namespace krw;

// Measures collision passes, path finding and placement on a surface, each in a Scene of its own
// that adds the tilemap, collider and path finder managers to the command scene. A benchmark first
// checks that the scene is usable, then attaches its objects under the root, and the path finding
// ones also choose a walk area by name. Setup and checks stay outside the timed loops, and a
// failed check skips the benchmark with an error. kGrid is the side of the square walk map in
// cells.
constexpr int kGrid = 256;

// A 100 x 100 grid of samples, gently rolling.
std::string SurfaceGlb()
{
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    // With 100 samples a side the highest vertex index is 9,999, which fits the 16-bit indices.
    constexpr int kSide = 100;
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x)
        {
            positions.push_back(float(x) * 4.0f);
            // Heights run from 0 to -10 and repeat the same way on each run: the sample at x = 5,
            // z = 2 gives 41 % 11 = 8, so its y is -8.
            positions.push_back(-float((x * 7 + z * 3) % 11));
            positions.push_back(float(z) * 4.0f);
        }
    // The last row and column have no neighbour to form a cell with, so there are 99 x 99 cells of
    // two triangles each.
    for (int z = 0; z + 1 < kSide; ++z)
        for (int x = 0; x + 1 < kSide; ++x)
        {
            const auto at = [](int cx, int cz) { return uint16_t(cz * kSide + cx); };
            // Both triangles share the diagonal of the cell: the first cell gives 0, 1, 100 and 1,
            // 101, 100.
            for (uint16_t i : {at(x, z), at(x + 1, z), at(x, z + 1), at(x + 1, z), at(x + 1, z + 1), at(x, z + 1)})
                indices.push_back(i);
        }
    return krwfixtures::SurfaceModel(positions, indices);
}

// An object on the tile grid, as tile sprites and tile characters stand there.
class sBenchTile : public NState_Abstract
{
public:
    // Holds the transform and tile configuration that the benchmarks fetch and dereference without
    // a null test, so both must be put in here.
    sBenchTile()
    {
        EmplaceComponent(std::make_unique<CTransform>());
        EmplaceComponent(std::make_unique<CTileConfiguration>());
    }
    sBenchTile(const sBenchTile&) = default;
};

class NBenchTile : public StateObj<sBenchTile>
{
public:
    explicit NBenchTile(const std::wstring& name) : StateObj<sBenchTile>(NType::tilemap_char, name) {}
    void Update() override { UpdateState(); }
};

// The base scene is built first. Without a usable one the constructor writes no files and creates
// none of its three managers, so callers must test Usable before they ask for a manager instance.
class Scene : public krwbench::CommandScene
{
public:
    Scene() : CommandScene({.name = "collisions", .timeManager = true})
    {
        if (!Usable())
            return;
        krwbench::WriteFile(GameDir() / "Data/Maps/a.png", krwbench::RampPng(256));
        krwbench::WriteFile(GameDir() / "Data/Maps/open.json", krwbench::FullGridMapJson(kGrid));
        krwbench::WriteFile(GameDir() / "Data/Models/surface.glb", SurfaceGlb());
        CTilemapBufferMgr::CreateInstance();
        CColliderMgr::CreateInstance();
        CPathfinderMgr::CreateInstance();
    }
    ~Scene()
    {
        // The objects are taken out while the three managers still exist; the managers then go in
        // the reverse of the order they were created in.
        if (CObjMgr::Exists())
        {
            CObjMgr::GetInstance().RemoveEntities();
            CObjMgr::GetInstance().RemoveDead();
        }
        CPathfinderMgr::DestroyInstance();
        CColliderMgr::DestroyInstance();
        if (CTilemapBufferMgr::Exists())
            CTilemapBufferMgr::DestroyInstance();
    }

    static void Attach(const std::shared_ptr<NObj>& obj)
    {
        CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(obj);
    }

    // The map is attached to the tree before its walk area is selected by name. False means that
    // either the map could not be created or the walk area was not accepted.
    bool ShowGrid()
    {
        std::shared_ptr<NTilemap> map = NTilemap::Create(L"town", L"open.json", 1);
        if (!map)
            return false;
        Attach(map);
        return CPathfinderMgr::GetInstance().setWalkArea(L"town_walk");
    }
};

void BM_CollisionPass(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    CColliderMgr& colliders = CColliderMgr::GetInstance();
    const std::wstring groups[] = {L"g0", L"g1", L"g2", L"g3"};
    // A fixed seed gives the generator the same sequence on each run, so timings compare like with
    // like.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(0.0f, 1280.0f);
    std::uniform_real_distribution<float> y(0.0f, 720.0f);
    for (int i = 0; i < 200; ++i)
    {
        auto obj = NColliderRect::CreateRect(L"c" + std::to_wstring(i), 32, 32);
        NState_Abstract& s = obj->GetAbstractState(NStateGetMethod::PUSH);
        s.FindComponent<CTransform>()->SetPositionXY(x(random), y(random));
        // The manager turns the group name into the id stored in the collider. Groups are dealt in
        // turn, 50 colliders each: c5 goes to g1.
        s.FindComponent<CCollider>()->_data.group_id = uint32_t(colliders.GetCollisionGroupID(groups[i % 4]));
        Scene::Attach(obj);
    }
    using Type = CColliderMgr::CollisionType;
    // The first six pairs cover each combination of two different groups; the last four repeat
    // some of them with the sides swapped. No group is checked against itself.
    const std::pair<int, int> pairs[] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {1, 0}, {2, 0}, {3, 0}, {3, 2}};
    int n = 0;
    // Checks alternate between start and exit, five of each: (0, 1) is a start check and (0, 2) an
    // exit check.
    for (const auto& [a, b] : pairs)
        colliders.AddCollisionCheck(groups[a], groups[b], n++ % 2 == 0 ? Type::start : Type::exit,
                                    L"log {0} {1}", L"");
    // One untimed pass takes the colliders from no known contacts to their first states. Nothing
    // moves afterwards, so the timed passes work on an unchanged layout.
    colliders.StartFrame();
    colliders.Update();
    for (auto _ : state)
    {
        colliders.StartFrame();
        colliders.Update();
    }
    // The states are nested, one inner map per left-hand collider, so the total is the sum of the
    // inner sizes. It is read after the loop and costs the measurement nothing.
    size_t touching = 0;
    for (const auto& [lhs, inner] : colliders._collision_states.getCurVal())
        touching += inner.size();
    state.counters["touching_pairs"] = double(touching);
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_CollisionPass)->Unit(benchmark::kMicrosecond);

void BM_StraightPath(benchmark::State& state)
{
    Scene scene;
    // The order matters: ShowGrid uses the path finder manager, which exists only in a usable
    // scene.
    if (!scene.Usable() || !scene.ShowGrid())
    {
        state.SkipWithError("no OpenGL ES 3.0 context or the map does not load");
        return;
    }
    const CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
    const CPathfinderMgr::Cell from{20, 30};
    const CPathfinderMgr::Cell to{120, 130};
    // The goal is 100 cells away on both axes. Moving along one axis at a time takes 200 steps,
    // and 201 cells with the starting one; a diagonal path would have only 101.
    if (pathfinder.GetStraightPath(from, to).size() != 201)
    {
        state.SkipWithError("the path is not 200 cells long");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(pathfinder.GetStraightPath(from, to));
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_StraightPath)->Unit(benchmark::kMicrosecond);

void BM_PathfinderUpdate(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable() || !scene.ShowGrid())
    {
        state.SkipWithError("no OpenGL ES 3.0 context or the map does not load");
        return;
    }
    for (int i = 0; i < 100; ++i)
    {
        auto obj = std::make_shared<NBenchTile>(L"walker" + std::to_wstring(i));
        CTileConfiguration& tiles = *obj->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CTileConfiguration>();
        // Walker i stands at (2i, i), so no two share a cell and the last, at (198, 99), is still
        // inside the 256 x 256 grid.
        tiles.current_tile_x_y = {i * 2, i};
        // Half the walkers also have a route of one cell to their right: walker 4 stands at (8, 4)
        // and heads for (9, 4).
        if (i % 2 == 0)
            tiles.destination_route = {{i * 2 + 1, i}};
        Scene::Attach(obj);
    }
    CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
    // The first update after the walkers appear is left out of the timing.
    pathfinder.Update();
    for (auto _ : state)
        pathfinder.Update();
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_PathfinderUpdate)->Unit(benchmark::kMicrosecond);

void BM_SurfacePlacement(benchmark::State& state)
{
    Scene scene;
    // An unusable scene gives a null model, so both failures end in the same skip below.
    std::shared_ptr<NModel> model = scene.Usable() ? NModel::Create(L"ground", L"surface.glb") : nullptr;
    if (!model)
    {
        state.SkipWithError("no OpenGL ES 3.0 context or the model does not load");
        return;
    }
    Scene::Attach(model);
    CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
    // The area is chosen by the model object's name, and the grid must have 100 entries on its
    // outer level, one per line of samples; otherwise the timing would be for another surface.
    if (!pathfinder.setWalkArea(L"ground") || pathfinder.GetPositionGrid().size() != 100)
    {
        state.SkipWithError("the surface was not taken");
        return;
    }
    auto walker = std::make_shared<NBenchTile>(L"walker");
    NState_Abstract& s = walker->GetAbstractState(NStateGetMethod::PUSH);
    // The tile state does not bring a terrain component itself, so it is added here before the
    // walker joins the tree.
    s.EmplaceComponent(std::make_unique<CTerrain>());
    Scene::Attach(walker);
    CTransform& transform = *s.FindComponent<CTransform>();
    float x = 0.0f;
    for (auto _ : state)
    {
        // A new place each time, so the height is looked up anew.
        x = x > 390.0f ? 0.0f : x + 1.3f;
        // x moves in steps of 1.3, about three places per 4-unit sample gap, and returns to 0 once
        // past 390, so it stays within the surface's 0 to 396.
        transform.SetPositionXYR(x, 3.0f, 1.5f);
        pathfinder.update_transform(*walker);
    }
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_SurfacePlacement)->Unit(benchmark::kMicrosecond);

} // namespace
