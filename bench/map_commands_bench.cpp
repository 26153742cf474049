// The map, physics and particle commands as a script runs them, through ExecuteLine at an
// application resolution of 1280 x 720 in an offscreen window (SDL's offscreen driver,
// Mesa's software rasteriser), with one 256 x 256 image already in the texture pool:
//   BM_RangeOnTenParticleMakers  "zoomRange sparks[0-9] 50% 60% 150% 160%" over ten particle
//                                makers named by one pattern; each line pushes a state entry
//                                of every maker and writes its ranges; per line.
//   BM_ColliderTileLayer         "addColliderTileLayer town_walk wall" over a 50 x 50 walk
//                                layer whose 2,500 tiles are all non-empty: 2,500 tile
//                                colliders named, made and put under the layer; per line
//                                (removing them again is outside the timing).
//   BM_TileMoveX                 "tileMoveX hero 40" on one tile character standing on
//                                cell (2, 1) of that layer: the 39-cell straight path, the
//                                route and the walk tween (whose first step takes the start
//                                cell off the route); per line.

#include "BenchSupport.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/Node.h"
#include "components/TileConfiguration.h"
#include "components/TweenCtrl.h"
#include "objects/NObj.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "sprites/particles/NParticleMaker.h"
#include "tilemaps/ColliderMgr.h"
#include "tilemaps/PathfinderMgr.h"
#include "tilemaps/TilemapBufferMgr.h"
#include "tweens/TweenMgr.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace krw;

constexpr int kGrid = 50;

class Scene : public krwbench::CommandScene
{
public:
    Scene() : CommandScene({.name = "map-commands", .timeManager = true})
    {
        if (!Usable())
            return;
        krwbench::WriteFile(GameDir() / "Data/Maps/a.png", krwbench::RampPng(256));
        krwbench::WriteFile(GameDir() / "Data/Maps/town.json", krwbench::FullGridMapJson(kGrid));
        CTilemapBufferMgr::CreateInstance();
        CColliderMgr::CreateInstance();
        CPathfinderMgr::CreateInstance();
        CTweenMgr::CreateInstance();
    }
    ~Scene()
    {
        CObjMgr::GetInstance().RemoveEntities();
        CObjMgr::GetInstance().RemoveDead();
        if (CTweenMgr::Exists())
            CTweenMgr::DestroyInstance();
        if (CPathfinderMgr::Exists())
            CPathfinderMgr::DestroyInstance();
        if (CColliderMgr::Exists())
            CColliderMgr::DestroyInstance();
        if (CTilemapBufferMgr::Exists())
            CTilemapBufferMgr::DestroyInstance();
    }

    // The line run again while the stream loader fetches its file (outside any timing).
    static CommandResult RunFetched(const std::wstring& text)
    {
        const ParseInfo line(text);
        CommandResult result = ExecuteLine(line);
        for (int tries = 0; result == CMD_WAIT_FETCH && tries < 500; ++tries)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            result = ExecuteLine(line);
        }
        return result;
    }
    // The map "town" with its layer town_walk as the walk area.
    static bool ShowWalkArea()
    {
        return RunFetched(L"tilemap town town.json 0 0 0 1") == CMD_OK &&
               ExecuteLine(ParseInfo(L"walkArea town_walk")) == CMD_OK;
    }
};

void Counters(benchmark::State& state)
{
    state.counters["cores"] = std::thread::hardware_concurrency();
}

void BM_RangeOnTenParticleMakers(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context, command table or image");
        return;
    }
    for (int i = 0; i < 10; ++i)
        if (ExecuteLine(ParseInfo(L"particleMaker sparks" + std::to_wstring(i) + L" sheet.png 0 0 0 500 1500 40")) !=
            CMD_OK)
        {
            state.SkipWithError("a particle maker could not be made");
            return;
        }
    const ParseInfo line(L"zoomRange sparks[0-9] 50% 60% 150% 160%");
    for (auto _ : state)
        if (ExecuteLine(line) != CMD_OK)
        {
            state.SkipWithError("the line failed");
            return;
        }
    for (int i = 0; i < 10; ++i)
    {
        const auto maker = std::dynamic_pointer_cast<NParticleMaker>(
            CObjHelper::getObjWithName(L"sparks" + std::to_wstring(i)));
        if (!maker || maker->GetState().zoom_range_min.y != 60.f)
            state.SkipWithError("a maker was not written");
    }
    Counters(state);
}
BENCHMARK(BM_RangeOnTenParticleMakers)->Unit(benchmark::kMicrosecond);

// The colliders under the walk layer.
size_t WalkLayerChildren()
{
    const std::shared_ptr<NObj> layer = CObjHelper::getObjWithName(L"town_walk");
    return layer ? layer->GetAbstractState().FindComponent<CNode>()->GetChildren().size() : 0;
}

void BM_ColliderTileLayer(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable() || !Scene::ShowWalkArea())
    {
        state.SkipWithError("no OpenGL ES 3.0 context, command table or map");
        return;
    }
    const ParseInfo line(L"addColliderTileLayer town_walk wall");
    for (auto _ : state)
    {
        if (ExecuteLine(line) != CMD_OK || WalkLayerChildren() != size_t(kGrid * kGrid))
        {
            state.SkipWithError("the colliders were not all made");
            return;
        }
        state.PauseTiming();
        const std::shared_ptr<NObj> layer = CObjHelper::getObjWithName(L"town_walk");
        layer->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->RemoveChildrenIf(
            [](const std::shared_ptr<NObj>&) { return true; });
        CObjMgr::GetInstance().RemoveDead();
        state.ResumeTiming();
    }
    state.counters["tiles"] = kGrid * kGrid;
    Counters(state);
}
BENCHMARK(BM_ColliderTileLayer)->Unit(benchmark::kMillisecond);

void BM_TileMoveX(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable() || !Scene::ShowWalkArea() ||
        Scene::RunFetched(L"walkAreaTileChar hero sheet.png 32 32 2 1 0 0 0 right") != CMD_OK)
    {
        state.SkipWithError("no OpenGL ES 3.0 context, command table, map or character");
        return;
    }
    const std::shared_ptr<NObj> hero = CObjHelper::getObjWithName(L"hero");
    const ParseInfo line(L"tileMoveX hero 40");
    for (auto _ : state)
        if (ExecuteLine(line) != CMD_OK)
        {
            state.SkipWithError("the line failed");
            return;
        }
    const auto* tile = hero->GetAbstractState().FindComponent<CTileConfiguration>();
    if (tile->destination_route.size() != 38 || !hero->GetAbstractState().FindComponent<CTweenCtrl>()->HasTweens())
        state.SkipWithError("the walk was not set up");
    Counters(state);
}
BENCHMARK(BM_TileMoveX)->Unit(benchmark::kMicrosecond);

} // namespace
