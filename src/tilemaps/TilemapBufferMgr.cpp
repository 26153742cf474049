#include "tilemaps/TilemapBufferMgr.h"

#include "core/ManagerTrace.h"
#include "tilemaps/TilemapBuffer.h"

namespace krw {

CTilemapBufferMgr::CTilemapBufferMgr() { ManagerTrace::Created("CTilemapBufferMgr"); }

CTilemapBufferMgr::~CTilemapBufferMgr() { ManagerTrace::Destroyed("CTilemapBufferMgr"); }

std::vector<std::shared_ptr<CTilemapBuffer>> CTilemapBufferMgr::GetCachedBuffers() const
{
    std::vector<std::shared_ptr<CTilemapBuffer>> buffers;
    buffers.reserve(_pool.size());
    for (const Entry& entry : _pool)
        if (entry.second)
            buffers.push_back(entry.second);
    return buffers;
}

void CTilemapBufferMgr::ReleaseUnused(bool all)
{
    // Every cached map has the default lifetime until maps are loaded with one of their
    // own, so the flag changes nothing yet.
    (void)all;
    std::erase_if(_pool, [](const Entry& entry) { return entry.second.use_count() <= 1; });
}

const ExtensionSet& CTilemapBufferMgr::GetSupportedExtensions() const
{
    static const ExtensionSet extensions;
    return extensions;
}

} // namespace krw
