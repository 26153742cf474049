// Components: world matrices and world colours down a chain of objects, and the per-frame
// update and the copy of an object's state record with six components.

#include "components/ColourComponent.h"
#include "components/Location.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/Transform.h"
#include "objects/NState_Abstract.h"
#include "objects/StateObj.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace krw;

// A record as most drawn objects have it: node and location, then transform, colour,
// renderable and shader control.
struct BenchState : NState_Abstract
{
    BenchState()
    {
        EmplaceComponent(std::make_unique<CTransform>());
        EmplaceComponent(std::make_unique<CColour>());
        EmplaceComponent(std::make_unique<CRenderable>());
        EmplaceComponent(std::make_unique<CShaderCtrl>());
    }
};

class BenchObj : public StateObj<BenchState>
{
public:
    explicit BenchObj(const std::wstring& name) : StateObj(NType::cg, name) {}
};

template <class T>
T& Component(NObj& obj)
{
    return *obj.GetAbstractState(NStateGetMethod::PUSH).FindComponent<T>();
}

// Each object moved, turned and scaled a little, with bounds and a centred pivot, so no
// matrix of the chain is trivial.
std::vector<std::shared_ptr<BenchObj>> MakeChain(int depth)
{
    std::vector<std::shared_ptr<BenchObj>> chain;
    for (int i = 0; i < depth; ++i)
    {
        chain.push_back(std::make_shared<BenchObj>(L"n" + std::to_wstring(i)));
        CTransform& transform = Component<CTransform>(*chain.back());
        transform.SetBounds({100.f, 50.f, 0.f});
        transform.SetOrigin(0.5f, 0.5f);
        transform.SetPosition({10.f * i, 5.f, 0.f});
        transform.SetRotation({0.f, 0.f, 7.f * i});
        transform.SetScalePercent({101.f, 99.f, 100.f});
        transform.SetParentChildRelationship(i % 3);
        Component<CColour>(*chain.back()).SetColour({255.f, 255.f, 255.f, 250.f});
        if (i > 0)
            Component<CNode>(*chain[i - 1]).AddChild(chain.back());
    }
    return chain;
}

// The deepest object's world matrix with every cache of the chain cleared by the first
// phase: it climbs all eight levels.
void BM_TransformWorldDepth8(benchmark::State& state)
{
    auto chain = MakeChain(8);
    std::vector<CTransform*> transforms;
    for (const auto& obj : chain)
        transforms.push_back(&Component<CTransform>(*obj));
    for (auto _ : state)
    {
        for (CTransform* transform : transforms)
            transform->Update_First();
        benchmark::DoNotOptimize(transforms.back()->GetTransformWorld());
    }
}
BENCHMARK(BM_TransformWorldDepth8);

void BM_ColourWorldDepth8(benchmark::State& state)
{
    auto chain = MakeChain(8);
    const CColour& colour = Component<CColour>(*chain.back());
    for (auto _ : state)
        benchmark::DoNotOptimize(colour.GetColourWorld());
}
BENCHMARK(BM_ColourWorldDepth8);

// The container's per-frame update of the six components (with their input step).
void BM_ContainerUpdateSixComponents(benchmark::State& state)
{
    auto chain = MakeChain(2);
    NState_Abstract& record = chain.back()->GetAbstractState(NStateGetMethod::PUSH);
    for (auto _ : state)
        record.Update();
    state.counters["components"] = static_cast<double>(record.GetComponentCount());
}
BENCHMARK(BM_ContainerUpdateSixComponents);

// The copy a line-tracked state history makes: every component cloned.
void BM_RecordCopySixComponents(benchmark::State& state)
{
    auto chain = MakeChain(2);
    const BenchState& record = chain.back()->GetState();
    for (auto _ : state)
    {
        BenchState copy(record);
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_RecordCopySixComponents);

} // namespace
