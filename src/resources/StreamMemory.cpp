#include "resources/StreamMemory.h"

#include "core/CoreHelper.h"
#include "foundation/Log.h"
#include "resources/ResourceCache.h"
#include "resources/StreamLoadMgr.h"

#include <atomic>

namespace krw {

namespace {

std::atomic<uint64_t> g_loadedBytes{0};
// The bound as the loader's worker sees it: it never reads the system variables, which
// the core thread changes.
std::atomic<uint64_t> g_publishedBound{0};
// An over-bound report was an error; later ones are information until an addition finds
// the counter within the bound again.
std::atomic<bool> g_warned{false};
// Where the bound is kept on the core thread (the system variables); see
// SetStreamMemoryBoundStore.
std::atomic<StreamMemoryBoundStore::Read> g_readBound{nullptr};
std::atomic<StreamMemoryBoundStore::Write> g_writeBound{nullptr};

constexpr uint64_t kBytesPerMB = 1'000'000;
constexpr uint8_t kReleaseNever = 1;
constexpr uint8_t kReleaseOverBound = 2;
constexpr int32_t kApplicationRunMode = 1;

// The kept bound; nothing without a store or while it holds none.
std::optional<uint64_t> ReadBound()
{
    const StreamMemoryBoundStore::Read read = g_readBound.load();
    return read ? read() : std::nullopt;
}

bool ReleasesOverBound() { return CoreHelper::CoreVars().sysMemoryManagementType >= kReleaseOverBound; }

void ReportOverBound(uint64_t bound)
{
    const uint64_t now = GetStreamMemoryBytes();
    std::wstring report = fmt::format(L"releaseUnusedMemoryAutoBound: over bound: {} mbs.", bound / kBytesPerMB);
    bool loud = true;
    if (now > bound)
    {
        report += L"\ncould not release back to safe levels! can go wrong!";
    }
    else
    {
        report += fmt::format(L"\nmemory dropped to safe levels after releasing unused. (current: {} mbs)",
                              now / kBytesPerMB);
        const krw::CoreVars& vars = CoreHelper::CoreVars();
        loud = !(vars.runMode == kApplicationRunMode && !vars.memory_auto_release_display_error);
    }
    if (!loud || g_warned.load())
    {
        Log(LogType::Info, report);
        return;
    }
    Log(LogType::Error, report);
    g_warned.store(true);
}

} // namespace

void releaseUnusedMemoryAutoBound(uint64_t bytes)
{
    const uint64_t counter = g_loadedBytes.fetch_add(bytes) + bytes;
    if (!ReleasesOverBound())
        return;
    uint64_t bound = 0;
    if (CoreHelper::IsCoreThread())
    {
        const std::optional<uint64_t> kept = ReadBound();
        if (!kept)
            return;
        bound = *kept;
    }
    else
    {
        bound = g_publishedBound.load();
    }
    if (bound == 0 || counter <= bound)
    {
        g_warned.store(false);
        return;
    }
    Logf(LogType::Info, L"releaseUnusedMemoryAutoBound: {} mbs reached.", bound / kBytesPerMB);
    // Off the core thread this releases nothing; the core's next tick that removes dead
    // objects does.
    Release_UnusedResources(false);
    ReportOverBound(bound);
}

void SubtractStreamMemory(uint64_t bytes)
{
    uint64_t current = g_loadedBytes.load();
    while (!g_loadedBytes.compare_exchange_weak(current, current > bytes ? current - bytes : 0))
    {
    }
}

uint64_t GetStreamMemoryMB() { return g_loadedBytes.load() / kBytesPerMB; }

uint64_t GetStreamMemoryBytes() { return g_loadedBytes.load(); }

void Release_UnusedResources(bool all)
{
    if (!CoreHelper::IsCoreThread() || CoreHelper::CoreVars().sysMemoryManagementType == kReleaseNever)
        return;
    Log(LogType::Info, L"\nRelease_UnusedResources.\n");
    ForEachResourceCache([all](IResourceCache& cache) { cache.ReleaseUnused(all); });
    // Loaded files go last: a file whose only other holder was a resource released above
    // goes in the same pass.
    if (CStreamLoadMgr::Exists())
        CStreamLoadMgr::GetInstance().ReleaseUnusedStreams(all);
    Log(LogType::Info, L"\n");
    RecalculateStreamMemory();
}

void RecalculateStreamMemory()
{
    uint64_t total = 0;
    ForEachResourceCache([&total](IResourceCache& cache) { total += cache.GetMemoryUsage(); });
    if (CStreamLoadMgr::Exists())
        total += CStreamLoadMgr::GetInstance().GetCachedStreamBytes();
    g_loadedBytes.store(total);
}

bool IsStreamMemoryOverBound()
{
    if (!CoreHelper::CoreVars().gameplaymode || !ReleasesOverBound())
        return false;
    const std::optional<uint64_t> bound = ReadBound();
    return bound && *bound != 0 && g_loadedBytes.load() > *bound;
}

void SetStreamMemoryBoundStore(StreamMemoryBoundStore store)
{
    g_readBound.store(store.read);
    g_writeBound.store(store.write);
}

void SetStreamMemoryBound(uint64_t bytes)
{
    if (const StreamMemoryBoundStore::Write write = g_writeBound.load())
        write(bytes);
    g_publishedBound.store(bytes);
}

void PublishStreamMemoryBound() { g_publishedBound.store(ReadBound().value_or(0)); }

uint64_t GetStreamMemoryBound()
{
    if (CoreHelper::IsCoreThread())
        return ReadBound().value_or(0);
    return g_publishedBound.load();
}

} // namespace krw
