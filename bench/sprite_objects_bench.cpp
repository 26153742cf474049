// Picture objects as the game makes, updates and draws them, at an application resolution
// of 1280 x 720 in a 1280 x 720 offscreen window (SDL's offscreen driver, Mesa's software
// rasteriser):
//   BM_CreateAndAdd     NSprite::Create of a 256 x 256 image already in the texture pool,
//                       then CObjMgr::AddToEntities; the counter is the time per sprite (seconds, with an SI prefix).
//   BM_UpdateSprites    one CObjMgr::Update over 1,000 cg sprites without tweens.
//   BM_RenderSprites    one CRenderMgr::Render of 1,000 cg sprites of 32 x 32 from one
//                       texture, without and with glFinish: the CPU column of the first is
//                       what the program's own thread spends submitting the frame, the
//                       second waits for the rasteriser's threads as well.

#include "BenchSupport.h"
#include "buffers/BufferMgr.h"
#include "buffers/TextureMgr.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "objects/ObjMgr.h"
#include "render/CameraMgr.h"
#include "render/ShaderMgr.h"
#include "resources/StreamLoadMgr.h"
#include "sprites/NSprite.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace krw;

constexpr int kSprites = 1000;

class StepClock : public ISteadyClock
{
public:
    int64_t NowNs() const override { return now.load(); }
    std::atomic<int64_t> now{1'000'000'000'000};
};

std::string Png(int side)
{
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(side) * size_t(side) * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), uint8_t(255 - x), 200});
    std::string file;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &file, side, side, 4, pixels.data(), side * 4);
    return file;
}

// The GL scene with what making pictures needs besides: a game folder with the images
// (sheet.png 256 x 256, dot.png 32 x 32), the stream loader on it, the texture pool, the
// buffer and shader managers and the time manager on a clock that moves 16 ms an update.
class Scene : public krwbench::GLScene
{
public:
    Scene() : _game("sprite-objects")
    {
        if (!Ready())
            return;
        krwbench::WriteFile(_game.GameDir() / "Data/Images/sheet.png", Png(256));
        krwbench::WriteFile(_game.GameDir() / "Data/Images/dot.png", Png(32));
        CStreamLoadMgr::CreateInstance();
        _game.InitStreamLoader();
        CTextureMgr::CreateInstance();
        CBufferMgr::CreateInstance();
        CShaderMgr::CreateInstance();
        _shadersReady = CShaderMgr::GetInstance().Init();
        CTimeMgr::CreateInstance(_clock);
        CCameraMgr::GetInstance().UpdateMatrices();
    }
    ~Scene()
    {
        if (CObjMgr::Exists())
            Clear();
        if (CTimeMgr::Exists())
            CTimeMgr::DestroyInstance();
        if (CShaderMgr::Exists())
            CShaderMgr::DestroyInstance();
        if (CBufferMgr::Exists())
            CBufferMgr::DestroyInstance();
        if (CTextureMgr::Exists())
            CTextureMgr::DestroyInstance();
        if (CStreamLoadMgr::Exists())
        {
            CStreamLoadMgr::GetInstance().StopFetchWorker();
            CStreamLoadMgr::DestroyInstance();
        }
    }
    bool Usable() const { return Ready() && _shadersReady; }

    void NextUpdate()
    {
        _clock.now += 16'000'000;
        CTimeMgr::GetInstance().AddUpdateFrame();
    }
    // count cg sprites of the image spread over the screen.
    bool AddSprites(int count, const std::wstring& image)
    {
        for (int i = 0; i < count; ++i)
        {
            std::shared_ptr<NSprite> sprite = NSprite::Create(NType::cg, L"s" + std::to_wstring(i), image);
            if (!sprite)
                return false;
            sprite->GetState().FindComponent<CTransform>()->SetPositionXY(float(16 + (i * 37) % 1248),
                                                                           float(16 + (i * 23) % 688));
            if (!CObjMgr::GetInstance().AddToEntities(sprite))
                return false;
        }
        return true;
    }
    void Clear()
    {
        CObjMgr::GetInstance().RemoveEntities();
        CObjMgr::GetInstance().RemoveDead();
    }

private:
    krwbench::BenchGame _game;
    StepClock _clock;
    bool _shadersReady = false;
};

void BM_CreateAndAdd(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    // The first picture loads the image into the pool; every later one takes it there.
    if (!scene.AddSprites(1, L"sheet.png"))
    {
        state.SkipWithError("sheet.png could not be shown");
        return;
    }
    scene.Clear();
    for (auto _ : state)
    {
        if (!scene.AddSprites(kSprites, L"sheet.png"))
        {
            state.SkipWithError("a sprite could not be made");
            return;
        }
        state.PauseTiming();
        scene.Clear();
        state.ResumeTiming();
    }
    state.counters["per_sprite"] = benchmark::Counter(
        double(kSprites), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_CreateAndAdd)->Unit(benchmark::kMillisecond);

void BM_UpdateSprites(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable() || !scene.AddSprites(kSprites, L"dot.png"))
    {
        state.SkipWithError("no OpenGL ES 3.0 context or no picture");
        return;
    }
    for (auto _ : state)
    {
        scene.NextUpdate();
        CObjMgr::GetInstance().Update();
    }
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_UpdateSprites)->Unit(benchmark::kMicrosecond);

// Argument 1 waits for the rasteriser after each frame.
void BM_RenderSprites(benchmark::State& state)
{
    Scene scene;
    if (!scene.Usable() || !scene.AddSprites(kSprites, L"dot.png"))
    {
        state.SkipWithError("no OpenGL ES 3.0 context or no picture");
        return;
    }
    krwbench::TimeRenderFrames(state);
}
BENCHMARK(BM_RenderSprites)->ArgName("glFinish")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
