// The map, physics and particle commands as a script runs them, through ExecuteLine at an
// application resolution of 1280 x 720 in an offscreen window (SDL's offscreen driver,
// Mesa's software rasteriser), with one 256 x 256 image already in the texture pool:
//   BM_RangeOnTenParticleMakers  "zoomRange sparks[0-9] 50% 60% 150% 160%" over ten particle
//                                makers named by one pattern; each line pushes a state entry
//                                of every maker and writes its ranges; per line.

#include "BenchSupport.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "sprites/particles/NParticleMaker.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

namespace {

using namespace krw;

class Scene : public krwbench::CommandScene
{
public:
    Scene() : CommandScene({.name = "map-commands"}) {}
    ~Scene()
    {
        CObjMgr::GetInstance().RemoveEntities();
        CObjMgr::GetInstance().RemoveDead();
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

} // namespace
