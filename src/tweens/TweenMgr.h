#pragma once
// CTweenMgr: advances the running tweens. The engine core creates it after the expression
// manager and steps it every update and every fixed step; tweens arrive with the tween
// subsystem.

#include "foundation/Singleton.h"

namespace krw {

class CTweenMgr : public CoreUtility::Singleton<CTweenMgr>
{
public:
    CTweenMgr();
    virtual ~CTweenMgr();

    // Per update: advances the tweens of the normal update by the update delta.
    void Update();
    // Per fixed step: advances the tweens flagged for the fixed update by one step.
    void Update_Fixed();
};

} // namespace krw
