// Behaviour components on their per-frame paths: a collider's world rectangle under two
// parents, the picture component's update with and without a frame change, and a
// clickable's input step in hover mode when nothing changes.

#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "buffers/Texture.h"
#include "components/Clickable.h"
#include "components/Collider.h"
#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "expr/VarParserMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "input/InputMgr.h"
#include "render/PickingMgr.h"
#include "objects/NState_Abstract.h"
#include "objects/StateObj.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace krw;

struct BenchState : NState_Abstract
{
    BenchState() { EmplaceComponent(std::make_unique<CTransform>()); }
};

class BenchObj : public StateObj<BenchState>
{
public:
    explicit BenchObj(const std::wstring& name) : StateObj(NType::cg, name) {}
};

template <class T>
T& Add(NObj& obj)
{
    return *obj.GetAbstractState(NStateGetMethod::PUSH).EmplaceComponent(std::make_unique<T>());
}

template <class T>
T& Component(NObj& obj)
{
    return *obj.GetAbstractState(NStateGetMethod::PUSH).FindComponent<T>();
}

// A clock that moves only when told.
class StepClock : public ISteadyClock
{
public:
    int64_t NowNs() const override { return now.load(); }
    std::atomic<int64_t> now{1'000'000'000'000};
};

// A core with one game state, the time manager on a step clock with a fixed update delta,
// and the expression manager that evaluates frame durations.
class BehaviourEngine
{
public:
    explicit BehaviourEngine(double deltaMs)
    {
        CoreMgr::CreateInstance(nullptr);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        CVarParserMgr::CreateInstance();
        CTimeMgr::CreateInstance(_clock);
        _clock.now += static_cast<int64_t>(deltaMs * 1'000'000.0);
        CTimeMgr::GetInstance().AddUpdateFrame();
    }
    ~BehaviourEngine()
    {
        CTimeMgr::DestroyInstance();
        CVarParserMgr::DestroyInstance();
        CoreMgr::GetInstance().GetVNStates().clear();
        CoreMgr::DestroyInstance();
    }

private:
    StepClock _clock;
};

// An object two parents deep, each level moved, turned and scaled.
void BM_CollisionRectTwoParentsDeep(benchmark::State& state)
{
    BehaviourEngine engine(16.0);
    std::vector<std::shared_ptr<BenchObj>> chain;
    for (int i = 0; i < 3; ++i)
    {
        chain.push_back(std::make_shared<BenchObj>(L"n" + std::to_wstring(i)));
        CTransform& transform = Component<CTransform>(*chain.back());
        transform.SetBounds({64.f, 32.f, 0.f});
        transform.SetPosition({10.f * i, 5.f, 0.f});
        transform.SetRotation({0.f, 0.f, 15.f * i});
        transform.SetScalePercent({150.f, 80.f, 100.f});
        if (i > 0)
            Component<CNode>(*chain[i - 1]).AddChild(chain.back());
    }
    CCollider& collider = Add<CCollider>(*chain.back());
    collider._data.size = {40, 20};
    collider._data.rect_offset = {4, -2};
    for (auto _ : state)
        benchmark::DoNotOptimize(collider.getCollisionRectWorld());
}
BENCHMARK(BM_CollisionRectTwoParentsDeep);

// Four frames of "100" ms on a repeating animation.
void SetFrames(CSpriteAnimationCtrl& ctrl)
{
    auto texture = std::make_shared<Texture>(CoreMath::Vector2<int>{64, 64}, NFilepath(L"/images/f.png"));
    for (int i = 0; i < 4; ++i)
    {
        AnimFrame frame;
        frame.filepath = NFilepath(L"/images/f.png");
        frame.texture_cached = texture;
        frame.duration = L"100";
        ctrl._data.anim_vec.push_back(frame);
    }
    ctrl._data.anim_type = AnimLoopType::REPEAT;
    ctrl.UpdateAnimationToIdx(0);
}

// Delta 0: the frame never ends.
void BM_SpriteAnimationUpdateNoFrameChange(benchmark::State& state)
{
    BehaviourEngine engine(0.0);
    auto obj = std::make_shared<BenchObj>(L"pic");
    CSpriteAnimationCtrl& ctrl = Add<CSpriteAnimationCtrl>(*obj);
    SetFrames(ctrl);
    for (auto _ : state)
        ctrl.Update();
    if (ctrl._data.frame_idx != 0)
        state.SkipWithError("the frame changed");
}
BENCHMARK(BM_SpriteAnimationUpdateNoFrameChange);

// Delta 100: every update starts the next frame and evaluates its duration.
void BM_SpriteAnimationUpdateFrameChange(benchmark::State& state)
{
    BehaviourEngine engine(100.0);
    auto obj = std::make_shared<BenchObj>(L"pic");
    CSpriteAnimationCtrl& ctrl = Add<CSpriteAnimationCtrl>(*obj);
    SetFrames(ctrl);
    const int before = ctrl._data.frame_idx;
    ctrl.Update();
    if (ctrl._data.frame_idx == before || ctrl._data.frame_duration_ms != 100)
    {
        state.SkipWithError("the frame did not change");
        return;
    }
    for (auto _ : state)
        ctrl.Update();
}
BENCHMARK(BM_SpriteAnimationUpdateFrameChange);

// Hover mode with the pointer off the object and the button up: the clickable rests in
// idle, so each step only checks that it may take input and finds nothing to change.
void BM_ClickableHoverNoChange(benchmark::State& state)
{
    BehaviourEngine engine(16.0);
    CInputMgr::CreateInstance();
    CPickingMgr::CreateInstance();
    {
        auto parent = std::make_shared<BenchObj>(L"panel");
        Add<CColour>(*parent);
        auto button = std::make_shared<BenchObj>(L"button");
        Component<CNode>(*parent).AddChild(button);
        Add<CColour>(*button);
        CClickable& clickable = Add<CClickable>(*button);
        clickable._screenspace_name = std::wstring(SysVars::kMainScreenSpace);
        clickable.SetHitTest([](CoreMath::Vector2<float>) { return false; });
        for (auto _ : state)
            benchmark::DoNotOptimize(clickable.UpdateInput());
        if (clickable.GetState() != CClickable::State::idle || !CPickingMgr::GetInstance().GetCandidates().empty())
            state.SkipWithError("the clickable changed");
    }
    CPickingMgr::DestroyInstance();
    CInputMgr::DestroyInstance();
}
BENCHMARK(BM_ClickableHoverNoChange);

} // namespace
