// Shader effects at an application resolution of 1280 x 720 in a 1280 x 720 offscreen
// window (SDL's offscreen driver, Mesa's software rasteriser):
//   - NShader_UserCustom::Update with eight numeric variables (one call);
//   - one frame (CRenderMgr::Render plus glFinish) of 500 sprites of 64 x 64, each drawn
//     through its own alpha-mask effect on one mask object;
//   - one frame of 1,000 sprites of 32 x 32, half of them on layer 1, without (argument 0)
//     and with (argument 1) a layer shader over layer 1.

#include "BenchSupport.h"
#include "buffers/BufferMgr.h"
#include "buffers/SpriteBuffer.h"
#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NRoot.h"
#include "objects/StateObj.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/ShaderMgr.h"
#include "render/effects/NShader_AlphaMask.h"
#include "render/effects/NShader_UserCustom.h"
#include "render/gl/Image2D.h"
#include "resources/StreamLoadMgr.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

using namespace krw;

struct sSprite : public NState_Abstract
{
    // Declaring the copy constructor below suppresses the implicit default constructor, so it has
    // to be asked for here.
    sSprite() = default;
    sSprite(const sSprite&) = default;
};

// The constructor builds the whole component set itself. With withBuffer false the object gets no
// CSpriteBuffer, which is how BM_AlphaMaskFrame makes its mask.
class NSpriteObj : public StateObj<sSprite>
{
public:
    NSpriteObj(const std::wstring& name, NType type, float x, float y, float layer, std::shared_ptr<Texture> texture,
               bool withBuffer = true)
        : StateObj(type, name)
    {
        sSprite& state = GetState();
        // The state takes ownership through the unique_ptr. The pointer handed back is non-owning
        // and is kept only to fill in the component at the end of the constructor.
        auto* transform = state.EmplaceComponent(std::make_unique<CTransform>());
        state.EmplaceComponent(std::make_unique<CRenderable>());
        state.EmplaceComponent(std::make_unique<CColour>());
        state.EmplaceComponent(std::make_unique<CMask>());
        auto* animation = state.EmplaceComponent(std::make_unique<CSpriteAnimationCtrl>());
        state.EmplaceComponent(std::make_unique<CShaderCtrl>());
        if (withBuffer)
            state.EmplaceComponent(std::make_unique<CSpriteBuffer>());
        animation->SetTexture(std::move(texture), {0.f, 0.f, 1.f, 1.f});
        transform->SetPositionXYR(x, y, layer);
    }
};

// Makes a side x side RGBA texture: red grows with x, green with y, and alpha is a checkerboard of
// 160 and 255. Pixel (0,0) is 0,0,128,160 and pixel (1,0) is 4,0,128,255. At side 64 the ramp ends
// at 63 * 4 = 252; a larger side would wrap around in uint8_t.
std::shared_ptr<Texture> Pattern(int side)
{
    std::vector<uint8_t> pixels;
    // y is the outer loop, so the bytes lie row after row, four to a pixel: side 16 gives 1,024
    // bytes.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels.insert(pixels.end(), {uint8_t(x * 4), uint8_t(y * 4), 128, uint8_t((x + y) % 2 ? 255 : 160)});
    auto texture = std::make_shared<Texture>();
    texture->loadFromData(GL::Image2D(GL::PixelFormat::RGBA8Unorm, {side, side}, std::move(pixels), 4));
    return texture;
}

// The text starts right after the opening parenthesis because GLSL ES 3.00 wants #version on the
// very first line. All eight variables feed k and k feeds the output colour, so the GLSL compiler
// cannot drop one of them as an unused uniform.
const char* const kUserShader = R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
uniform float time_passed_fraction;
uniform float var0;
uniform float var1;
uniform float var2;
uniform float var3;
uniform float var4;
uniform float var5;
uniform float var6;
uniform float var7;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    vec4 c = texture(texture_original, v_texCoords.xy) * v_colour;
    float k = var0 + var1 + var2 + var3 + var4 + var5 + var6 + var7;
    FragColor = vec4(c.g, c.r, c.b * fract(k + time_passed_fraction), c.a);
}
)";

