// Sprites: one CRenderMgr::Render plus glFinish at an application resolution of 1280 x 720
// into a 1280 x 720 offscreen window (SDL's offscreen driver, Mesa's software rasteriser):
// 1,000 picture objects of 32 x 32, each showing one cell of the same 256 x 256 texture,
// alpha-blended, drawn through their sprite buffers with the built-in sprite program.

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
#include "objects/StateObj.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/ShaderMgr.h"
#include "render/gl/Image2D.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

using namespace krw;

// 256 x 256, every cell its own colour with a transparent border.
std::shared_ptr<Texture> SheetTexture()
{
    std::vector<uint8_t> pixels;
    pixels.reserve(256 * 256 * 4);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const bool border = x % 32 == 0 || y % 32 == 0;
            pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), uint8_t(255 - x), uint8_t(border ? 0 : 200)});
        }
    auto texture = std::make_shared<Texture>();
    texture->loadFromData(GL::Image2D(GL::PixelFormat::RGBA8Unorm, {256, 256}, std::move(pixels), 4));
    return texture;
}

class Scene : public krwbench::PictureScene
{
public:
    Scene()
    {
        // The sprites' matrices come from the camera manager, as a drawn frame computes them.
        if (Ready())
            CCameraMgr::GetInstance().UpdateMatrices();
    }

    void AddSprites(int count)
    {
        texture = SheetTexture();
        CNode& root = *CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>();
        for (int i = 0; i < count; ++i)
        {
            // 8 x 8 cells of 32 x 32 on the 256 x 256 texture.
            const float u = float(i % 8) / 8.f;
            const float v = float((i / 8) % 8) / 8.f;
            root.AddChild(std::make_shared<krwbench::BenchPicture>(L"sprite" + std::to_wstring(i),
                                                                   float((i * 37) % 1248), float((i * 23) % 688),
                                                                   texture, CoreMath::RectF{u, v, 0.125f, 0.125f}));
        }
    }
};

// The argument is the number of sprites; 0 gives the frame's own cost (clear and blit).
void BM_Sprites(benchmark::State& state)
{
    Scene scene;
    if (!scene.Ready() || !scene.ShadersReady())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    scene.AddSprites(int(state.range(0)));
    CRenderMgr& render = CRenderMgr::GetInstance();
    // The first frame uploads the texture and takes the quad.
    render.Render();
    glFinish();
    for (auto _ : state)
    {
        render.Render();
        glFinish();
    }
    state.counters["render_calls"] = render.GetRenderCallCount();
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_Sprites)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
