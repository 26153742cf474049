#pragma once
// CPathfinderMgr: moves characters along walk areas. The engine core creates it after the
// collider manager, updates it every update and destroys it at close; walk areas arrive
// with the tile-map and collision subsystem.

#include "foundation/Singleton.h"

namespace krw {

class CPathfinderMgr : public CoreUtility::Singleton<CPathfinderMgr>
{
public:
    CPathfinderMgr();
    virtual ~CPathfinderMgr();

    // Per update: re-resolves the walk-area object by name.
    void Update();
};

} // namespace krw
