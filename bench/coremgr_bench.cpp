// Engine core: one CoreMgr::Update with every manager of the core started on a small game
// (a due update each time, a fixed step every tenth).

#include "BenchSupport.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "platform/MyAppAbstract.h"
#include "core/TimeMgr.h"
#include "foundation/Helper.h"
#include "render/ShaderMgr.h"
#include "resources/LogMgr.h"
#include "resources/StreamLoadMgr.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

class BenchClock : public krw::ISteadyClock
{
public:
    int64_t NowNs() const override { return now; }
    int64_t now = 1'000'000'000'000;
};

std::string GlslEs300() { return "OpenGL ES GLSL ES 3.00"; }

void BM_CoreMgrUpdate(benchmark::State& state)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    krwbench::BenchGame game("core");
    krwbench::WriteFile(game.GameDir() / "Data/Scripts/main.txt", "bookmark start\n");

    krw::CShaderMgr::SetVersionQuery(&GlslEs300);
    krw::CStreamLoadMgr::CreateInstance();
    game.InitStreamLoader();
    krwbench::BenchApp app;
    BenchClock clock;
    krw::CoreHelper::CoreVars().runMode = 1;
    krw::CLogMgr::CreateInstance(krw::CStreamLoadMgr::GetInstance());
    krw::CoreMgr::CreateInstance(&app, &clock);
    krw::CoreMgr& core = krw::CoreMgr::GetInstance();
    if (!core.Init())
    {
        state.SkipWithError("CoreMgr::Init failed");
        return;
    }
    for (auto _ : state)
    {
        clock.now += 2'000'000; // every update is due
        core.Update();
    }
    core.CloseEngine();
    krw::CoreMgr::DestroyInstance();
    krw::CStreamLoadMgr::DestroyInstance();
}
BENCHMARK(BM_CoreMgrUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
