// Nine-slice images as a game makes them, in a 1280 x 720 offscreen window (SDL's offscreen
// driver, Mesa's software rasteriser):
//   BM_CreateNineSlice  NNineCG::Create of 100 images of a 64 x 64 picture already in the
//                       texture pool, after the first (which builds the shared GL program);
//                       the counter is the time per image.

#include "BenchSupport.h"
#include "sprites/effects/NNineCG.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace krw;

constexpr int kImages = 100;

void BM_CreateNineSlice(benchmark::State& state)
{
    krwbench::CommandScene scene({.name = "nine-slice", .image = "frame.png", .imageSide = 64});
    if (!scene.Usable() || !NNineCG::Create(L"first", 1, L"frame.png", {16, 48}, {16, 48}, {200, 120}))
    {
        state.SkipWithError("no OpenGL ES 3.0 context or no picture");
        return;
    }
    std::vector<std::shared_ptr<NNineCG>> made;
    made.reserve(kImages);
    for (auto _ : state)
    {
        for (int i = 0; i < kImages; ++i)
            made.push_back(NNineCG::Create(L"n" + std::to_wstring(i), i % 3, L"frame.png", {16, 48}, {16, 48},
                                           {200 + i, 120 + i}));
        state.PauseTiming();
        made.clear();
        state.ResumeTiming();
    }
    state.counters["per_image"] = benchmark::Counter(
        double(kImages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_CreateNineSlice)->Unit(benchmark::kMillisecond);

} // namespace
