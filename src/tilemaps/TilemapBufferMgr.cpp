#include "tilemaps/TilemapBufferMgr.h"

#include "app/ManagerTrace.h"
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

} // namespace krw
