// Frame-timing and deferred-queue costs that the frame loop pays every tick.

#include "core/CoreHelper.h"
#include "core/EventFunctionQueues.h"
#include "core/TimeMgr.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

using krw::EventFunction;
using krw::EventFunctionQueues;
using krw::EventPushMode;

const std::vector<std::wstring>& KeyNames()
{
    static const std::vector<std::wstring> names = {
        L"mouse.left", L"mouse.right", L"space", L"enter", L"escape",
        L"wheel.down", L"wheel.up",    L"ctrl",  L"a",     L"backspace",
    };
    return names;
}

// A tick's worth of mixed main-queue work: generic work, live-button state handlers,
// collision commands and key triggers, all distinct so nothing merges.
void FillMainQueue(EventFunctionQueues& queues, int count, long& counter)
{
    for (int i = 0; i < count; ++i)
    {
        auto work = [&counter] { ++counter; };
        const std::wstring name = L"obj" + std::to_wstring(i);
        switch (i % 4)
        {
        case 0: queues.PushEventFunction(EventFunction::Generic(name, work), EventPushMode::Merge); break;
        case 1: queues.PushEventFunction(EventFunction::ObjectStateOfLiveObject(name, work), EventPushMode::Merge); break;
        case 2: queues.PushEventFunction(EventFunction::Collision(name, work), EventPushMode::Append); break;
        case 3: queues.PushEventFunction(EventFunction::KeyTrigger(name, work), EventPushMode::Append); break;
        }
    }
}

struct QueueWorld
{
    QueueWorld()
    {
        if (!krw::CTimeMgr::Exists())
            krw::CTimeMgr::CreateInstance();
        krw::CoreHelper::CoreVars().gameplaymode = true;
        for (int i = 0; i < 1000; ++i)
            objects.insert(L"obj" + std::to_wstring(i));
        queues.SetHooks({[] { return 0; }, [this](const std::wstring& name) { return objects.count(name) > 0; }});
    }

    std::unordered_set<std::wstring> objects;
    EventFunctionQueues queues;
};

// One pass over 1,000 queued main-queue entries (no render frame or fixed step falls due).
void BM_ProcessEventFunctionQueues_1000(benchmark::State& state)
{
    QueueWorld world;
    long counter = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        FillMainQueue(world.queues, 1000, counter);
        krw::CTimeMgr::GetInstance().ResetTimePoints();
        state.ResumeTiming();

        world.queues.ProcessEventFunctionQueues();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ProcessEventFunctionQueues_1000)->Unit(benchmark::kMicrosecond);

// 1,000 key-trigger pushes over 10 keys onto the immediate queue: all but the first ten
// merge into a queued entry.
void BM_KeyTriggerPushes_1000_Over10Keys(benchmark::State& state)
{
    QueueWorld world;
    long counter = 0;
    const auto& keys = KeyNames();
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
            world.queues.PushEventFunction_Immediate(
                EventFunction::KeyTrigger(keys[size_t(i) % keys.size()], [&counter] { ++counter; }),
                EventPushMode::Merge);

        state.PauseTiming();
        if (world.queues.QueueSize(krw::EventQueueId::Immediate) != keys.size())
            state.SkipWithError("key triggers did not merge");
        world.queues.ClearEventFunctionsExcept({});
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_KeyTriggerPushes_1000_Over10Keys)->Unit(benchmark::kMicrosecond);

// The pacing questions the frame loop asks on every pass of the window loop.
void BM_TimeMgrIsTimeToUpdate(benchmark::State& state)
{
    krw::CTimeMgr time;
    for (auto _ : state)
        benchmark::DoNotOptimize(time.IsTimeToUpdate());
}
BENCHMARK(BM_TimeMgrIsTimeToUpdate);

} // namespace
