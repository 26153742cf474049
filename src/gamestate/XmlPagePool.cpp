#include "gamestate/XmlPagePool.h"

#include <pugixml.hpp>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <mutex>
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
    // In XmlPoolState::with_free_slots.
    bool listed = false;
};

struct XmlPoolState
{
    std::mutex mutex;
    // By the region's first byte, a multiple of kRegionBytes.
    std::unordered_map<uintptr_t, XmlPoolRegion> regions;
    // The regions with a free slot, the one to take from last.
    std::vector<uintptr_t> with_free_slots;
    size_t spare_regions = 0;
    size_t pages = 0;
};

// Never destroyed: documents freed by other static objects at exit still find it.
XmlPoolState& XmlPoolStateOfProcess()
{
    static XmlPoolState* state = new XmlPoolState;
    return *state;
}

// A region aligned to its own size, so that the kernel can back it with one huge page; 0
// when nothing can be mapped.
uintptr_t MapXmlPoolRegion()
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
    return base;
}

void* HeapBlock(size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void* TakeXmlPoolSlot(XmlPoolState& pool)
{
    while (!pool.with_free_slots.empty())
    {
        const uintptr_t base = pool.with_free_slots.back();
        XmlPoolRegion& region = pool.regions.at(base);
        if (region.free_slots == kXmlPoolAllSlots)
            --pool.spare_regions;
        const int slot = std::countr_zero(region.free_slots);
        region.free_slots &= region.free_slots - 1;
        if (region.free_slots == 0)
        {
            region.listed = false;
            pool.with_free_slots.pop_back();
        }
        ++pool.pages;
        return reinterpret_cast<void*>(base + size_t(slot) * kXmlPoolSlotBytes);
    }
    return nullptr;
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
        if (const uintptr_t base = MapXmlPoolRegion())
        {
            pool.regions.emplace(base, XmlPoolRegion{kXmlPoolAllSlots, true});
            pool.with_free_slots.push_back(base);
            ++pool.spare_regions;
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
            region.free_slots |= uint64_t{1} << ((address - base) / kXmlPoolSlotBytes);
            --pool.pages;
            if (region.free_slots != kXmlPoolAllSlots)
            {
                if (!region.listed)
                {
                    region.listed = true;
                    pool.with_free_slots.push_back(base);
                }
                return;
            }
            if (pool.spare_regions < kSpareRegions)
            {
                ++pool.spare_regions;
                if (!region.listed)
                {
                    region.listed = true;
                    pool.with_free_slots.push_back(base);
                }
                return;
            }
            if (region.listed)
                pool.with_free_slots.erase(std::find(pool.with_free_slots.begin(), pool.with_free_slots.end(), base));
            pool.regions.erase(found);
            munmap(reinterpret_cast<void*>(base), kRegionBytes);
            return;
        }
    }
    std::free(block);
}

Usage CurrentUsage()
{
    XmlPoolState& pool = XmlPoolStateOfProcess();
    const std::lock_guard lock(pool.mutex);
    return Usage{pool.regions.size(), pool.spare_regions, pool.pages};
}

} // namespace krw::XmlPagePool
