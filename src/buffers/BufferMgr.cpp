/*
 * Answers each request from a map entry and builds the object only when that entry is empty, so
 * callers asking with equal keys share one object. The getters and the release pass work on the
 * same entries: a getter hands out a further owner, and a later release drops the objects whose
 * other owners have gone. An object still in use therefore survives a release, and the next
 * request finds it again.
 */
#include "buffers/BufferMgr.h"

#include "core/ManagerTrace.h"
#include "buffers/FaceBufferImpl.h"
#include "buffers/ModelBuffer.h"
#include "buffers/RenderResource.h"
#include "buffers/SpriteBufferImpl.h"

namespace krw {

namespace {

// Empties a leaf that only the cache holds. The use count is read without
// synchronisation: every owner of these objects lives on the core thread.
template <class T>
void ReleaseIfUnused(std::shared_ptr<T>& leaf)
{
    // A count of 1 is the cache's own pointer. With one outside user the count is 2 and the object
    // stays.
    if (leaf && leaf.use_count() <= 1)
        leaf.reset();
}

template <class T>
void ReleaseLevel2(CBufferMgr::Level2<T>& cache)
{
    for (auto& [width, byHeight] : cache)
        for (auto& [height, leaf] : byHeight)
            ReleaseIfUnused(leaf);
}

} // namespace

CBufferMgr::CBufferMgr() { ManagerTrace::Created("CBufferMgr"); }

CBufferMgr::~CBufferMgr() { ManagerTrace::Destroyed("CBufferMgr"); }

std::shared_ptr<CFaceBufferImpl> CBufferMgr::GetFaceBufferImpl()
{
    // The reference leads into the map, so the assignment below fills the entry itself; with a
    // copy the cache would stay empty and each request would make a new quad.
    std::shared_ptr<CFaceBufferImpl>& leaf = _face_impls[1][1][0];
    if (!leaf)
        leaf = std::make_shared<CFaceBufferImpl>();
    return leaf;
}

std::shared_ptr<CSpriteBufferImpl> CBufferMgr::GetSpriteBufferImpl(int width, int height)
{
    std::shared_ptr<CSpriteBufferImpl>& leaf = _sprite_impls[width][height];
    if (!leaf)
        leaf = std::make_shared<CSpriteBufferImpl>(static_cast<float>(width), static_cast<float>(height), false,
                                                   false);
    return leaf;
}

std::shared_ptr<CBufferMgr::RenderResource> CBufferMgr::GetRenderResource(int width, int height)
{
    std::shared_ptr<RenderResource>& leaf = _render_resources[width][height];
    if (!leaf)
        leaf = RenderResource::Create(width, height);
    return leaf;
}

std::shared_ptr<CModelBuffer> CBufferMgr::GetModelBuffer(const NFilepath& path)
{
    std::shared_ptr<CModelBuffer>& leaf = _model_buffers[path.filepath_from_krw_top()];
    if (!leaf)
        leaf = CModelBuffer::Create(path);
    return leaf;
}

void CBufferMgr::ReleaseUnusedResources(bool all)
{
    (void)all;
    ManagerTrace::Called("CBufferMgr::ReleaseUnusedResources");
    for (auto& [key, level2] : _face_impls)
        ReleaseLevel2(level2);
    ReleaseLevel2(_sprite_impls);
    for (auto& [path, leaf] : _model_buffers)
        ReleaseIfUnused(leaf);
    ReleaseLevel2(_render_resources);
}

} // namespace krw
