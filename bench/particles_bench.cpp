// A particle maker holding 2,000 live particles of 16 x 16 pixels spread over a 1280 x 720
// scene in a 1280 x 720 offscreen window (SDL's offscreen driver, Mesa's software
// rasteriser):
//   BM_UpdateParticles  one CObjMgr::Update of the tree (the maker at its count_max, so it
//                       spawns nothing; every particle ages, blends and moves), 16 ms an update.
//   BM_RenderParticles  one CRenderMgr::Render of the scene, without and with glFinish: the
//                       CPU column of the first is what the program's own thread spends
//                       submitting the frame, the second waits for the rasteriser as well.

#include "BenchSupport.h"
#include "core/TimeMgr.h"
#include "components/Node.h"
#include "objects/ObjMgr.h"
#include "sprites/particles/NParticleMaker.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

using namespace krw;

constexpr int32_t kParticles = 2000;

class StepClock : public ISteadyClock
{
public:
    int64_t NowNs() const override { return now.load(); }
    std::atomic<int64_t> now{1'000'000'000'000};
};

// The command scene with the time manager on a clock that moves only when told, and a
// maker filled to kParticles particles that live far longer than the benchmark.
class ParticleScene : public krwbench::CommandScene
{
public:
    ParticleScene() : CommandScene({.name = "particles", .image = "dot.png", .imageSide = 16})
    {
        if (!Usable())
            return;
        CTimeMgr::CreateInstance(_clock);
        std::shared_ptr<NParticleMaker> maker =
            NParticleMaker::Create(L"sparks", L"dot.png", 640, 360, 0, 100000000, 100000000, kParticles);
        if (!maker)
            return;
        sParticleMaker& s = maker->GetState();
        s.spawn_delay_min_ms = s.spawn_delay_max_ms = 1;
        s.pos_range_min = {-600, -340, 0};
        s.pos_range_max = {600, 340, 0};
        s.velocity_range_min = {-20, -20, 0};
        s.velocity_range_max = {20, 20, 0};
        s.rotation_range_end_max = {360, 0, 0};
        s.colour_range_end_min = {255, 255, 255, 128};
        if (!CObjMgr::GetInstance().AddToEntities(maker))
            return;
        // Two long updates (the delta is capped at 1.5 s) catch up to the count.
        for (int i = 0; i < 2; ++i)
            Next(1500);
        _filled = maker->GetState().FindComponent<CNode>()->GetChildren().size() == size_t(kParticles);
    }
    ~ParticleScene()
    {
        if (CObjMgr::Exists())
        {
            CObjMgr::GetInstance().RemoveEntities();
            CObjMgr::GetInstance().RemoveDead();
        }
        if (CTimeMgr::Exists())
            CTimeMgr::DestroyInstance();
    }
    bool Filled() const { return _filled; }

    // The next update lasts ms; the tree updates once.
    void Next(double ms)
    {
        _clock.now += int64_t(ms * 1'000'000.0);
        CTimeMgr::GetInstance().AddUpdateFrame();
        CObjMgr::GetInstance().Update();
    }

private:
    StepClock _clock;
    bool _filled = false;
};

void BM_UpdateParticles(benchmark::State& state)
{
    ParticleScene scene;
    if (!scene.Filled())
    {
        state.SkipWithError("no OpenGL ES 3.0 context or the particles were not made");
        return;
    }
    for (auto _ : state)
        scene.Next(16);
    state.counters["particles"] = kParticles;
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_UpdateParticles)->Unit(benchmark::kMillisecond);

// Argument 1 waits for the rasteriser after each frame.
void BM_RenderParticles(benchmark::State& state)
{
    ParticleScene scene;
    if (!scene.Filled())
    {
        state.SkipWithError("no OpenGL ES 3.0 context or the particles were not made");
        return;
    }
    krwbench::TimeRenderFrames(state);
}
BENCHMARK(BM_RenderParticles)->ArgName("glFinish")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
