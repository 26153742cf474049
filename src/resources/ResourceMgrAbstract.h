#pragma once
// krw::CResourceMgrAbstract<Mgr, Res>: the one resource-manager template. It keeps one
// decoded Res per resource path in a ResourcePool, so every user of a file shares one
// object; it loads missing resources through the stream loader, lets a command start that
// loading on the loader's worker and wait for it, drops what nobody uses any more and
// reports the memory its objects hold (the sum of ResourceBytes over the pool).
//
// Mgr is the derived manager (a singleton): the fetch callback reaches it through
// Singleton<Mgr> later, on the worker, and does nothing once it is gone. Res needs default
// construction and `bool loadFromStream(const std::shared_ptr<NStream>&)`. Every load that
// fails (no file, or a file the Res refuses, whatever the Res logged of its own) is followed
// by the manager's line naming the file.
//
// One plain mutex per manager guards the pool. It is held only for a lookup, an insertion,
// the walk of a release, a sum or a print: never while a file loads or decodes, and never
// while a pooled object is destroyed.

#include "foundation/CommandResult.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "foundation/LogClock.h"
#include "foundation/Singleton.h"
#include "resources/NFilepath.h"
#include "resources/NStream.h"
#include "resources/ResourceCache.h"
#include "resources/StreamLoadMgr.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace krw {

using ExtensionSet = std::unordered_set<std::wstring>;

// Extensions as a manager advertises them: normalised like resource paths (lower case)
// and without the leading "/".
inline ExtensionSet MakeExtensionSet(std::initializer_list<std::wstring_view> names)
{
    ExtensionSet set;
    for (std::wstring_view name : names)
        set.insert(NFilepath(name).GetRelativePath());
    return set;
}

template <typename Res>
class ResourcePool
{
public:
    struct Entry
    {
        std::shared_ptr<Res> resource;
        StreamLifetime lifetime = LIFETIME_DEFAULT;
    };
    using Map = std::unordered_map<std::wstring, Entry>;

    // Guarded by the owning manager's mutex. Never holds LIFETIME_NO_CACHE entries.
    Map entries;

    void printPool(std::mutex& mutex) const
    {
        std::lock_guard lock(mutex);
        if (entries.empty())
        {
            Log(LogType::Info, L"[ResourcePool::printPool] pool empty");
            return;
        }
        for (const auto& [path, entry] : entries)
            Logf(LogType::Info, L"[ResourcePool::printPool] pool contents. name:'{}' use_count:{}", path,
                 entry.resource.use_count());
    }

    // Drops every entry nobody else holds; persistent ones only when all is set.
    void ReleaseUnused(bool all, std::mutex& mutex)
    {
        // The objects die after the lock is gone: a texture's or a sound's destructor
        // must not run under the pool's lock.
        std::vector<std::shared_ptr<Res>> released;
        {
            std::lock_guard lock(mutex);
            for (auto it = entries.begin(); it != entries.end();)
            {
                const Entry& entry = it->second;
                const bool usedElsewhere = entry.resource.use_count() > 1;
                const bool keptPersistent = !all && entry.lifetime == LIFETIME_PERSISTENT;
                if (usedElsewhere || keptPersistent)
                {
                    ++it;
                    continue;
                }
                released.push_back(std::move(it->second.resource));
                it = entries.erase(it);
            }
        }
    }

    void EraseLocked(const std::wstring& path, std::mutex& mutex)
    {
        std::shared_ptr<Res> released;
        std::lock_guard lock(mutex);
        auto found = entries.find(path);
        if (found == entries.end())
            return;
        released = std::move(found->second.resource);
        entries.erase(found);
    }
};

template <typename Mgr, typename Res>
class CResourceMgrAbstract : public CoreUtility::Singleton<Mgr>, public IResourceCache
{
public:
    ~CResourceMgrAbstract() override = default;

    // The pooled object of the path, or one loaded now (pooled unless the lifetime is
    // LIFETIME_NO_CACHE); empty for an empty path or a file that does not load.
    virtual std::shared_ptr<Res> GetResource(const NFilepath& path, StreamLifetime lifetime)
    {
        if (path.IsEmpty())
            return nullptr;
        const std::wstring& pathText = path.filepath_from_krw_top();
        LogClock clock(fmt::format(L"[GetResource] {}", pathText), 0.0f);

        if (!CStreamLoadMgr::Exists())
        {
            LogLoadFailed(pathText);
            return nullptr;
        }
        CStreamLoadMgr& loader = CStreamLoadMgr::GetInstance();
        if (!loader.ShouldBypassStreamCache(pathText))
            if (std::shared_ptr<Res> pooled = FindPooled(pathText))
                return pooled;

        auto resource = std::make_shared<Res>();
        std::shared_ptr<NStream> stream = loader.get_stream(path, lifetime, CStreamLoadMgr::PATH_DATA_DIR);
        if (!stream || !resource->loadFromStream(stream))
        {
            LogLoadFailed(pathText);
            return nullptr;
        }
        stream.reset();
        if (lifetime != LIFETIME_NO_CACHE)
            StorePooled(pathText, resource, lifetime);
        return resource;
    }

