/*
 * Keeps the process-wide list of cache lookups behind one mutex and hands out copies of it.
 */
#include "resources/ResourceCache.h"

#include <mutex>
#include <utility>

namespace krw {

namespace {

std::mutex g_registryMutex;
std::vector<ResourceCacheLookup> g_registry;

} // namespace

void SetResourceCaches(std::vector<ResourceCacheLookup> caches)
{
    std::lock_guard lock(g_registryMutex);
    g_registry = std::move(caches);
}

std::vector<ResourceCacheLookup> GetResourceCaches()
{
    std::lock_guard lock(g_registryMutex);
    return g_registry;
}

void ForEachResourceCache(const std::function<void(IResourceCache&)>& visit)
{
    // The loop walks a copy, so a list set during a visit counts from the next walk; null entries
    // are skipped.
    for (ResourceCacheLookup lookup : GetResourceCaches())
        if (IResourceCache* cache = lookup ? lookup() : nullptr)
            visit(*cache);
}

} // namespace krw
