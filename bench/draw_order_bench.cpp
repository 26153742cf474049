// Draw order: the render distance filter's refresh, the collection of the object tree and
// the sort into draw order, as the object pass runs them each render frame, over 1,000 and
// 10,000 sprite-like objects: boxes of 16 to 128 pixels spread over a 1280 x 720 screen on
// eight layers, one in five a child of another object, one in ten turned about z, one in
// twenty fixed to the camera. World transforms are computed once beforehand, as the frame
// does before it draws. The second argument switches a render filter on around one object
// with a radius that keeps most of the scene.

#include "BenchSupport.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "objects/StateObj.h"
#include "render/RenderMgr.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace krw;

struct sBenchSprite : public NState_Abstract
{
    sBenchSprite() = default;
    sBenchSprite(const sBenchSprite&) = default;
};

class NBenchSprite : public StateObj<sBenchSprite>
{
public:
    explicit NBenchSprite(const std::wstring& name) : StateObj(NType::cg, name) {}
};

// A fixed sequence, so every run sorts the same scene.
class Sequence
{
public:
    uint32_t Next(uint32_t bound)
    {
        _state = _state * 1664525u + 1013904223u;
        return (_state >> 8) % bound;
    }

private:
    uint32_t _state = 12345u;
};

class Scene
{
public:
    explicit Scene(int count)
    {
        CoreMgr::CreateInstance(&_app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        CObjMgr::CreateInstance();
        CRenderMgr::CreateInstance();

        Sequence random;
        std::vector<std::shared_ptr<NBenchSprite>> sprites;
        sprites.reserve(count);
        CNode& root = *CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>();
        for (int i = 0; i < count; ++i)
        {
            auto sprite = std::make_shared<NBenchSprite>(L"sprite" + std::to_wstring(i));
            sBenchSprite& state = sprite->GetState(NStateGetMethod::PUSH);
            auto transform = std::make_unique<CTransform>();
            const bool child = i > 0 && random.Next(5) == 0;
            if (child)
                transform->SetPositionXYR(float(random.Next(200)) - 100.0f, float(random.Next(200)) - 100.0f, 0.5f);
            else
                transform->SetPositionXYR(float(random.Next(1280)), float(random.Next(720)),
                                          float(random.Next(8) * 10));
            transform->SetBoundsCentered(float(16 + random.Next(113)), float(16 + random.Next(113)));
            if (random.Next(10) == 0)
                transform->SetRotation({0.0f, 0.0f, float(random.Next(360))});
            state.EmplaceComponent(std::move(transform));
            auto renderable = std::make_unique<CRenderable>();
            if (random.Next(20) == 0)
                renderable->_camera_relationship = static_cast<int32_t>(CameraRelationship::on_camera);
            state.EmplaceComponent(std::move(renderable));
            if (child)
                sprites[random.Next(uint32_t(sprites.size()))]
                    ->GetState(NStateGetMethod::PUSH)
                    .FindComponent<CNode>()
                    ->AddChild(sprite);
            else
                root.AddChild(sprite);
            sprites.push_back(std::move(sprite));
        }
        CoreHelper::Entities().pRoot->Update_Last_DFS();
    }
    ~Scene()
    {
        CRenderMgr::DestroyInstance();
        CObjMgr::DestroyInstance();
        CoreMgr::GetInstance().GetVNStates().clear();
        CoreMgr::DestroyInstance();
    }

private:
    krwbench::BenchApp _app;
};

void BM_DrawOrderPass(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    SysVars& vars = CoreHelper::SysVars();
    if (state.range(1) != 0)
        vars.render_filter_from_obj.setCurVal({L"sprite0", 600 * 600, false});
    CRenderMgr& render = CRenderMgr::GetInstance();
    for (auto _ : state)
    {
        render.CollectRenderList();
        render.SortRenderList();
        benchmark::DoNotOptimize(render.GetRenderList().data());
        benchmark::ClobberMemory();
    }
    state.counters["drawn"] = static_cast<double>(render.GetRenderList().size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawOrderPass)
    ->ArgNames({"objects", "filter"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
