#pragma once
// CTilemapBufferMgr: the cache of loaded tile maps (CTilemapBuffer) by resource path, the
// resource-manager template's instance for map files. GetResource loads a map on the
// calling thread (the core thread in every script path) with its tileset textures, and an
// unloadable map is the line "[GetResource] loadFromStream FAILED. filepath: '{}'".
//
// The engine core creates it after the font manager, advances the animation clocks of
// every cached map once per update tick and destroys the manager at close. Tile maps add
// nothing to the loaded-data counter (their textures count in the texture cache) and are
// never preloaded by extension.

#include "resources/ResourceMgrAbstract.h"
#include "tilemaps/TilemapBuffer.h"

#include <memory>
#include <string>
#include <vector>

namespace krw {

class CTilemapBufferMgr : public CResourceMgrAbstract<CTilemapBufferMgr, CTilemapBuffer>
{
public:
    CTilemapBufferMgr();
    ~CTilemapBufferMgr() override;

    // The cached maps. The copies keep each map alive while the caller works on it, even
    // if the cache drops it meanwhile.
    std::vector<std::shared_ptr<CTilemapBuffer>> GetCachedBuffers() const;
    bool HasCachedBuffers() const { return PoolSize() != 0; }

    // The empty set.
    const ExtensionSet& GetSupportedExtensions() const override;

    // The map a script or a save names: "Maps/" + the path (a path from the top,
    // "/maps/town.json", taken as it is), pooled with the default lifetime. Empty when the
    // map does not load or the manager does not exist.
    static std::shared_ptr<CTilemapBuffer> GetMap(const std::wstring& mapFile);
};

} // namespace krw
