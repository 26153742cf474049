/*
 * Runs an engine harness for resource tests and steers its loader's worker with callback jobs on
 * an already cached path. Each job signals or waits through a promise, which lets the test wait
 * for the worker or hold it.
 */
#include "support/ResourceEngine.h"

#include "core/CoreHelper.h"
#include "resources/StreamLoadMgr.h"

#include <chrono>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

namespace krwtest {

namespace {

// The audio manager opens a device; tests never want a real one. Set before the first
// device is opened in the process, unless the environment already chose a back-end.
std::string_view SilentAudio()
{
    // The last argument, 0, keeps a value already set in the environment.
    setenv("ALSOFT_DRIVERS", "null", 0);
    return {};
}

krw::TriggerResult QueueCallback(std::function<void()> callback)
{
    krw::CStreamLoadMgr& loader = krw::CStreamLoadMgr::GetInstance();
    const krw::NFilepath path(ResourceEngine::kCachedPath);
    loader.get_stream(path, krw::LIFETIME_PERSISTENT, krw::CStreamLoadMgr::PATH_DATA_DIR);
    return loader.TriggerFetchResource_IfNeeded(path, std::move(callback), krw::LIFETIME_PERSISTENT,
                                                krw::CStreamLoadMgr::PATH_DATA_DIR);
}

} // namespace

ResourceEngine::ResourceEngine(std::string_view extraSettings)
    : _harness(fmt::format(R"({}sysMemoryManagementType="2" {})", SilentAudio(), extraSettings))
{
    _started = _harness.Init();
}

ResourceEngine::~ResourceEngine()
{
    // This body runs before _harness is destroyed, so the worker stops ahead of the harness's own
    // teardown.
    if (krw::CStreamLoadMgr::Exists())
        krw::CStreamLoadMgr::GetInstance().StopFetchWorker();
}

krw::CStreamLoadMgr& ResourceEngine::Loader() { return krw::CStreamLoadMgr::GetInstance(); }

bool ResourceEngine::DrainWorker()
{
    // Shared, because the job may still run after a time-out here, and std::function needs a
    // copyable callback.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (QueueCallback([done] { done->set_value(); }) != krw::TRIGGER_READY)
        return false;
    return finished.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
}

std::function<void()> ResourceEngine::BlockWorker()
{
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> running = started->get_future();
    QueueCallback([released, started] {
        started->set_value();
        released.wait_for(std::chrono::minutes(1));
    });
    // Waits for the job to begin, so that the worker is really held on return.
    running.wait_for(std::chrono::minutes(1));
    // Call it once: a second set_value throws.
    return [release] { release->set_value(); };
}

} // namespace krwtest
