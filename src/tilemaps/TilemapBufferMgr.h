#pragma once
// CTilemapBufferMgr: the cache of tile-map buffers by resource path. The engine core
// creates it after the font manager, updates every cached buffer once per update and
// destroys the manager at close. Loading into the cache arrives with the resource managers.

#include "foundation/Singleton.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace krw {

class CTilemapBuffer;

class CTilemapBufferMgr : public CoreUtility::Singleton<CTilemapBufferMgr>
{
public:
    using Entry = std::pair<std::wstring, std::shared_ptr<CTilemapBuffer>>;

    CTilemapBufferMgr();
    virtual ~CTilemapBufferMgr();

    // The cached buffers in cache order. The copies keep each buffer alive while the caller
    // works on it, even if the cache drops it meanwhile.
    std::vector<std::shared_ptr<CTilemapBuffer>> GetCachedBuffers() const;
    bool HasCachedBuffers() const { return !_pool.empty(); }

private:
    std::vector<Entry> _pool;
};

} // namespace krw
