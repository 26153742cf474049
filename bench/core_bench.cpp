#include "foundation/ConcurrentJobQueue.h"
#include "foundation/Log.h"
#include "foundation/LogClock.h"
#include "foundation/Singleton.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using CoreUtility::ConcurrentJobQueue;

// Empty jobs through one worker, from the first push to the last job's completion.
void BM_JobQueueThroughputOneWorker(benchmark::State& state)
{
    const int64_t batch = state.range(0);
    ConcurrentJobQueue queue("bench", 1);
    for (auto _ : state)
    {
        std::optional<ConcurrentJobQueue::CompletionHandle> last;
        for (int64_t i = 0; i < batch; ++i)
            last = queue.PushJob([] {});
        last->wait();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_JobQueueThroughputOneWorker)->Arg(10000)->UseRealTime();

// One push while the worker drains the queue (a log call's share of the work).
void BM_JobQueuePush(benchmark::State& state)
{
    ConcurrentJobQueue queue("bench", 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(queue.PushJob([] {}));
    queue.Finish_Wait();
}
BENCHMARK(BM_JobQueuePush)->UseRealTime();

// Pushing a job and waiting for it: the round trip of a log call that waits.
void BM_JobQueuePushAndWait(benchmark::State& state)
{
    ConcurrentJobQueue queue("bench", 1);
    for (auto _ : state)
        queue.PushJob([] {})->wait();
}
BENCHMARK(BM_JobQueuePushAndWait)->UseRealTime();

class BenchMgr : public CoreUtility::Singleton<BenchMgr>
{
public:
    int value = 1;
};
class AbsentMgr : public CoreUtility::Singleton<AbsentMgr>
{
};

void BM_SingletonExists(benchmark::State& state)
{
    BenchMgr::CreateInstance();
    for (auto _ : state)
        benchmark::DoNotOptimize(BenchMgr::Exists());
    BenchMgr::DestroyInstance();
}
BENCHMARK(BM_SingletonExists);

void BM_SingletonExistsAbsent(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AbsentMgr::Exists());
}
BENCHMARK(BM_SingletonExistsAbsent);

void BM_SingletonGetInstance(benchmark::State& state)
{
    BenchMgr::CreateInstance();
    for (auto _ : state)
        benchmark::DoNotOptimize(BenchMgr::GetInstance().value);
    BenchMgr::DestroyInstance();
}
BENCHMARK(BM_SingletonGetInstance);

// A timer whose threshold is not reached: the cost every watched block pays.
void BM_LogClockBelowThreshold(benchmark::State& state)
{
    for (auto _ : state)
    {
        krw::LogClock clock("ParseLine_Actual: label of typical length (parse_type: 1)", 1.0e9f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LogClockBelowThreshold);

// Takes every line and drops it: what a report costs the timer itself, without a log
// manager's queue behind it.
class DroppingLogRoute : public krw::ILogRoute
{
public:
    void LogActual(const std::wstring& text, krw::LogType, bool) override { benchmark::DoNotOptimize(text.data()); }
    void LogFailedCheck(const std::wstring&) override {}
};

// A timer that reports on every run (threshold 0), as the resource pools' timers do.
void BM_LogClockReported(benchmark::State& state)
{
    DroppingLogRoute route;
    krw::ILogRoute* previous = krw::GetLogRoute();
    krw::SetLogRoute(&route);
    for (auto _ : state)
    {
        krw::LogClock clock(std::wstring(L"[GetResource] /fonts/sans.ttf"), 0.0f);
        benchmark::ClobberMemory();
    }
    krw::SetLogRoute(previous);
}
BENCHMARK(BM_LogClockReported);

} // namespace
