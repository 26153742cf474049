/*
 * Pools loaded tile maps by path and hands them out as shared pointers, to callers that name one
 * map or want them all.
 */
#include "tilemaps/TilemapBufferMgr.h"

#include "core/ManagerTrace.h"

namespace krw {

CTilemapBufferMgr::CTilemapBufferMgr() { ManagerTrace::Created("CTilemapBufferMgr"); }

CTilemapBufferMgr::~CTilemapBufferMgr() { ManagerTrace::Destroyed("CTilemapBufferMgr"); }

std::vector<std::shared_ptr<CTilemapBuffer>> CTilemapBufferMgr::GetCachedBuffers() const
{
    // The lock is held while the pointers are copied; callers then work on the list without
    // blocking the pool.
    std::lock_guard lock(_poolMutex);
    std::vector<std::shared_ptr<CTilemapBuffer>> buffers;
    buffers.reserve(_pool.entries.size());
    // An entry may hold no resource, so the list can be shorter than the pool.
    for (const auto& [path, entry] : _pool.entries)
        if (entry.resource)
            buffers.push_back(entry.resource);
    return buffers;
}

std::shared_ptr<CTilemapBuffer> CTilemapBufferMgr::GetMap(const std::wstring& mapFile)
{
    if (!Exists())
        return nullptr;
    return GetInstance().GetResource(NFilepath::EvalKrwPath(L"Maps/", mapFile), LIFETIME_DEFAULT);
}

const ExtensionSet& CTilemapBufferMgr::GetSupportedExtensions() const
{
    static const ExtensionSet extensions;
    return extensions;
}

} // namespace krw
