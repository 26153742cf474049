// The tween, colour and scene-clearing commands as a script runs them, through ExecuteLine
// at an application resolution of 1280 x 720 in a 1280 x 720 offscreen window (SDL's
// offscreen driver, Mesa's software rasteriser), with one 256 x 256 image in the texture
// pool, the tween manager running and the log written by its thread as in the game:
//   BM_MoveOneTarget    "move a 10 20 500" on one picture; the counter is the time per line.
//   BM_AlphaAll         "alpha all 0 500" over 1,000 pictures (their tweens dropped between
//                       runs); the counter is the time per line.
//   BM_Clear            "clear" over 1,000 objects: the run that destroys them, the burial
//                       at the end of the tick, and the run that finds the scene empty and
//                       resets it; the counter is the time of the whole.

#include "BenchSupport.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/TweenCtrl.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "tweens/TweenMgr.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

namespace {

using namespace krw;

constexpr int kObjects = 1000;

class Scene : public krwbench::CommandScene
{
public:
    Scene() : CommandScene({.name = "tween-commands", .timeManager = true, .log = true})
    {
        if (!CTweenMgr::Exists())
            CTweenMgr::CreateInstance();
    }
    ~Scene()
    {
        if (CObjMgr::Exists())
        {
            CObjMgr::GetInstance().RemoveEntities();
            CObjMgr::GetInstance().RemoveDead();
        }
        CTweenMgr::DestroyInstance();
    }
};

// count objects made by the command ("cg" pictures or "empty" groups); false when one failed.
bool MakeObjects(int count, bool pictures)
{
    for (int i = 0; i < count; ++i)
    {
        const std::wstring name = L"o" + std::to_wstring(i);
        const std::wstring line = pictures ? L"cg " + name + L" sheet.png " + std::to_wstring(i % 1024) + L" 0 0"
                                           : L"empty " + name + L" " + std::to_wstring(i % 1024) + L" 0 0";
        if (ExecuteLine(ParseInfo(line)) != CMD_OK)
            return false;
    }
    return true;
}

void SetCounters(benchmark::State& state, double perIteration)
{
    state.counters["per_line"] = benchmark::Counter(
        perIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["cores"] = std::thread::hardware_concurrency();
}

void BM_MoveOneTarget(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable() || ExecuteLine(ParseInfo(L"cg a sheet.png 0 0 0")) != CMD_OK)
    {
        state.SkipWithError("no OpenGL ES 3.0 context, command table or image");
        return;
    }
    const ParseInfo line(L"move a 10 20 500");
    for (auto _ : state)
        if (ExecuteLine(line) != CMD_OK)
        {
            state.SkipWithError("the line failed");
            return;
        }
    SetCounters(state, 1.0);
}
BENCHMARK(BM_MoveOneTarget)->Unit(benchmark::kMicrosecond);

void BM_AlphaAll(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable() || !MakeObjects(kObjects, true))
    {
        state.SkipWithError("no OpenGL ES 3.0 context, command table or image");
        return;
    }
    const ParseInfo line(L"alpha " + GetTypeString(NType::all) + L" 0 500");
    const CObjHelper::ObjList objects = CObjHelper::getObjsWithNType(NType::all);
    for (auto _ : state)
    {
        if (ExecuteLine(line) != CMD_OK)
        {
            state.SkipWithError("the line failed");
            return;
        }
        state.PauseTiming();
        for (const std::shared_ptr<NObj>& obj : objects)
            if (CTweenCtrl* tweens = obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CTweenCtrl>())
                tweens->ClearTweens();
        state.ResumeTiming();
    }
    SetCounters(state, 1.0);
}
BENCHMARK(BM_AlphaAll)->Unit(benchmark::kMillisecond);

void BM_Clear(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context, command table or image");
        return;
    }
    const ParseInfo line(L"clear");
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!MakeObjects(kObjects, false))
        {
            state.SkipWithError("an object could not be made");
            return;
        }
        state.ResumeTiming();
        if (ExecuteLine(line) != CMD_RETRY)
        {
            state.SkipWithError("the first run did not wait for the burial");
            return;
        }
        CObjMgr::GetInstance().RemoveDead();
        if (ExecuteLine(line) != CMD_OK)
        {
            state.SkipWithError("the second run found objects");
            return;
        }
    }
    SetCounters(state, 1.0);
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMillisecond);

} // namespace
