// The object tree's per-frame phases, its burial pass, name lookups and insertion, on trees
// of 10,000 objects (flat under the root, and nested 100 x 100). Each object is a state
// object whose record holds a node, a location, a transform and a colour. The counters
// give the time per object and the heap allocations made inside the measured calls.

#include "core/CoreMgr.h"
#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Transform.h"
#include "gamestate/Entities.h"
#include "gamestate/VNState.h"
#include "objects/NRoot.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "objects/StateObj.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_countAllocations{false};
std::atomic<size_t> g_allocations{0};

} // namespace

// The counting replacements of the global allocation functions. They stay real calls: once
// inlined into a caller, their malloc and free would stand beside that caller's new- and
// delete-expressions, and the compiler expects a new-expression's memory to reach a
// delete-expression, not free.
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

struct sBench : public NState_Abstract
{
    sBench()
    {
        EmplaceComponent(std::make_unique<CTransform>());
        EmplaceComponent(std::make_unique<CColour>());
    }
    sBench(const sBench&) = default;
};

// An ordinary object: its update runs the record's components.
class NBench : public StateObj<sBench>
{
public:
    using StateObj::StateObj;
    void Update() override { UpdateState(); }
};

// An object whose phases do nothing: what is left is the walk itself.
class NBare : public StateObj<sBench>
{
public:
    using StateObj::StateObj;
    void Update_First() override {}
    void Update() override {}
    void Update_Last() override {}
    void Update_Fixed() override {}
};

// A core with one game state and the object manager, for the length of one benchmark.
class BenchEngine
{
public:
    BenchEngine()
    {
        CoreMgr::CreateInstance(nullptr);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        CObjMgr::CreateInstance();
    }
    ~BenchEngine()
    {
        CObjMgr::DestroyInstance();
        CoreMgr::GetInstance().GetVNStates().clear();
        CoreMgr::DestroyInstance();
    }
    NRoot& Root() { return *CoreMgr::GetInstance().GetVNStates().back()->entities->pRoot; }
};

CNode& NodeOf(NObj& obj) { return *obj.GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>(); }

enum class Shape
{
    flat,
    nested,
};

// 10,000 objects: flat under the root, or 100 parents under the root with 99 children each.
template <class Obj>
size_t BuildTree(NObj& root, Shape shape, size_t count = 10000)
{
    size_t made = 0;
    auto make = [&made] { return std::make_shared<Obj>(NType::cg, L"o" + std::to_wstring(made++)); };
    if (shape == Shape::flat)
    {
        for (size_t i = 0; i < count; ++i)
            NodeOf(root).AddChild(make());
        return made;
    }
    for (size_t p = 0; p < 100; ++p)
    {
        auto parent = make();
        NodeOf(root).AddChild(parent);
        for (size_t c = 0; c < 99; ++c)
            NodeOf(*parent).AddChild(make());
    }
    return made;
}

void SetCounters(benchmark::State& state, size_t objects, size_t allocations)
{
    state.counters["per_object"] =
        benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
    state.counters["heap_allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

template <class Obj, void (CObjMgr::*Phase)()>
void BM_Phase(benchmark::State& state)
{
    BenchEngine engine;
    const size_t objects = BuildTree<Obj>(engine.Root(), static_cast<Shape>(state.range(0)));
    CObjMgr& mgr = CObjMgr::GetInstance();
    (mgr.*Phase)();
    g_allocations = 0;
    for (auto _ : state)
    {
        g_countAllocations = true;
        (mgr.*Phase)();
        g_countAllocations = false;
    }
    SetCounters(state, objects, g_allocations.load());
}

void BM_RemoveDead(benchmark::State& state)
{
    BenchEngine engine;
    const size_t objects = BuildTree<NBench>(engine.Root(), static_cast<Shape>(state.range(0)));
    CObjMgr& mgr = CObjMgr::GetInstance();
    g_allocations = 0;
    for (auto _ : state)
    {
        g_countAllocations = true;
        benchmark::DoNotOptimize(mgr.RemoveDead());
        g_countAllocations = false;
    }
    SetCounters(state, objects, g_allocations.load());
}

// Name lookups in a flat tree of state.range(0) objects: the last-added name, or an absent
// one; through the name index or the plain walk.
template <bool Absent, bool Walk>
void BM_GetObjWithName(benchmark::State& state)
{
    BenchEngine engine;
    const size_t objects = BuildTree<NBench>(engine.Root(), Shape::flat, static_cast<size_t>(state.range(0)));
    const std::wstring name = Absent ? std::wstring(L"nobody") : L"o" + std::to_wstring(objects - 1);
    if ((CObjHelper::getObjWithName(name) == nullptr) != Absent)
    {
        state.SkipWithError("the lookup does not answer as expected");
        return;
    }
    for (auto _ : state)
    {
        if constexpr (Walk)
            benchmark::DoNotOptimize(CObjHelper::getObjWithName_byWalk(name));
        else
            benchmark::DoNotOptimize(CObjHelper::getObjWithName(name));
    }
}

void BM_AddToEntities(benchmark::State& state)
{
    BenchEngine engine;
    constexpr size_t kObjects = 10000;
    CObjMgr& mgr = CObjMgr::GetInstance();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<std::shared_ptr<NObj>> made;
        made.reserve(kObjects);
        for (size_t i = 0; i < kObjects; ++i)
            made.push_back(std::make_shared<NBench>(NType::cg, L"o" + std::to_wstring(i)));
        state.ResumeTiming();
        for (const auto& obj : made)
            if (!mgr.AddToEntities(obj))
                state.SkipWithError("an insertion was refused");
        state.PauseTiming();
        NodeOf(engine.Root()).GetChildren().clear();
        made.clear();
        state.ResumeTiming();
    }
    state.counters["per_object"] = benchmark::Counter(
        static_cast<double>(kObjects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

constexpr int64_t kFlat = static_cast<int64_t>(Shape::flat);
constexpr int64_t kNested = static_cast<int64_t>(Shape::nested);

BENCHMARK(BM_Phase<NBench, &CObjMgr::Update>)->Name("Update")->Arg(kFlat)->Arg(kNested)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Phase<NBench, &CObjMgr::Update_First>)->Name("Update_First")->Arg(kFlat)->Arg(kNested)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Phase<NBench, &CObjMgr::Update_Last>)->Name("Update_Last")->Arg(kFlat)->Arg(kNested)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Phase<NBench, &CObjMgr::Update_Fixed>)->Name("Update_Fixed")->Arg(kFlat)->Arg(kNested)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveDead)->Name("RemoveDead_nothing_dead")->Arg(kFlat)->Arg(kNested)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Phase<NBare, &CObjMgr::Update>)->Name("BareWalk")->Arg(kFlat)->Arg(kNested)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetObjWithName<false, false>)->Name("GetObjWithName_last_indexed")->Arg(1000)->Arg(10000);
BENCHMARK(BM_GetObjWithName<false, true>)->Name("GetObjWithName_last_walk")->Arg(1000)->Arg(10000);
BENCHMARK(BM_GetObjWithName<true, false>)->Name("GetObjWithName_absent_indexed")->Arg(1000)->Arg(10000);
BENCHMARK(BM_GetObjWithName<true, true>)->Name("GetObjWithName_absent_walk")->Arg(1000)->Arg(10000);
BENCHMARK(BM_AddToEntities)->Name("AddToEntities_10000")->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
