// The sprite scene drawn side by side with tools/love_sprites (the same scene in LÖVE 11.4):
// 1,000 or 10,000 alpha-blended 64 x 64 picture objects on one texture, each turned by its
// own angle and moved one pixel to the right every frame, at an application resolution of
// 1280 x 720 in a 1280 x 720 offscreen window (SDL's offscreen driver, Mesa's software
// rasteriser), no vsync. One frame is the objects' update, CRenderMgr::Render, the swap and
// glFinish; 20 frames run before the 300 timed ones, and the reported time is their mean
// (wall clock: the rasteriser's threads do most of the work). Argument 0 is the empty frame.
//
// Counters: draw_calls, the GL draw calls of the last frame; render_calls, the objects drawn;
// depth_test_left_out, whether the last frame drew its sprites without the depth test;
// process_cpu_ms, the processor time of all the process's threads (the rasteriser's too) per
// timed frame, steadier than the wall clock on a shared machine. BM_SpriteSceneUnbatched is
// the same scene with the render manager's batching off: every object drawn on its own.

#include "BenchPicture.h"
#include "BenchSupport.h"
#include "core/CoreHelper.h"
#include "buffers/BufferMgr.h"
#include "buffers/SpriteBuffer.h"
#include "buffers/Texture.h"
#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "objects/StateObj.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/ShaderMgr.h"
#include "render/gl/Image2D.h"

#include <GLES3/gl3.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace krw;

// A picture of the scene and its place; it moves one pixel to the right a frame, back to the
// left edge past the right one.
struct SceneSprite
{
    std::shared_ptr<krwbench::BenchPicture> picture;
    float x;
    float y;

    void Step()
    {
        x += 1.f;
        if (x > 1280.f)
            x -= 1280.f;
        picture->MoveTo(x, y);
    }
};

// 64 x 64: a disc fading out towards its edge over a colour ramp, transparent corners.
std::shared_ptr<Texture> DiscTexture()
{
    std::vector<uint8_t> pixels;
    pixels.reserve(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 32.f;
            const float alpha = d >= 1.f ? 0.f : 1.f - d * d;
            pixels.insert(pixels.end(),
                          {uint8_t(x * 4), uint8_t(y * 4), uint8_t(255 - x * 2), uint8_t(alpha * 255.f)});
        }
    auto texture = std::make_shared<Texture>();
    texture->loadFromData(GL::Image2D(GL::PixelFormat::RGBA8Unorm, {64, 64}, std::move(pixels), 4));
    return texture;
}

class SpriteScene : public krwbench::PictureScene
{
public:
    SpriteScene()
    {
        if (Ready())
            SDL_GL_SetSwapInterval(0);
    }
    ~SpriteScene() { _sprites.clear(); }

    // Places spread over the window from a fixed sequence, each with its own angle.
    void AddSprites(int count)
    {
        texture = DiscTexture();
        CNode& root = *CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>();
        uint32_t seed = 12345;
        const auto next = [&seed](uint32_t range) {
            seed = seed * 1664525u + 1013904223u;
            return float((seed >> 8) % range);
        };
        for (int i = 0; i < count; ++i)
        {
            const float x = next(1280);
            const float y = next(720);
            const float degrees = next(360);
            auto picture = std::make_shared<krwbench::BenchPicture>(L"sprite" + std::to_wstring(i), x, y, texture,
                                                                    CoreMath::RectF{0.f, 0.f, 1.f, 1.f}, degrees);
            _sprites.push_back({picture, x, y});
            root.AddChild(picture);
        }
    }

    void Frame()
    {
        for (SceneSprite& sprite : _sprites)
            sprite.Step();
        CObjMgr::GetInstance().Update_Last();
        CCameraMgr::GetInstance().UpdateMatrices();
        CRenderMgr::GetInstance().Render();
        SDL_GL_SwapWindow(SDL_GL_GetCurrentWindow());
        glFinish();
    }

private:
    std::vector<SceneSprite> _sprites;
};

double SceneProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

void RunSpriteScene(benchmark::State& state, bool batched)
{
    SpriteScene scene;
    if (!scene.Ready() || !scene.ShadersReady())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    CRenderMgr::GetInstance().SetDrawBatching(batched);
    scene.AddSprites(int(state.range(0)));
    for (int i = 0; i < 20; ++i)
        scene.Frame();
    const double cpuBefore = SceneProcessCpuMs();
    for (auto _ : state)
        scene.Frame();
    state.counters["process_cpu_ms"] = (SceneProcessCpuMs() - cpuBefore) / double(state.iterations());
    const CRenderMgr& render = CRenderMgr::GetInstance();
    state.counters["depth_test_left_out"] = render.WasDepthTestLeftOut();
    state.counters["draw_calls"] = render.GetFrameDrawCallCount();
    state.counters["render_calls"] = render.GetRenderCallCount();
    state.counters["cores"] = std::thread::hardware_concurrency();
}

void BM_SpriteScene(benchmark::State& state) { RunSpriteScene(state, true); }
void BM_SpriteSceneUnbatched(benchmark::State& state) { RunSpriteScene(state, false); }

BENCHMARK(BM_SpriteScene)->Arg(0)->Arg(1000)->Arg(10000)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpriteSceneUnbatched)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
