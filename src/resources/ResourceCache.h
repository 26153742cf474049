#pragma once
// krw::IResourceCache: a manager's cache of loaded resources as the loaded-data counter sees
// it (resources/StreamMemory.h): something that drops what nobody uses any more and tells
// how many bytes it holds. The resource-manager template is one; caches of other kinds
// (render buffers, tile maps) implement it themselves.
//
// The registry lists the caches the counter totals and the release of unused resources
// walks, in the order the release visits them. It names manager types rather than
// objects: each entry answers the manager's cache while that manager exists and null
// otherwise, so the list stays valid while managers are created, replaced and destroyed.
// The engine core sets it at start-up, since only the core knows every manager.

#include <cstdint>
#include <functional>
#include <vector>

namespace krw {

class IResourceCache
{
public:
    // Drops the objects nobody else holds; persistent ones only when all is set.
    virtual void ReleaseUnused(bool all) = 0;
    // Bytes the cache adds to the loaded-data counter.
    virtual uint64_t GetMemoryUsage() const = 0;

protected:
    virtual ~IResourceCache() = default;
};

// One entry of the registry: the cache of one manager, null while it does not exist.
using ResourceCacheLookup = IResourceCache* (*)();

// The lookup of a singleton manager that implements IResourceCache.
template <typename Mgr>
IResourceCache* FindResourceCache()
{
    return Mgr::Exists() ? &Mgr::GetInstance() : nullptr;
}

// Replaces the registry; the caches are visited in this order.
void SetResourceCaches(std::vector<ResourceCacheLookup> caches);
// The registry as it is now.
std::vector<ResourceCacheLookup> GetResourceCaches();
// Calls visit for every listed cache whose manager exists, in the registry's order. The
// registry is not locked during the calls, so a visit may set it again.
void ForEachResourceCache(const std::function<void(IResourceCache&)>& visit);

} // namespace krw
