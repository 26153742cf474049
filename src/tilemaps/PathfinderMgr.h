#pragma once
// CPathfinderMgr: moves characters along walk areas. The engine core creates it after the
// collider manager, updates it every update and destroys it at close; walk areas arrive
// with the tile-map and collision subsystem.

#include "foundation/Singleton.h"

#include <functional>

namespace krw {

class NObj;

class CPathfinderMgr : public CoreUtility::Singleton<CPathfinderMgr>
{
public:
    // Puts an object on the surface of the 3D walk area (with its CTerrain's _offset_y
    // taken off its world centre's y).
    using SurfacePlacement = std::function<void(NObj& obj)>;

    CPathfinderMgr();
    virtual ~CPathfinderMgr();

    // Per update: re-resolves the walk-area object by name.
    void Update();

    // Places the object on the 3D walk area; nothing while no walk area is set or the walk
    // area is not a model (so far always: walk areas arrive with the tile-map subsystem,
    // which installs the placement).
    void update_transform(NObj& obj);
    // The placement update_transform runs; empty: none.
    void SetSurfacePlacement(SurfacePlacement placement) { _surface_placement = std::move(placement); }

private:
    SurfacePlacement _surface_placement;
};

} // namespace krw
