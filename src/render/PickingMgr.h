#pragma once
// CPickingMgr: once per update picks the object under the pointer and runs its touch
// handling. Created by the engine core after the input manager; the candidates arrive
// with the rendering core.

#include "foundation/Singleton.h"

namespace krw {

class CPickingMgr : public CoreUtility::Singleton<CPickingMgr>
{
public:
    CPickingMgr();
    virtual ~CPickingMgr();

    void Evaluate();
};

} // namespace krw
