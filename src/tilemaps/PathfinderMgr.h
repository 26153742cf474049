#pragma once
// CPathfinderMgr: the walk area of the scene and the walks on it. The walk area is one
// object named by a line-tracked name: a tile layer, whose non-empty tiles are the
// walkable cells of a grid, or a model, whose vertices form a surface that objects with a
// CTerrain are held on. On a grid it knows which cells tile sprites and tile characters
// take, turns cells into pixel and world positions, and gives the straight walk between
// two cells (along the row first, then the column) or none when a cell on the way is not
// walkable or is taken. There is no graph search.
//
// The engine core creates it after the collider manager, calls Update every update and
// destroys it at close. Only the walk area's name is saved; the cells and the surface are
// rebuilt from the named object by the first Update after a load.
//
// Where the members are defined: PathfinderMgr.cpp (walk area, grid, paths),
// PathfinderMgr_terrain3d.cpp (the model surface), PathfinderMgr_save.cpp (the save
// element).
//
// Core thread only.

#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "gamestate/LineTrackVar.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace pugi {
class xml_node;
}

namespace krw {

class NFilepath;
class NObj;

class CPathfinderMgr : public CoreUtility::Singleton<CPathfinderMgr>
{
public:
    using Cell = CoreMath::Vector2<int>;
    // x -> z -> the y values of the surface samples at (x, z), in the model's own space.
    using PositionGrid = std::map<float, std::map<float, std::set<float>>>;

    // Puts an object on the surface of the 3D walk area (with its CTerrain's _offset_y
    // taken off its world centre's y).
    using SurfacePlacement = std::function<void(NObj& obj)>;

    CPathfinderMgr();
    virtual ~CPathfinderMgr();

    // Per update: re-resolves the walk-area object by name. A name whose object is gone is
    // forgotten for good; a name that now finds a (new) object rebuilds the cells from it.
    // While the walk area is a tile layer, the cells taken by tile objects are gathered
    // anew.
    void Update();
    // Makes the named tile layer (or model) the walk area. False after an error line when
    // no object bears the name or it is neither; the earlier cells stay then.
    bool setWalkArea(const std::wstring& name);
    // Makes the named model the walk area, its vertices the surface.
    bool setWalkArea_Model(const std::wstring& name);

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

    // Places the object on the 3D walk area through the installed placement (the
    // manager's own surface placement unless a test installs another).
    void update_transform(NObj& obj);
    // The placement update_transform runs; empty: none.
    void SetSurfacePlacement(SurfacePlacement placement) { _surface_placement = std::move(placement); }
    // The manager's own placement: holds the object on the model surface, nothing while the
    // walk area is not a model.
    void PlaceOnSurface(NObj& obj);

    // The pixel centre of a cell of the walk grid: ((x + 0.5) x cell width, (y + 0.5) x
    // cell height), the product formed in integers, the sum in single precision, then
    // truncated.
    CoreMath::Vector2<int> CellToPixel(int x, int y) const;
    // CellToPixel while a walk-area object is held; none after an error line otherwise.
    std::optional<CoreMath::Vector2<int>> CellToWalkAreaPixel(int x, int y) const;
    // The cell's pixel centre carried into the world by the walk-area object's transform;
    // none without a walk-area object.
    std::optional<CoreMath::Vector3<float>> CellToWorld(int x, int y) const;
    // The straight walk from one cell to another, both included: along x first, then along
    // y. Empty when the target or the start lies outside the grid, or a cell on the way is
    // not walkable or is taken. A walk from a cell to itself is that cell.
    std::deque<Cell> GetStraightPath(const Cell& from, const Cell& to) const;

    // The walk grid's cell size in pixels (the tile layer's tile size; 0 while no walk
    // area sets it).
    int GetCellWidth() const { return _cell_width; }
    int GetCellHeight() const { return _cell_height; }
    void SetCellSize(int width, int height)
    {
        _cell_width = width;
        _cell_height = height;
    }
    // The grid size in cells.
    int GetGridWidth() const { return _grid_width; }
    int GetGridHeight() const { return _grid_height; }
    bool IsWalkable(const Cell& cell) const;
    bool IsTaken(const Cell& cell) const;
    const PositionGrid& GetPositionGrid() const { return _positions; }

private:
    bool IsInGrid(const Cell& cell) const;
    // Marks the cells tile sprites and tile characters stand on and step into.
    void RebuildOccupancy();

    std::unordered_set<int> _walkable_cells;
    int _grid_width = 0;
    int _grid_height = 0;
    int _cell_width = 0;
    int _cell_height = 0;
    PositionGrid _positions;
    SurfacePlacement _surface_placement;
    std::shared_ptr<NObj> _walk_area;
    // x -> the rows taken in that column.
    std::unordered_map<int, std::unordered_set<int>> _occupancy;
};

// The surface samples of a model file: every vertex of the meshes it draws, carried to
// where the model draws it. None when the file cannot be fetched or read.
std::optional<CPathfinderMgr::PositionGrid> fetch_position_data(const NFilepath& path);

} // namespace krw
