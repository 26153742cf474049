// Render frame: one CRenderMgr::Render plus glFinish at an application resolution of
// 1280 x 720 into a 1280 x 720 offscreen window (SDL's offscreen driver, Mesa's software
// rasteriser): an empty scene, and 1,000 objects each drawing a 32 x 32 alpha-blended
// coloured quad through the object pass.

#include "BenchSupport.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "platform/MyAppAbstract.h"
#include "buffers/SquareColouredImpl.h"
#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "gamestate/Entities.h"
#include "gamestate/VNState.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "objects/StateObj.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/gl/Matrix.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <thread>

namespace {

using namespace krw;

struct sQuad : public NState_Abstract
{
    sQuad() = default;
    sQuad(const sQuad&) = default;
};

// A sprite-like object: a 32 x 32 quad in its colour, alpha-blended, one render call.
class NQuad : public StateObj<sQuad>
{
public:
    NQuad(const std::wstring& name, float x, float y, std::shared_ptr<CSquareColouredImpl> quad)
        : StateObj(NType::cg, name), _quad(std::move(quad))
    {
        auto transform = std::make_unique<CTransform>();
        transform->SetPositionXY(x, y);
        GetState().EmplaceComponent(std::move(transform));
        GetState().EmplaceComponent(std::make_unique<CRenderable>());
    }
    void Render() override
    {
        sQuad& state = GetState();
        CTransform& transform = *state.FindComponent<CTransform>();
        const CRenderable& renderable = *state.FindComponent<CRenderable>();
        CRenderMgr& render = CRenderMgr::GetInstance();
        CRenderMgr::ApplyBlendMode(renderable.blendMode);
        _quad->Draw(CCameraMgr::GetInstance().GetTransformationProjectionMatrix(transform, renderable._camera_relationship) *
                        Matrix4::scaling({32.f, 32.f, 1.f}),
                    CoreMath::Colour(200.f, 120.f, 40.f, 160.f));
        render.CountRenderCall();
        CRenderMgr::ApplyBlendMode(render.GetDefaultBlendMode());
    }

private:
    std::shared_ptr<CSquareColouredImpl> _quad;
};

// The offscreen scene with count quads spread over the screen in rows.
class Scene : public krwbench::GLScene
{
public:
    void AddQuads(int count)
    {
        auto quad = std::make_shared<CSquareColouredImpl>();
        CNode& root = *CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>();
        for (int i = 0; i < count; ++i)
            root.AddChild(std::make_shared<NQuad>(L"quad" + std::to_wstring(i), float((i * 37) % 1248),
                                                  float((i * 23) % 688), quad));
    }
};

void RunFrames(benchmark::State& state, int quads)
{
    Scene scene;
    if (!scene.Ready())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    scene.AddQuads(quads);
    CRenderMgr& render = CRenderMgr::GetInstance();
    for (auto _ : state)
    {
        render.Render();
        glFinish();
    }
    state.counters["render_calls"] = render.GetRenderCallCount();
    state.counters["cores"] = std::thread::hardware_concurrency();
}

void BM_RenderFrame_Empty(benchmark::State& state) { RunFrames(state, 0); }
BENCHMARK(BM_RenderFrame_Empty)->Unit(benchmark::kMillisecond);

void BM_RenderFrame_1000Quads(benchmark::State& state) { RunFrames(state, 1000); }
BENCHMARK(BM_RenderFrame_1000Quads)->Unit(benchmark::kMillisecond);

} // namespace