// Brings up the managers that drawing needs on top of the GL context of the base class, and takes
// them down in reverse order. A benchmark must check both Ready() and ShadersReady() before it
// adds objects.
class Scene : public krwbench::GLScene
{
public:
    Scene() : _game("shader-effects")
    {
        // Without a context no manager is created here and _shadersReady stays false; the Exists()
        // checks in the destructor allow for this early return.
        if (!Ready())
            return;
        krwbench::WriteFile(_game.GameDir() / "Data" / "Shaders" / "bench.glsl", kUserShader);
        CStreamLoadMgr::CreateInstance();
        _game.InitStreamLoader();
        CBufferMgr::CreateInstance();
        CShaderMgr::CreateInstance();
        CTextureMgr::CreateInstance();
        _shadersReady = CShaderMgr::GetInstance().Init();
        CCameraMgr::GetInstance().UpdateMatrices();
    }
    ~Scene()
    {
        // The scene lets go of its own references to the objects while the buffer, shader and
        // texture managers still exist.
        _objects.clear();
        // BM_LayerShaderFrame leaves its effect in this setting. Clearing it here keeps the
        // setting from naming that effect after the shader manager is gone, or in the next
        // benchmark's scene.
        if (CoreHelper::SysVars_Exists())
            CoreHelper::SysVars().shader_auto_applied.setCurVal({});
        if (CTextureMgr::Exists())
            CTextureMgr::DestroyInstance();
        if (CShaderMgr::Exists())
            CShaderMgr::DestroyInstance();
        if (CBufferMgr::Exists())
            CBufferMgr::DestroyInstance();
        if (CStreamLoadMgr::Exists())
            CStreamLoadMgr::DestroyInstance();
    }
    bool ShadersReady() const { return _shadersReady; }

    // Hangs the new object under the root node and also keeps a reference in _objects. The root's
    // state must have a CNode, as the result of FindComponent is used unchecked. Passing the same
    // texture pointer to several calls makes the sprites share one texture.
    std::shared_ptr<NSpriteObj> Add(const std::wstring& name, NType type, float x, float y, float layer,
                                    std::shared_ptr<Texture> texture, bool withBuffer = true)
    {
        auto obj = std::make_shared<NSpriteObj>(name, type, x, y, layer, std::move(texture), withBuffer);
        CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(obj);
        _objects.push_back(obj);
        return obj;
    }

private:
    // Declared first, so destroyed last of the members: the game folder outlives the destructor
    // body, which shuts down the managers that were set up with it.
    krwbench::BenchGame _game;
    bool _shadersReady = false;
    std::vector<std::shared_ptr<NSpriteObj>> _objects;
};

