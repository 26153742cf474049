#pragma once
// CBufferMgr: keeps the GPU-side buffers (sprites, glyph faces, textboxes, coloured quads)
// that objects share. The engine core creates it third and destroys it at close; the
// buffer caches arrive with the render-buffer subsystem.

#include "foundation/Singleton.h"

namespace krw {

class CBufferMgr : public CoreUtility::Singleton<CBufferMgr>
{
public:
    CBufferMgr();
    virtual ~CBufferMgr();

    // Drops every cached buffer that only the cache holds, whatever the flag (the release
    // of unused resources hands every manager the same one). Core thread only.
    void ReleaseUnusedResources(bool all);
};

} // namespace krw
