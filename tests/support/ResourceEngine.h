#pragma once
// The engine core started in-process (EngineHarness) for tests of the background fetch and
// the resource managers, with what those tests need around it:
//
//   krwtest::ResourceEngine engine;                  // settings; CoreMgr::Init done
//   engine.Game().Data("Images/bg.png", png);
//   ... trigger on the core thread (this thread) ...
//   engine.DrainWorker();                           // every job queued so far has run
//
// The loader's worker is stopped before the managers go, as the engine's close does.

#include "support/EngineHarness.h"

#include <functional>
#include <future>
#include <string>
#include <string_view>

namespace krw {
class CStreamLoadMgr;
}

namespace krwtest {

class ResourceEngine
{
public:
    // Extra Settings attributes (sysMemoryManagementType defaults to 2 as in the engine).
    explicit ResourceEngine(std::string_view extraSettings = {});
    ~ResourceEngine();
    ResourceEngine(const ResourceEngine&) = delete;
    ResourceEngine& operator=(const ResourceEngine&) = delete;

    bool Started() const { return _started; }
    GameFolder& Game() { return _harness.game; }
    EngineHarness& Harness() { return _harness; }
    krw::CStreamLoadMgr& Loader();

    // Waits until every job queued on the loader's worker so far has run (at most a
    // minute, so a broken loader fails the test instead of hanging it). False on time-out.
    bool DrainWorker();
    // Holds the worker until the returned function is called: jobs queued meanwhile wait.
    std::function<void()> BlockWorker();
    // A path that is always cached (the initial script), for callback jobs.
    static constexpr std::wstring_view kCachedPath = L"/scripts/main.txt";

private:
    EngineHarness _harness;
    bool _started = false;
};

} // namespace krwtest
