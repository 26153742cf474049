#pragma once
// CFontMgr: the pool of fonts by resource path. Created by the engine core after the
// texture manager and destroyed at close; the pool arrives with the resource managers.

#include "foundation/Singleton.h"

namespace krw {

class CFontMgr : public CoreUtility::Singleton<CFontMgr>
{
public:
    CFontMgr();
    virtual ~CFontMgr();
};

} // namespace krw
