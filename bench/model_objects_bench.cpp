// Model objects in a lit scene, at an application resolution of 1280 x 720 in a 1280 x 720
// offscreen window (SDL's offscreen driver, Mesa's software rasteriser):
//   BM_FiftyLitModels  one drawn frame (CRenderMgr::Render with glFinish) of 50 model objects
//                      of one textured .glb of 1,000 triangles, spread over the screen and
//                      lit by 12 light objects.

#include "ModelBenchScene.h"
#include "ModelFixtures.h"
#include "core/CoreHelper.h"
#include "gamestate/SysVars.h"
#include "sprites/model/NLight.h"
#include "sprites/model/NModel.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

namespace {

using namespace krw;

void BM_FiftyLitModels(benchmark::State& state)
{
    krwbench::ModelBenchScene scene("model-objects", [](const std::filesystem::path& data) {
        krwbench::WriteFile(data / "Models/ship.glb", krwfixtures::LargeTexturedModel(1000, 1, 64));
    });
    if (!scene.Usable())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    CoreHelper::SysVars().light_mode.setCurVal(1);
    for (int i = 0; i < 50; ++i)
    {
        std::shared_ptr<NModel> model = NModel::Create(L"ship" + std::to_wstring(i), L"ship.glb");
        if (!model)
        {
            state.SkipWithError("the model did not load");
            return;
        }
        // Ten columns of five rows, each model about 100 pixels across.
        krwbench::ModelBenchScene::Place(*model, float(64 + (i % 10) * 128), float(72 + (i / 10) * 144), 50, 1);
        CObjMgr::GetInstance().AddToEntities(model);
    }
    for (int i = 0; i < NLight::g_max_lights; ++i)
    {
        std::shared_ptr<NLight> light = NLight::Create(L"light" + std::to_wstring(i));
        krwbench::ModelBenchScene::Place(*light, float(100 * i), float(60 * i), 1, 1);
        light->GetState().FindComponent<CTransform>()->SetR(20.0f);
        CObjMgr::GetInstance().AddToEntities(light);
    }
    krwbench::ModelBenchScene::Frame();
    for (auto _ : state)
        krwbench::ModelBenchScene::Frame();
    state.counters["render_calls"] = CRenderMgr::GetInstance().GetRenderCallCount();
    state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_FiftyLitModels)->Unit(benchmark::kMillisecond);

} // namespace
