#pragma once
// CTextureMgr: the pool of textures by resource path. The engine core creates it after
// the buffer manager and destroys it at close, after the stream loader's worker has
// stopped (so no finished fetch can reach a destroyed pool). The pool itself, the per-frame
// upload of decoded pixels and the memory accounting arrive with the resource managers.

#include "foundation/Singleton.h"

namespace krw {

class CTextureMgr : public CoreUtility::Singleton<CTextureMgr>
{
public:
    CTextureMgr();
    virtual ~CTextureMgr();
};

} // namespace krw
