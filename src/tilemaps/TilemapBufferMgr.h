#pragma once
// CTilemapBufferMgr: the cache of tile-map buffers by resource path. The engine core
// creates it after the font manager, updates every cached buffer once per update and
// destroys the manager at close. Used on the core thread only. Loading into the cache
// comes with the tile-map buffers' own loading; the release of unused buffers is here.

#include "foundation/Singleton.h"
#include "resources/ResourceCache.h"
#include "resources/ResourceMgrAbstract.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace krw {

class CTilemapBuffer;

class CTilemapBufferMgr : public CoreUtility::Singleton<CTilemapBufferMgr>, public IResourceCache
{
public:
    using Entry = std::pair<std::wstring, std::shared_ptr<CTilemapBuffer>>;

    CTilemapBufferMgr();
    ~CTilemapBufferMgr() override;

    // The cached buffers in cache order. The copies keep each buffer alive while the caller
    // works on it, even if the cache drops it meanwhile.
    std::vector<std::shared_ptr<CTilemapBuffer>> GetCachedBuffers() const;
    bool HasCachedBuffers() const { return !_pool.empty(); }

    // Drops the buffers nobody else holds.
    void ReleaseUnused(bool all) override;
    // Tile maps add nothing to the loaded-data counter.
    uint64_t GetMemoryUsage() const override { return 0; }
    // Tile maps are never preloaded by extension: the empty set.
    const ExtensionSet& GetSupportedExtensions() const;

private:
    std::vector<Entry> _pool;
};

} // namespace krw
