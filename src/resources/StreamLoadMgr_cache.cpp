// The stream cache: loaded files by path text, kept by their lifetime until nothing but
// the cache holds them.

#include "resources/StreamLoadMgr.h"

#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/NStream.h"

namespace krw {

namespace {
constexpr int32_t kTestRunMode = 3;
}

bool CStreamLoadMgr::ShouldBypassStreamCache(std::wstring_view pathText) const
{
    const bool testData =
        CoreHelper::CoreVars().runMode == kTestRunMode && pathText.find(kTestDataFolder) != std::wstring_view::npos;
    if (!testData && GetResourceRootFolder(pathText).empty())
        return true;
    // The editor's use of the cache (re-reading files only the cache holds) is not part of
    // this program: in gameplay every resource-folder path is served from the cache.
    return false;
}

std::shared_ptr<NStream> CStreamLoadMgr::get_cached_stream(const NFilepath& path)
{
    std::lock_guard lock(_cache_mutex);
    auto found = _stream_cache.find(path.filepath_from_krw_top());
    return found != _stream_cache.end() ? found->second.stream : nullptr;
}

std::shared_ptr<NStream> CStreamLoadMgr::cache_stream_immediate(StreamLifetime lifetime, std::shared_ptr<NStream> stream,
                                                                const NFilepath& path, bool overwrite)
{
    std::lock_guard lock(_cache_mutex);
    const std::wstring& key = path.filepath_from_krw_top();
    if (overwrite)
    {
        _stream_cache[key] = CacheEntry{stream, lifetime};
        return stream;
    }
    auto found = _stream_cache.find(key);
    // An entry that holds no stream serves nobody; a real one replaces it.
    if (found != _stream_cache.end() && (found->second.stream || !stream))
        return found->second.stream;
    if (found != _stream_cache.end())
    {
        found->second = CacheEntry{stream, lifetime};
        return stream;
    }
    auto res = _stream_cache.emplace(key, CacheEntry{stream, lifetime});
    if (!KRW_CHECK(res.second))
        return res.first->second.stream;
    return stream;
}

std::shared_ptr<NStream> CStreamLoadMgr::get_stream(const NFilepath& path, StreamLifetime lifetime, GetPath location)
{
    if (path.filepath_from_krw_top().empty())
        return nullptr;
    const bool bypass = ShouldBypassStreamCache(path.filepath_from_krw_top());
    if (!bypass)
        if (std::shared_ptr<NStream> cached = get_cached_stream(path))
            return cached;
    std::shared_ptr<NStream> stream = load_stream(path, location);
    if (!stream)
        return nullptr;
    if (lifetime == LIFETIME_NO_CACHE)
        return stream;
    // A path that bypasses the cache replaces its entry with what was just read; any other
    // path keeps an entry cached meanwhile.
    return cache_stream_immediate(lifetime, std::move(stream), path, bypass);
}

std::shared_ptr<NStream> CStreamLoadMgr::get_stream_overwriteIfExists(const NFilepath& path, StreamLifetime lifetime,
                                                                      GetPath location, bool logError)
{
    if (path.filepath_from_krw_top().empty())
        return nullptr;
    if (std::shared_ptr<NStream> stream = load_stream(path, location))
        return cache_stream_immediate(lifetime, std::move(stream), path, true);
    if (logError)
        Logf(LogType::Error, L"[CStreamLoadMgr::get_stream_overwriteIfExists] FAILED. filepath:{}",
             path.filepath_from_krw_top());
    return nullptr;
}

void CStreamLoadMgr::ReleaseUnusedStreams(bool fullRelease)
{
    std::lock_guard cacheLock(_cache_mutex);
    std::lock_guard fetchLock(_fetch_mutex);
    _failed_paths.clear();
    std::erase_if(_stream_cache, [fullRelease](const auto& item) {
        const CacheEntry& entry = item.second;
        const bool heldElsewhere = entry.stream && entry.stream.use_count() > 1;
        const bool keptPersistent = entry.lifetime == LIFETIME_PERSISTENT && !fullRelease;
        return !heldElsewhere && !keptPersistent;
    });
}

uint64_t CStreamLoadMgr::GetCachedStreamBytes()
{
    std::lock_guard lock(_cache_mutex);
    uint64_t bytes = 0;
    for (const auto& [path, entry] : _stream_cache)
        if (entry.stream)
            bytes += entry.stream->data().size();
    return bytes;
}

void CStreamLoadMgr::DumpStreamContent()
{
    std::lock_guard lock(_cache_mutex);
    if (_stream_cache.empty())
    {
        Log(LogType::Info, L"[NStream::content] empty");
        return;
    }
    for (const auto& [path, entry] : _stream_cache)
        Logf(LogType::Info, L"[NStream::content] name:'{}' use_count:{}", path, entry.stream.use_count());
}

} // namespace krw
