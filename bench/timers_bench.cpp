// Timers and variable checkers, in the script engine of a game folder with the object
// manager and a time manager on a clock the benchmark moves:
//   - one update of 1,000 counting timers (none expires);
//   - one fixed step of 100 variable checkers, each watching a one-variable expression
//     whose value does not change;
//   - NVarChecker::FormatCommand of a short command with one placeholder.

#include "BenchSupport.h"
#include "core/TimeMgr.h"
#include "expr/VNVar.h"
#include "gamestate/SysVars.h"
#include "core/CoreHelper.h"
#include "objects/ObjMgr.h"
#include "script/ParserMgr.h"
#include "tweens/Timer.h"
#include "tweens/TweenMgr.h"
#include "tweens/VarChecker.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

// Each benchmark builds its own Engine, whose constructor brings up the time, object and tween
// managers and whose destructor takes them down. The timer benchmark moves the clock by hand
// before each update, while the checker benchmark runs fixed steps with the clock and the
// variables left alone. Both test after their loop that the objects behaved as the measurement
// assumes. The formatting benchmark calls one checker directly, without adding it to the object
// manager.
class ManualClock : public krw::ISteadyClock
{
public:
    int64_t NowNs() const override { return now.load(); }
    // Converts to nanoseconds, so 16.0 adds 16,000,000; the cast drops any fraction of a
    // nanosecond.
    void AdvanceMs(double ms) { now += static_cast<int64_t>(ms * 1'000'000.0); }
    std::atomic<int64_t> now{1'000'000'000'000};
};

class Engine : public krwbench::ScriptEngine
{
public:
    Engine() : ScriptEngine("timers", false)
    {
        krw::CTimeMgr::CreateInstance(clock);
        krw::CObjMgr::CreateInstance();
        krw::CTweenMgr::CreateInstance();
        StartMainParser(L"wait\n");
    }
    ~Engine()
    {
        // Objects go first, while the managers still exist; the managers then follow in reverse
        // order of creation. The clock is a member, so it outlives this body and the time manager
        // that was given it.
        krw::CObjMgr::GetInstance().RemoveEntities();
        krw::CObjMgr::GetInstance().RemoveDead();
        krw::CTweenMgr::DestroyInstance();
        krw::CObjMgr::DestroyInstance();
        krw::CTimeMgr::DestroyInstance();
    }

    ManualClock clock;
};

void BM_CountingTimersFrame(benchmark::State& state)
{
    Engine engine;
    if (!engine.Started())
    {
        state.SkipWithError("the command manager did not start");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    std::shared_ptr<krw::NTimer> last;
    for (int i = 0; i < count; ++i)
    {
        // Even read as milliseconds, the limit takes 62,500,000 passes of 16 ms to reach, so no
        // timer runs its command during the measurement.
        last = krw::NTimer::Create(L"timer_" + std::to_wstring(i), true, L"1000000000", L"wait");
        krw::CObjMgr::GetInstance().AddToEntities(last);
    }
    krw::CTimeMgr& time = krw::CTimeMgr::GetInstance();
    for (auto _ : state)
    {
        // The clock moves before the frame is recorded, and the objects update last, so that each
        // update has 16 ms to count.
        engine.clock.AdvanceMs(16.0);
        time.AddUpdateFrame();
        krw::CObjMgr::GetInstance().Update();
    }
    // The last timer stands for all of them; it is null when the count is 0, which also ends in
    // the error.
    if (!last || !(last->GetState().passed_ms > 0.0f))
        state.SkipWithError("the timers did not count");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CountingTimersFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_VarCheckersFixedStep(benchmark::State& state)
{
    Engine engine;
    if (!engine.Started())
    {
        state.SkipWithError("the command manager did not start");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    auto& variables = krw::CoreHelper::SysVars().variables.pushCurVal();
    for (int i = 0; i < count; ++i)
    {
        const std::wstring var = L"v" + std::to_wstring(i);
        // Stored before its checker is created, so the name already has a value: v7 holds 7.0 and
        // check_v7 watches it.
        variables[var] = krw::VNVar(static_cast<double>(i), krw::VNVarRange::DATA);
        krw::CObjMgr::GetInstance().AddToEntities(krw::NVarChecker::Create(L"check_" + var, var, L"wait {}"));
    }
    // Done before the loop so that temporary parsers left by the set-up do not trip the check
    // after it.
    krw::CParserMgr::GetInstance().RemoveTemporaries(1);
    for (auto _ : state)
        krw::CObjMgr::GetInstance().Update_Fixed();
    if (!krw::CParserMgr::GetInstance().GetTemporaries().empty())
        state.SkipWithError("a checker saw a change");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_VarCheckersFixedStep)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_FormatCommand(benchmark::State& state)
{
    Engine engine;
    krw::NVarChecker checker(L"check");
    const std::wstring command = L"textbox_set msg \"the value is {} now\"";
    const std::wstring value = L"3.000000";
    for (auto _ : state)
    {
        // The placeholder takes the value, giving: textbox_set msg "the value is 3.000000 now".
        std::wstring line = checker.FormatCommand(command, value);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_FormatCommand);

} // namespace