void BM_UserShaderUpdate(benchmark::State& state)
{
    Scene scene;
    if (!scene.Ready() || !scene.ShadersReady())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    auto target = scene.Add(L"target", NType::cg, 0, 0, 0, Pattern(16));
    // The eight values, given as text, are for var0 to var7. They add up to 18.375, so the shader
    // scales blue by fract(18.375 + time_passed_fraction), which is 0.375 at fraction 0.
    auto effect = NShader_UserCustom::Create(
        target.get(), L"bench.glsl", {L"0.5", L"1", L"2.25", L"-3", L"4", L"0.125", L"6", L"7.5"}, 1000, false);
    if (!effect)
    {
        state.SkipWithError("the user shader did not build");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(effect->Update(16.f));
    // Runs after the timed loop has ended, so waiting for the queued GL work is not part of the
    // result.
    glFinish();
}
BENCHMARK(BM_UserShaderUpdate)->Unit(benchmark::kMicrosecond);

// The argument is the number of masked sprites.
void BM_AlphaMaskFrame(benchmark::State& state)
{
    Scene scene;
    if (!scene.Ready() || !scene.ShadersReady())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    const std::shared_ptr<Texture> picture = Pattern(64);
    auto mask = scene.Add(L"mask", NType::mask, 200, 100, 0, Pattern(64), false);
    // Scales the 64 x 64 picture 15 times across and 8 times down, to 960 x 512, so that this one
    // mask object spans much of the window.
    mask->GetState().FindComponent<CTransform>()->SetScalePercent({1500.f, 800.f, 100.f});
    // The steps of 37 and 23 scatter the sprites, and the moduli are the window size less the
    // sprite size (1280 - 64 and 720 - 64). Sprite 33 lands at 1221 % 1216 = 5 and 759 % 656 =
    // 103.
    for (int i = 0; i < state.range(0); ++i)
    {
        auto sprite = scene.Add(L"sprite" + std::to_wstring(i), NType::cg, float((i * 37) % 1216),
                                float((i * 23) % 656), 0, picture);
        // Each sprite gets an effect object of its own, while all of them refer to the same mask.
        // The last argument alternates between 0 and 1, so both settings occur in the frame.
        auto effect = NShader_AlphaMask::Create(sprite.get(), mask, i % 2);
        sprite->GetState().FindComponent<CShaderCtrl>()->SetShader(effect, {});
    }
    CRenderMgr& render = CRenderMgr::GetInstance();
    // One complete frame is drawn before timing starts, which keeps work done only on the first
    // frame out of the measurement.
    render.Render();
    glFinish();
    for (auto _ : state)
    {
        render.Render();
        // Waits until GL has carried out the frame; without it an iteration could end with drawing
        // still queued.
        glFinish();
    }
    state.counters["render_calls"] = render.GetRenderCallCount();
    state.counters["effect_programs"] = double(CShaderMgr::GetInstance().EffectProgramCount());
}
BENCHMARK(BM_AlphaMaskFrame)->Arg(500)->Unit(benchmark::kMillisecond);

// Argument 0: no layer shader; 1: a user shader over layer 1.
void BM_LayerShaderFrame(benchmark::State& state)
{
    Scene scene;
    if (!scene.Ready() || !scene.ShadersReady())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    const std::shared_ptr<Texture> picture = Pattern(32);
    // Odd sprites go to layer 1 and even ones to layer 0, 500 each, interleaved in the order they
    // are added. The moduli are again the window size less the sprite size, here 32.
    for (int i = 0; i < 1000; ++i)
        scene.Add(L"sprite" + std::to_wstring(i), NType::cg, float((i * 37) % 1248), float((i * 23) % 688),
                  i % 2 ? 1.f : 0.f, picture);
    if (state.range(0) == 1)
    {
        // The effect is created without a target object because it is meant for a layer range, not
        // for one sprite. Only one variable value is passed.
        auto effect = NShader_UserCustom::Create(nullptr, L"bench.glsl", {L"0.5"}, 0, false);
        if (!effect)
        {
            state.SkipWithError("the user shader did not build");
            return;
        }
        SysVars::AutoShader autoShader;
        // Equal bounds narrow the range to layer 1, the odd sprites; those on layer 0 lie outside
        // it.
        autoShader.layer_min = 1;
        autoShader.layer_max = 1;
        autoShader.shader = effect;
        CoreHelper::SysVars().shader_auto_applied.setCurVal(autoShader);
    }
    CRenderMgr& render = CRenderMgr::GetInstance();
    render.Render();
    glFinish();
    for (auto _ : state)
    {
        render.Render();
        glFinish();
    }
    state.counters["render_calls"] = render.GetRenderCallCount();
}
// Both runs draw the same 1,000 sprites, so the difference between their times is the cost of the
// layer shader.
BENCHMARK(BM_LayerShaderFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
