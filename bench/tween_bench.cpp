// Tweens: the easing curves, one step of a move, a frame of 10,000 objects fading through
// their tween controls, the object selection of a tween command by pattern, and a pass of
// the tween manager over 1,000 variable tweens.

#include "components/ColourComponent.h"
#include "components/Location.h"
#include "components/Node.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "expr/VNVar.h"
#include "gamestate/Entities.h"
#include "gamestate/LineTrackVar.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "objects/NRoot.h"
#include "objects/StateObj.h"
#include "tweens/Easing.h"
#include "tweens/TweenHelper.h"
#include "tweens/TweenMgr.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace krw;

// Measures the tween code at five points, from a single easing call up to a manager pass over
// 1,000 tweens. Apart from the easing run, each benchmark first builds an engine on its stack,
// which starts the core, the time manager and the tween manager, then sets up its objects or
// variables and loops over one operation. The engine is declared before the objects, so locally
// held objects are released while the managers still exist. Tweens come from one helper that makes
// them too long to finish during a run.
struct TweenedState : NState_Abstract
{
    TweenedState()
    {
        EmplaceComponent(std::make_unique<CTransform>());
        EmplaceComponent(std::make_unique<CColour>());
        EmplaceComponent(std::make_unique<CTweenCtrl>());
    }
};

class NTweened : public StateObj<TweenedState>
{
public:
    explicit NTweened(const std::wstring& name) : StateObj(NType::cg, name) {}
};

// Asks for the state with PUSH and dereferences the lookup result unchecked, so the object must
// own a T.
template <class T>
T& Component(NObj& obj)
{
    return *obj.GetAbstractState(NStateGetMethod::PUSH).FindComponent<T>();
}

class ManualClock : public ISteadyClock
{
public:
    int64_t NowNs() const override { return now.load(); }
    std::atomic<int64_t> now{1'000'000'000'000};
};

// A core with one game state, a time manager on a clock the benchmark moves, and the
// tween manager.
class TweenEngine
{
public:
    TweenEngine()
    {
        CoreMgr::CreateInstance(nullptr);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        CTimeMgr::CreateInstance(clock);
        CTweenMgr::CreateInstance();
    }
    // Tears down in the reverse order of the constructor, emptying the state list while the core
    // still exists. The clock is a member, so it outlives the time manager that was given it.
    ~TweenEngine()
    {
        CTweenMgr::DestroyInstance();
        CTimeMgr::DestroyInstance();
        CoreMgr::GetInstance().GetVNStates().clear();
        CoreMgr::DestroyInstance();
    }
    NRoot& Root() { return *CoreHelper::Entities().pRoot; }
    // The next update lasts ms.
    void NextFrame(double ms)
    {
        // The clock counts nanoseconds, so 16 ms adds 16,000,000. It moves before AddUpdateFrame
        // so that the new frame can see the step.
        clock.now += static_cast<int64_t>(ms * 1'000'000.0);
        CTimeMgr::GetInstance().AddUpdateFrame();
    }

    ManualClock clock;
};

TweenInfo LongTween(TweenType type, std::vector<float> from, std::vector<float> to)
{
    TweenInfo::Duration duration;
    // Even counted in milliseconds, 16 ms frames would need 62.5 billion steps to use this up, so
    // the loops keep measuring a running tween.
    duration.time = 1e12;
    return TweenInfo(TweenInfo::Target{}, type, TweenMethod::Linear, duration, std::move(from), std::move(to), false);
}

void BM_ApplyEasing(benchmark::State& state)
{
    const auto method = static_cast<uint8_t>(state.range(0));
    double p = 0.0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ApplyEasing(method, p));
        // The step is 1/1024, which a double holds exactly, so p reaches 1.0 after 1,024 steps
        // without drift and wraps. The curves see values from 0 up to, but not including, 1.
        p += 0.0009765625;
        if (p >= 1.0)
            p = 0.0;
    }
}
BENCHMARK(BM_ApplyEasing)->DenseRange(1, 19);

