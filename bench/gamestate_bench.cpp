// The game state's per-update upkeep of the system variables, and the global save written
// whole (GLOBAL variables, the read-line tracker, the SYSTEM variables into settings.xml).
// The update counts the heap allocations made inside the measured calls.

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "input/InputMgr.h"
#include "resources/StreamLoadMgr.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <fmt/xchar.h>
#include <pugixml.hpp>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_countAllocations{false};
std::atomic<size_t> g_allocations{0};

} // namespace

// The counting replacements of the global allocation functions; kept out of line so that
// their malloc and free never meet a caller's new- and delete-expressions.
[[gnu::noinline]] void* operator new(size_t size)
{
    if (g_countAllocations.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace krw;

// 3 screen spaces, 30 key triggers, 5 touch filters (2 of closed screen spaces, dropped by
// the first update), 10 button groups with buttons and 500 variables.
void FillRecord(SysVars& vars)
{
    const std::wstring spaces[] = {std::wstring(SysVars::kMainScreenSpace), L"menu", L"dialog"};
    std::list<SysVars::ScreenSpaceInfo>& stack = vars.screenSpaceStack.pushCurVal();
    stack.push_back({spaces[1], 1, true, L""});
    stack.push_back({spaces[2], 2, true, L""});
    SysVars::KeyTriggerMap& triggers = vars.keyTriggers.pushCurVal();
    for (int i = 0; i < 30; ++i)
        triggers[spaces[i % 3]][fmt::format(L"key{}", i)][TriggerKeyState{0}] = {L"jump x", L""};
    vars.input_locked_screenspaces.pushCurVal() = {spaces[1]};
    SysVars::TouchFilterRangeStates& filters = vars.touchFilterRange.pushCurVal();
    for (const std::wstring& space : spaces)
        filters[space] = 1;
    filters[L"closed1"] = 0;
    filters[L"closed2"] = 0;
    SysVars::ButtonWaitGroupStates& groups = vars.btn_wait_group_prefixes.pushCurVal();
    for (int i = 0; i < 10; ++i)
        groups[fmt::format(L"group{}", i)] = {fmt::format(L"btn{}_", i), false, {fmt::format(L"btn{}_1", i)}};
    SysVars::UserVars& table = vars.variables.pushCurVal();
    for (int i = 0; i < 500; ++i)
        table.emplace(fmt::format(L"var{}", i), VNVar(i, VNVarRange::DATA));
}

void BM_SysVarsUpdate(benchmark::State& state)
{
    SysVars vars;
    FillRecord(vars);
    vars.Update();
    g_allocations = 0;
    for (auto _ : state)
    {
        g_countAllocations = true;
        vars.Update();
        g_countAllocations = false;
    }
    state.counters["heap_allocs"] =
        benchmark::Counter(static_cast<double>(g_allocations.load()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SysVarsUpdate);

// SaveGlobal(true) with 1,000 GLOBAL variables and a read tracker of 1,000 ranges; each
// call writes settings.xml and the global save.
void BM_SaveGlobal(benchmark::State& state)
{
    krwbench::BenchGame game("gamestate");
    CStreamLoadMgr::CreateInstance();
    game.InitStreamLoader();
    CoreHelper::CoreVars().runMode = 1;
    krwbench::BenchApp app(1, {0, 0});
    CoreMgr::CreateInstance(&app);
    CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
    CGameStateMgr& states = CGameStateMgr::CreateInstance();

    SysVars::UserVars& table = CoreHelper::SysVars().variables.getCurVal();
    for (int i = 0; i < 1000; ++i)
        table.emplace(fmt::format(L"global{}", i), VNVar(fmt::format(L"value {}", i), VNVarRange::GLOBAL));
    pugi::xml_node script =
        states.GetGlobalDoc().append_child("ReadTracker").append_child("Script");
    script.append_attribute("name").set_value("/scripts/main.txt");
    for (int i = 0; i < 1000; ++i)
    {
        pugi::xml_node range = script.append_child("start-end");
        range.append_attribute("start").set_value(i * 10 + 1);
        range.append_attribute("end").set_value(i * 10 + 6);
    }

    bool written = true;
    for (auto _ : state)
        written = states.SaveGlobal(true) && written;
    if (!written)
        state.SkipWithError("SaveGlobal failed");

    CGameStateMgr::DestroyInstance();
    CoreMgr::DestroyInstance();
    CStreamLoadMgr::DestroyInstance();
    CoreHelper::CoreVars(true);
}
BENCHMARK(BM_SaveGlobal)->Unit(benchmark::kMillisecond);

} // namespace
