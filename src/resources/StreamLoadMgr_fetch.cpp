// The background fetch: files that script commands need are read on the loader's worker
// while the command's parser waits, so the core thread never waits on the disk.

#include "resources/StreamLoadMgr.h"

#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "resources/NStream.h"

namespace krw {

namespace {

// Clears a path's in-flight mark when the job ends, however it ends: a callback that
// throws must not leave the waiting parser stuck.
class InFlightMark
{
public:
    InFlightMark(std::mutex& mutex, std::unordered_set<std::wstring>& inFlight, std::wstring path)
        : _mutex(mutex)
        , _inFlight(inFlight)
        , _path(std::move(path))
    {
    }
    ~InFlightMark()
    {
        std::lock_guard lock(_mutex);
        _inFlight.erase(_path);
    }
    InFlightMark(const InFlightMark&) = delete;
    InFlightMark& operator=(const InFlightMark&) = delete;

private:
    std::mutex& _mutex;
    std::unordered_set<std::wstring>& _inFlight;
    std::wstring _path;
};

std::wstring_view WithoutLeadingSlash(std::wstring_view text)
{
    if (!text.empty() && text.front() == L'/')
        text.remove_prefix(1);
    return text;
}

} // namespace

TriggerResult CStreamLoadMgr::TriggerFetchResource_IfNeeded(const NFilepath& path, std::function<void()> callback,
                                                            StreamLifetime lifetime, GetPath location)
{
    if (!CoreHelper::SysVars_Exists())
        return TRIGGER_FAILED;
    const std::wstring& pathText = path.filepath_from_krw_top();
    if (pathText.empty())
        return TRIGGER_READY;
    if (ShouldBypassStreamCache(WithoutLeadingSlash(pathText)))
        return TRIGGER_SKIPPED;

    // The engine runs in gameplay mode only, so every trigger takes the background road;
    // reading synchronously outside gameplay serves the editor alone.
    {
        std::lock_guard lock(_fetch_mutex);
        if (_failed_paths.contains(pathText))
        {
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"failed to load: '{}'", pathText)));
            return TRIGGER_FAILED;
        }
        if (_in_flight_paths.contains(pathText))
            return TRIGGER_STARTED;
    }

    if (get_cached_stream(path))
    {
        if (!callback)
            return TRIGGER_READY;
        // Behind the jobs queued before it, so the callback sees what they produced.
        return _concurrent_queue.PushJob(std::move(callback)) ? TRIGGER_READY : TRIGGER_SKIPPED;
    }

    if (!_concurrent_queue.Is_Processing())
    {
        KRW_FAILED_CHECK("_concurrent_queue.Is_Processing()", "");
        return TRIGGER_SKIPPED;
    }

    {
        std::lock_guard lock(_fetch_mutex);
        _in_flight_paths.insert(pathText);
    }
    auto job = [this, lifetime, location, path, callback = std::move(callback)]() {
        InFlightMark mark(_fetch_mutex, _in_flight_paths, path.filepath_from_krw_top());
        if (get_cached_stream(path))
        {
            if (callback)
                callback();
            return;
        }
        std::shared_ptr<NStream> stream = load_stream(path, location);
        if (!stream)
        {
            {
                std::lock_guard lock(_fetch_mutex);
                _failed_paths.insert(path.filepath_from_krw_top());
            }
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"\n[TriggerFetchResource_IfNeeded] FAILED. filepath:'{}' \n\n",
                                              path.filepath_from_krw_top())));
            return;
        }
        Logf(LogType::Info, L"[TriggerFetchResource_IfNeeded] success. filepath: '{}'", path.filepath_from_krw_top());
        cache_stream_immediate(lifetime, std::move(stream), path, false);
        if (callback)
            callback();
    };
    if (_concurrent_queue.PushJob(std::move(job)))
        return TRIGGER_STARTED;
    // The queue stopped between the check and the push. The job will never run, so its
    // mark must not stay: a parser waiting for it would wait for ever.
    {
        std::lock_guard lock(_fetch_mutex);
        _in_flight_paths.erase(pathText);
    }
    return TRIGGER_SKIPPED;
}

bool CStreamLoadMgr::IsFetchIdle()
{
    std::lock_guard lock(_fetch_mutex);
    return _in_flight_paths.empty();
}

bool CStreamLoadMgr::HasFetchInFlight()
{
    std::lock_guard lock(_fetch_mutex);
    return !_in_flight_paths.empty();
}

void CStreamLoadMgr::ClearFetchBookkeeping()
{
    if (CoreHelper::CoreVars().gameplaymode)
        return;
    std::lock_guard lock(_fetch_mutex);
    _in_flight_paths.clear();
    _failed_paths.clear();
}

void CStreamLoadMgr::StopFetchWorker()
{
    _concurrent_queue.Finish_Immediate();
    // The dropped jobs never clear their marks themselves.
    std::lock_guard lock(_fetch_mutex);
    _in_flight_paths.clear();
}

std::optional<CommandResult> TriggerResultToCommandResult(TriggerResult result)
{
    switch (result)
    {
    case TRIGGER_STARTED:
        return CMD_WAIT_FETCH;
    case TRIGGER_FAILED:
        return CMD_ERROR;
    case TRIGGER_READY:
    case TRIGGER_SKIPPED:
        break;
    }
    return std::nullopt;
}

std::optional<CommandResult> CommandTriggerFetchStream_IfNeeded(const NFilepath& path, StreamLifetime lifetime,
                                                                CStreamLoadMgr::GetPath location)
{
    return TriggerResultToCommandResult(
        CStreamLoadMgr::GetInstance().TriggerFetchResource_IfNeeded(path, {}, lifetime, location));
}

std::optional<CommandResult> CommandTriggerFetchStreams_IfNeeded(const std::vector<NFilepath>& paths,
                                                                 StreamLifetime lifetime,
                                                                 CStreamLoadMgr::GetPath location)
{
    CStreamLoadMgr& loader = CStreamLoadMgr::GetInstance();
    bool started = false;
    for (const NFilepath& path : paths)
    {
        switch (loader.TriggerFetchResource_IfNeeded(path, {}, lifetime, location))
        {
        case TRIGGER_STARTED:
            started = true;
            break;
        case TRIGGER_READY:
            break;
        case TRIGGER_SKIPPED:
            return std::nullopt;
        case TRIGGER_FAILED:
            return CMD_ERROR;
        }
    }
    if (started)
        return CMD_WAIT_FETCH;
    return std::nullopt;
}

} // namespace krw
