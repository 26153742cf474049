#include "gamestate/XmlPagePool.h"

#include <pugixml.hpp>
#include <sys/mman.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace krw::XmlPagePool {

namespace {

// pugixml asks for its 32 kB pages plus a header of a few words; a block of that size, with
// room for a larger header, is one slot. A text longer than a quarter page gets a block of
// its own size, which the slot takes too when it fits.
constexpr size_t kXmlPoolPageData = size_t{32} << 10;
constexpr size_t kXmlPoolSlotBytes = kXmlPoolPageData + 256;
constexpr size_t kXmlPoolSlotsPerRegion = kRegionBytes / kXmlPoolSlotBytes;
static_assert(kXmlPoolSlotsPerRegion > 0 && kXmlPoolSlotsPerRegion < 64);
constexpr uint64_t kXmlPoolAllSlots = (uint64_t{1} << kXmlPoolSlotsPerRegion) - 1;

struct XmlPoolRegion
{
    // Bit i set: slot i is free.
    uint64_t free_slots = kXmlPoolAllSlots;
};

struct XmlPoolState
{
    std::mutex mutex;
    // Set when a spare region is taken: the filler maps and faults in spares up to
    // kSpareRegions again.
    bool refill_requested = false;
    std::condition_variable refill;
    // False in a child process forked from the game: the filler thread stayed behind, and
    // every region is mapped as it is needed.
    bool filler_running = false;
    // By the region's first byte, a multiple of kRegionBytes.
    std::unordered_map<uintptr_t, XmlPoolRegion> regions;
    // The regions with some slots taken and some free, the one to take from last. Pages are
    // taken from these before any spare, so that freed documents leave whole regions free.
    std::vector<uintptr_t> partial;
    // The regions with every slot free.
    std::vector<uintptr_t> spares;
    size_t pages = 0;
    size_t mapped = 0;
};

// Never destroyed: documents freed by other static objects at exit still find it.
XmlPoolState& XmlPoolStateOfProcess()
{
    static XmlPoolState* state = new XmlPoolState;
    return *state;
}

// A region aligned to its own size, so that the kernel can back it with one huge page; 0
// when nothing can be mapped. faultIn: every page is faulted in now.
uintptr_t MapXmlPoolRegion(bool faultIn)
{
    void* mapped = mmap(nullptr, 2 * kRegionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return 0;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t base = (start + kRegionBytes - 1) & ~(kRegionBytes - 1);
    if (base > start)
        munmap(mapped, base - start);
    const uintptr_t end = start + 2 * kRegionBytes;
    if (end > base + kRegionBytes)
        munmap(reinterpret_cast<void*>(base + kRegionBytes), end - base - kRegionBytes);
    // Only a hint: without huge pages the region faults in 4 kB pages, as the heap did.
    madvise(reinterpret_cast<void*>(base), kRegionBytes, MADV_HUGEPAGE);
    if (faultIn)
    {
        // With a huge page the first write faults in the whole region.
        volatile char* bytes = reinterpret_cast<volatile char*>(base);
        for (size_t offset = 0; offset < kRegionBytes; offset += 4096)
            bytes[offset] = 0;
    }
    return base;
}

void AddXmlPoolSpare(XmlPoolState& pool, uintptr_t base)
{
    pool.regions.emplace(base, XmlPoolRegion{});
    pool.spares.push_back(base);
    ++pool.mapped;
}

// Spares none took for this long are unmapped: a game that makes no save holds none.
constexpr std::chrono::seconds kXmlPoolIdleRelease{10};

void ReleaseXmlPoolSpares(XmlPoolState& pool)
{
    for (const uintptr_t base : pool.spares)
    {
        pool.regions.erase(base);
        munmap(reinterpret_cast<void*>(base), kRegionBytes);
    }
    pool.spares.clear();
}

// Faulting in a fresh region costs more than filling it with a document's nodes, so the spare
// regions a save takes are mapped and faulted in again on a thread of their own, while the
// save goes on. It keeps no more than kSpareRegions, which frees may also fill.
void FillXmlPoolSpares()
{
    XmlPoolState& pool = XmlPoolStateOfProcess();
    std::unique_lock lock(pool.mutex);
    for (;;)
    {
        if (!pool.refill.wait_for(lock, kXmlPoolIdleRelease, [&pool] { return pool.refill_requested; }))
        {
            ReleaseXmlPoolSpares(pool);
            continue;
        }
        pool.refill_requested = false;
        while (pool.spares.size() < kSpareRegions)
        {
            lock.unlock();
            const uintptr_t base = MapXmlPoolRegion(true);
            lock.lock();
            if (!base)
                break;
            if (pool.spares.size() >= kSpareRegions)
            {
                munmap(reinterpret_cast<void*>(base), kRegionBytes);
                break;
            }
            AddXmlPoolSpare(pool, base);
        }
    }
}

void* HeapBlock(size_t bytes) { return std::malloc(bytes ? bytes : 1); }

// ShortLivedDocuments alive on this thread, and whether a spare was taken meanwhile.
thread_local int t_xmlPoolShortLivedScopes = 0;
thread_local bool t_xmlPoolRefillDeferred = false;

// Has the filler map spares up to kSpareRegions. The caller holds the pool's lock.
void RequestXmlPoolRefill(XmlPoolState& pool)
{
    if (!pool.filler_running)
        return;
    pool.refill_requested = true;
    pool.refill.notify_one();
}

void* TakeXmlPoolSlot(XmlPoolState& pool)
{
    if (pool.partial.empty())
    {
        if (pool.spares.empty())
            return nullptr;
        pool.partial.push_back(pool.spares.back());
        pool.spares.pop_back();
        if (t_xmlPoolShortLivedScopes == 0)
            RequestXmlPoolRefill(pool);
        else
            t_xmlPoolRefillDeferred = true;
    }
    const uintptr_t base = pool.partial.back();
    XmlPoolRegion& region = pool.regions.at(base);
    const int slot = std::countr_zero(region.free_slots);
    region.free_slots &= region.free_slots - 1;
    if (region.free_slots == 0)
        pool.partial.pop_back();
    ++pool.pages;
    return reinterpret_cast<void*>(base + size_t(slot) * kXmlPoolSlotBytes);
}

} // namespace

void Install()
{
    static std::once_flag s_installed;
    std::call_once(s_installed, [] {
        // Another thread may be inside pugixml meanwhile: the pool's free, which hands heap
        // blocks to the heap, is in place before any block comes from the pool.
        pugi::set_memory_management_functions(&HeapBlock, &Deallocate);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        pugi::set_memory_management_functions(&Allocate, &Deallocate);
        // A process forked meanwhile must not inherit the pool locked by the filler.
        pthread_atfork([] { XmlPoolStateOfProcess().mutex.lock(); },
                       [] { XmlPoolStateOfProcess().mutex.unlock(); },
                       [] {
                           XmlPoolState& pool = XmlPoolStateOfProcess();
                           pool.filler_running = false;
                           pool.mutex.unlock();
                       });
        {
            const std::lock_guard lock(XmlPoolStateOfProcess().mutex);
            XmlPoolStateOfProcess().filler_running = true;
        }
        std::thread filler(&FillXmlPoolSpares);
        pthread_setname_np(filler.native_handle(), "xml pages");
        filler.detach();
    });
}

void* Allocate(size_t bytes)
{
    if (bytes < kXmlPoolPageData || bytes > kXmlPoolSlotBytes)
        return HeapBlock(bytes);
    XmlPoolState& pool = XmlPoolStateOfProcess();
    {
        const std::lock_guard lock(pool.mutex);
        if (void* slot = TakeXmlPoolSlot(pool))
            return slot;
        // No spare is ready: this one is mapped here, and the filler is woken as it is
        // taken.
        if (const uintptr_t base = MapXmlPoolRegion(false))
        {
            AddXmlPoolSpare(pool, base);
            return TakeXmlPoolSlot(pool);
        }
    }
    return HeapBlock(bytes);
}

void Deallocate(void* block)
{
    if (!block)
        return;
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    const uintptr_t base = address & ~(kRegionBytes - 1);
    XmlPoolState& pool = XmlPoolStateOfProcess();
    {
        const std::lock_guard lock(pool.mutex);
        const auto found = pool.regions.find(base);
        if (found != pool.regions.end())
        {
            XmlPoolRegion& region = found->second;
            const bool wasFull = region.free_slots == 0;
            region.free_slots |= uint64_t{1} << ((address - base) / kXmlPoolSlotBytes);
            --pool.pages;
            if (wasFull)
                pool.partial.push_back(base);
            if (region.free_slots != kXmlPoolAllSlots)
                return;
            pool.partial.erase(std::find(pool.partial.begin(), pool.partial.end(), base));
            if (pool.spares.size() < kSpareRegions)
            {
                pool.spares.push_back(base);
                return;
            }
            pool.regions.erase(found);
            munmap(reinterpret_cast<void*>(base), kRegionBytes);
            return;
        }
    }
    std::free(block);
}

ShortLivedDocuments::ShortLivedDocuments() { ++t_xmlPoolShortLivedScopes; }

ShortLivedDocuments::~ShortLivedDocuments()
{
    if (--t_xmlPoolShortLivedScopes > 0 || !t_xmlPoolRefillDeferred)
        return;
    t_xmlPoolRefillDeferred = false;
    XmlPoolState& pool = XmlPoolStateOfProcess();
    const std::lock_guard lock(pool.mutex);
    if (pool.spares.size() < kSpareRegions)
        RequestXmlPoolRefill(pool);
}

void ReleaseSpares()
{
    XmlPoolState& pool = XmlPoolStateOfProcess();
    const std::lock_guard lock(pool.mutex);
    ReleaseXmlPoolSpares(pool);
}

Usage CurrentUsage()
{
    XmlPoolState& pool = XmlPoolStateOfProcess();
    const std::lock_guard lock(pool.mutex);
    return Usage{pool.regions.size(), pool.spares.size(), pool.pages, pool.mapped};
}

} // namespace krw::XmlPagePool
