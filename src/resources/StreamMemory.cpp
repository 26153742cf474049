#include "resources/StreamMemory.h"

#include <atomic>

namespace krw {

namespace {
std::atomic<uint64_t> g_loadedBytes{0};
constexpr uint64_t kBytesPerMB = 1'000'000;
} // namespace

void releaseUnusedMemoryAutoBound(uint64_t bytes)
{
    g_loadedBytes.fetch_add(bytes, std::memory_order_relaxed);
}

void SubtractStreamMemory(uint64_t bytes)
{
    uint64_t current = g_loadedBytes.load(std::memory_order_relaxed);
    while (!g_loadedBytes.compare_exchange_weak(current, current > bytes ? current - bytes : 0,
                                                std::memory_order_relaxed))
    {
    }
}

uint64_t GetStreamMemoryMB() { return g_loadedBytes.load(std::memory_order_relaxed) / kBytesPerMB; }

uint64_t GetStreamMemoryBytes() { return g_loadedBytes.load(std::memory_order_relaxed); }

} // namespace krw
