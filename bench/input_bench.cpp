// Input on its per-tick paths: one input tick (ageing, the trigger pass over the key table
// with 20 triggers bound and three keys down, the end of the tick writing the pointer's
// four variables) and the mouse cursor's update.

#include "core/CoreMgr.h"
#include "core/EventFunctionQueues.h"
#include "core/TimeMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "input/Cursor.h"
#include "input/InputBackend.h"
#include "input/InputMgr.h"
#include "core/CoreHelper.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace krw;

// A clock that moves only when told.
class StepClock : public ISteadyClock
{
public:
    int64_t NowNs() const override { return now.load(); }
    std::atomic<int64_t> now{1'000'000'000'000};
};

// Devices whose held keys are fixed.
class HeldKeys final : public InputBackend
{
public:
    explicit HeldKeys(std::set<int32_t> keycodes) : _keycodes(std::move(keycodes)) {}
    bool IsKeycodeHeld(int32_t keycode) override { return _keycodes.count(keycode) != 0; }
    uint32_t GetMouseButtonMask() override { return 0; }
    std::string GetKeyName(int32_t) override { return {}; }
    void WarpMouseInWindow(CoreMath::Vector2<int>) override {}

private:
    std::set<int32_t> _keycodes;
};

// A core with one game state (gameplay mode), the time manager on a step clock and the
// input manager.
class InputEngine
{
public:
    InputEngine()
    {
        CoreMgr::CreateInstance(&_app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        CoreHelper::CoreVars().appResolution = {1280, 720};
        CTimeMgr::CreateInstance(_clock);
        CInputMgr::CreateInstance();
    }
    ~InputEngine()
    {
        CInputMgr::DestroyInstance();
        CTimeMgr::DestroyInstance();
        CoreMgr::GetInstance().GetVNStates().clear();
        CoreMgr::DestroyInstance();
    }
    void Advance(double ms)
    {
        _clock.now += static_cast<int64_t>(ms * 1'000'000.0);
        CTimeMgr::GetInstance().AddUpdateFrame();
    }

private:
    krwbench::BenchApp _app;
    StepClock _clock;
};

void BM_InputTick(benchmark::State& state)
{
    InputEngine engine;
    CInputMgr& input = CInputMgr::GetInstance();
    input.SetBackend(std::make_unique<HeldKeys>(std::set<int32_t>{SDLK_a, SDLK_s, SDLK_d}));
    // 20 triggers: the three keys held down, and 17 more that stay idle.
    const std::vector<std::wstring> down = {L"a", L"s", L"d"};
    const std::vector<std::wstring> names = input.KeyNamesInOrder();
    int bound = 0;
    for (const std::wstring& name : down)
        bound += input.AddTrigger(name, TriggerKeyState::down, {L"print x", L"main.txt:1"}) ? 1 : 0;
    for (size_t i = 20; bound < 20 && i < names.size(); ++i)
        bound += input.AddTrigger(names[i], TriggerKeyState::up, {L"print y", L"main.txt:2"}) ? 1 : 0;
    if (bound != 20)
    {
        state.SkipWithError("the triggers were not bound");
        return;
    }
    CoreMgr& core = CoreMgr::GetInstance();
    input.StartFrame();
    for (auto _ : state)
    {
        // The keys' press events of this window.
        for (const std::wstring& name : down)
            input.GetKrwKeyStateInfo(name) = KeyStateInfo{true, TriggerKeyState::down, false};
        input.UpdateHeldKeyStates();
        input.ExecuteTriggers();
        input.StartFrame();
        // The queued trigger events leave the queue (they would run here).
        core.ClearEventFunctionsOfTypes({EventFunctionType::KeyTrigger});
    }
    if (!CoreHelper::SysVars().variables.getCurVal().count(L"vn_mouse_delta_y"))
        state.SkipWithError("the pointer was not published");
}
BENCHMARK(BM_InputTick);

// The cursor over a pointer that stands still, with auto-hide on: the timer runs.
void BM_CursorUpdate(benchmark::State& state)
{
    InputEngine engine;
    engine.Advance(16.0);
    CoreHelper::SysVars().mouseCursorAutoHide_ms.setCurVal(1'000'000'000);
    std::shared_ptr<NCursor> cursor = NCursor::Create();
    CInputMgr::GetInstance().UpdateMouseKrwPosition({300.f, 200.f});
    cursor->Update(); // onto the pointer
    for (auto _ : state)
        cursor->Update();
    if (!cursor->IsShown() || cursor->GetStillMs() <= 0.f)
        state.SkipWithError("the cursor did not count the still time");
}
BENCHMARK(BM_CursorUpdate);

} // namespace
