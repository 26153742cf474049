#pragma once
// CPathfinderMgr: moves characters along walk areas. The engine core creates it after the
// collider manager, updates it every update and destroys it at close; walk areas arrive
// with the tile-map and collision subsystem.

#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "gamestate/LineTrackVar.h"

#include <functional>
#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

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

    // Per update: re-resolves the walk-area object by name. A name whose object is gone is
    // forgotten for good; rebuilding the cells arrives with the walk grid.
    void Update();
    // Appends "CPathfinderMgr" with the walk area's name. True.
    bool SaveToData(pugi::xml_node node) const;
    // Takes the walk area's name from the node's "CPathfinderMgr" and drops the held object;
    // the next Update finds it again. False (after an error line) when the element is
    // missing.
    bool CreateFromData(const pugi::xml_node& node);
    // The walk area's object name; empty when there is none.
    LineTrackVar<std::wstring> _walk_tilelayer_name;

    // Runs Update, then tells whether a walk-area object is held.
    bool HasWalkAreaObj();
    // The walk-area object; none (after the failed check "obj != nullptr") when there is
    // none, so callers ask HasWalkAreaObj first.
    std::shared_ptr<NObj> GetWalkAreaObj() const;
    // Forgets the walk area: the name becomes empty and the object is dropped. A tile layer
    // that is the walk area calls it when it is destroyed.
    void ClearWalkArea();

    // Places the object on the 3D walk area; nothing while no walk area is set or the walk
    // area is not a model (so far always: walk areas arrive with the tile-map subsystem,
    // which installs the placement).
    void update_transform(NObj& obj);
    // The placement update_transform runs; empty: none.
    void SetSurfacePlacement(SurfacePlacement placement) { _surface_placement = std::move(placement); }

    // The pixel centre of a cell of the walk grid: ((x + 0.5) x cell width, (y + 0.5) x
    // cell height), the product formed in integers, the sum in single precision, then
    // truncated.
    CoreMath::Vector2<int> CellToPixel(int x, int y) const;
    // The walk grid's cell size in pixels (the tile layer's tile size; 0 while no walk
    // area sets it).
    int GetCellWidth() const { return _cell_width; }
    int GetCellHeight() const { return _cell_height; }
    void SetCellSize(int width, int height)
    {
        _cell_width = width;
        _cell_height = height;
    }

private:
    SurfacePlacement _surface_placement;
    std::shared_ptr<NObj> _walk_area;
    int _cell_width = 0;
    int _cell_height = 0;
};

} // namespace krw