void BM_ExecTweenMoveX(benchmark::State& state)
{
    TweenEngine engine;
    auto obj = std::make_shared<NTweened>(L"mover");
    TweenInfo tween = LongTween(TweenType::move_x, {0}, {1e6f});
    // The tween holds a raw pointer, so obj must stay alive for the whole loop.
    tween.target = obj.get();
    tween.replaced_running_tween = true;
    CTweenMgr& mgr = CTweenMgr::GetInstance();
    for (auto _ : state)
        benchmark::DoNotOptimize(mgr.execTween(tween, 16.0));
}
BENCHMARK(BM_ExecTweenMoveX);

void BM_FadeTenThousandObjects(benchmark::State& state)
{
    TweenEngine engine;
    std::vector<std::shared_ptr<NTweened>> objects;
    std::vector<CTweenCtrl*> controls;
    for (int i = 0; i < 10000; ++i)
    {
        objects.push_back(std::make_shared<NTweened>(L"f" + std::to_wstring(i)));
        TweenInfo fade = LongTween(TweenType::colour, {255, 255, 255, 0}, {255, 255, 255, 255});
        // The pointers stay valid as the vector grows, because it moves shared pointers and not
        // the objects they own.
        controls.push_back(&Component<CTweenCtrl>(*objects.back()));
        controls.back()->PushTween(fade);
    }
    for (auto _ : state)
    {
        // One clock step serves all the controls, and its cost is part of the measured frame.
        engine.NextFrame(16.0);
        for (CTweenCtrl* control : controls)
            control->Update();
    }
    state.counters["objects"] = static_cast<double>(controls.size());
}
BENCHMARK(BM_FadeTenThousandObjects)->Unit(benchmark::kMillisecond);

void BM_SelectByPattern(benchmark::State& state)
{
    TweenEngine engine;
    for (int i = 0; i < 1000; ++i)
        Component<CNode>(engine.Root()).AddChild(std::make_shared<NTweened>(L"o" + std::to_wstring(i)));
    // As a regular expression, o1.* selects o1, o10 to o19 and o100 to o199: 1 + 10 + 100 = 111 of
    // the 1,000 objects.
    const std::vector<std::wstring> tokens{L"move", L"o1.*", L"100"};
    size_t selected = 0;
    for (auto _ : state)
    {
        // A new view for each run keeps anything a selection does to it from reaching the next
        // one.
        CTweenHelper::TokenView view(tokens);
        selected = CTweenHelper::getTweenObjsFromTokens(view, false).objs.size();
        benchmark::DoNotOptimize(selected);
    }
    state.counters["selected"] = static_cast<double>(selected);
}
BENCHMARK(BM_SelectByPattern)->Unit(benchmark::kMicrosecond);

void BM_UpdateVariableTweens(benchmark::State& state)
{
    TweenEngine engine;
    CTweenMgr& mgr = CTweenMgr::GetInstance();
    for (int i = 0; i < 1000; ++i)
    {
        const std::wstring name = L"v" + std::to_wstring(i);
        CoreHelper::SysVars().variables.pushCurVal().insert_or_assign(name, VNVar(0, VNVarRange::TEMP_GLOBAL));
        TweenInfo tween = LongTween(TweenType::var_change, {0}, {1e6f});
        // A variable tween is aimed at a name rather than an object, so the variable is inserted
        // first.
        tween.target = name;
        mgr.pushExternalTween(tween);
    }
    for (auto _ : state)
        mgr.UpdateTweens(false, 16.0);
    // Read after the loop, this shows how many tweens the manager still holds; fewer than 1,000
    // would mean the passes had become cheaper along the way.
    state.counters["tweens"] = static_cast<double>(mgr.GetTweens().size());
}
BENCHMARK(BM_UpdateVariableTweens)->Unit(benchmark::kMicrosecond);

} // namespace