    // For command handlers on the core thread: no result when the resource is pooled or
    // nothing has to be waited for, CMD_WAIT_FETCH while the file is fetched in the
    // background (the fetch then decodes it into the pool on the worker), CMD_ERROR on an
    // empty path or a failed fetch.
    std::optional<CommandResult> CommandTriggerFetchResource_IfNeeded(const NFilepath& path, StreamLifetime lifetime)
    {
        if (path.IsEmpty())
            return CMD_ERROR;
        const std::wstring& pathText = path.filepath_from_krw_top();
        CStreamLoadMgr& loader = CStreamLoadMgr::GetInstance();
        if (!loader.ShouldBypassStreamCache(pathText) && IsPooled(pathText))
            return std::nullopt;

        auto callback = [pathText, lifetime]() {
            if (!CoreUtility::Singleton<Mgr>::Exists())
                return;
            CoreUtility::Singleton<Mgr>::GetInstance().GetResource(NFilepath(pathText), lifetime);
        };
        return TriggerResultToCommandResult(
            loader.TriggerFetchResource_IfNeeded(path, std::move(callback), lifetime, CStreamLoadMgr::PATH_DATA_DIR));
    }

    // Drops the pooled objects nobody else holds; persistent ones only when all is set.
    void ReleaseUnused(bool all) override { _pool.ReleaseUnused(all, _poolMutex); }

    // Bytes held by the pooled objects, as ResourceBytes counts them.
    uint64_t GetMemoryUsage() const final
    {
        std::lock_guard lock(_poolMutex);
        uint64_t bytes = 0;
        for (const auto& [path, entry] : _pool.entries)
            if (entry.resource)
                bytes += ResourceBytes(*entry.resource);
        return bytes;
    }

    // The file extensions this manager loads: lower case, without the dot.
    virtual const ExtensionSet& GetSupportedExtensions() const = 0;

    // Logs the pool's entries with their use counts.
    void printPool() const { _pool.printPool(_poolMutex); }
    // Removes one entry (its object lives on with its other holders).
    void EraseLocked(const std::wstring& pathText) { _pool.EraseLocked(pathText, _poolMutex); }
    // Pools an object made in memory under the path text, replacing the entry of that
    // path (objects made by commands rather than read from a file, and tests).
    void AddPooled(const std::wstring& pathText, std::shared_ptr<Res> resource,
                   StreamLifetime lifetime = LIFETIME_DEFAULT)
    {
        StorePooled(pathText, std::move(resource), lifetime);
    }

    bool IsPooled(const std::wstring& pathText) const
    {
        std::lock_guard lock(_poolMutex);
        return _pool.entries.contains(pathText);
    }
    size_t PoolSize() const
    {
        std::lock_guard lock(_poolMutex);
        return _pool.entries.size();
    }

    // The pooled object of the path text, or null; never loads.
    std::shared_ptr<Res> FindPooled(const std::wstring& pathText) const
    {
        std::lock_guard lock(_poolMutex);
        auto found = _pool.entries.find(pathText);
        return found != _pool.entries.end() ? found->second.resource : nullptr;
    }

protected:
    CResourceMgrAbstract() = default;

    // The bytes one pooled object adds to the loaded-data counter; 0 unless the manager
    // counts its kind. Called with the pool's lock held.
    virtual uint64_t ResourceBytes(const Res& resource) const
    {
        (void)resource;
        return 0;
    }

    void StorePooled(const std::wstring& pathText, std::shared_ptr<Res> resource, StreamLifetime lifetime)
    {
        std::shared_ptr<Res> replaced;
        std::lock_guard lock(_poolMutex);
        typename ResourcePool<Res>::Entry& entry = _pool.entries[pathText];
        replaced = std::move(entry.resource);
        entry = {std::move(resource), lifetime};
    }

    static void LogLoadFailed(const std::wstring& pathText)
    {
        Log(LogType::Error,
            AppendSourceLocation(fmt::format(L"\n[GetResource] loadFromStream FAILED. filepath: '{}' \n\n", pathText),
                                 MakeSourceLocation(__FILE__, __LINE__, "GetResource")));
    }

    ResourcePool<Res> _pool;
    mutable std::mutex _poolMutex;
};

} // namespace krw
