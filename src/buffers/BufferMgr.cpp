#include "buffers/BufferMgr.h"

#include "app/ManagerTrace.h"

namespace krw {

CBufferMgr::CBufferMgr() { ManagerTrace::Created("CBufferMgr"); }

CBufferMgr::~CBufferMgr() { ManagerTrace::Destroyed("CBufferMgr"); }

void CBufferMgr::ReleaseUnusedResources(bool all)
{
    (void)all;
    ManagerTrace::Called("CBufferMgr::ReleaseUnusedResources");
    // No buffer type is cached yet, so there is nothing to drop; the caches come with the
    // sprite, glyph and model buffers.
}

} // namespace krw
