// Application shell: a global save whose variables cannot be read, as a start meets it. Each
// variable logs an error, each error queues an error box, and the core's immediate pass then
// shows the boxes one after another (with no display each box returns at once, so what is
// measured is the queueing and the work done around each box).

#include "BenchSupport.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "input/InputMgr.h"
#include "platform/MyApp.h"
#include "resources/LogMgr.h"
#include "resources/StreamLoadMgr.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Every box also goes to stderr: 100,000 of them would bury the figures.
class QuietStderr
{
public:
    QuietStderr() : _saved(::dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ~QuietStderr()
    {
        std::fflush(stderr);
        ::dup2(_saved, STDERR_FILENO);
        ::close(_saved);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int _saved;
};

// Loading the global variables of a save with state.range(0) unreadable ones, then the pass
// that shows their boxes.
void BM_UnreadableGlobalVariables(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    krwbench::BenchGame game("platform");
    krw::CStreamLoadMgr::CreateInstance();
    game.InitStreamLoader();
    {
        // Run mode 2: the application opens nothing and starts nothing; the core is set up
        // here as far as the boxes need it.
        CoreApp::MyApp app({}, 2);
        krw::CoreVars& vars = krw::CoreHelper::CoreVars();
        vars.runMode = 1;
        vars.gameplaymode = true;
        vars.core_thread_id = std::this_thread::get_id();
        krw::CLogMgr::CreateInstance(krw::CStreamLoadMgr::GetInstance());
        krw::CoreMgr::CreateInstance(&app);
        krw::CInputMgr::CreateInstance();
        krw::CGameStateMgr::CreateInstance();
        pugi::xml_node globals = krw::CGameStateMgr::GetInstance().GetGlobalDoc().append_child("GlobalVars");
        for (int64_t i = 0; i < state.range(0); ++i)
            globals.append_child("var").append_attribute("name") = fmt::format("broken{}", i).c_str();

        krw::CoreMgr& core = krw::CoreMgr::GetInstance();
        for (auto _ : state)
        {
            QuietStderr quiet;
            krw::SysVars sysvars;
            sysvars.LoadGlobalVars();
            core.ProcessEventFunctionQueues();
        }
        krw::CGameStateMgr::DestroyInstance();
        krw::CInputMgr::DestroyInstance();
        krw::CoreMgr::DestroyInstance();
        krw::CLogMgr::DestroyInstance();
    }
    krw::CStreamLoadMgr::DestroyInstance();
}
BENCHMARK(BM_UnreadableGlobalVariables)->Arg(30'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
