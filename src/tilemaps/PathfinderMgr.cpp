/*
 * Keeps one scene object as the walk area and answers questions about its cells: where they lie in
 * pixels and in the world, whether they can be walked on or are taken, and which straight walk
 * joins two of them. The tracked name decides which object that is; Update resolves it and has
 * setWalkArea rebuild the cells when it leads to a new object. Walkable cells are read when a tile
 * layer is set, while taken cells are gathered by Update, so a path is only as fresh as the last
 * Update.
 */
#include "tilemaps/PathfinderMgr.h"

#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "core/ManagerTrace.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "render/RenderOrder.h"
#include "tilemaps/NTilelayer.h"
#include "tilemaps/TilemapBuffer.h"

#include <cstdlib>

#include <fmt/format.h>
#include <glm/vec4.hpp>

namespace krw {

CPathfinderMgr::CPathfinderMgr()
{
    ManagerTrace::Created("CPathfinderMgr");
    // This callback and the one below capture this, so the manager has to stay at its address
    // while they are installed.
    _surface_placement = [this](NObj& obj) { PlaceOnSurface(obj); };
    // The draw order sorts objects on the walk grid by their cells. Without a walk area it
    // reports a cell once per object itself, so this query stays silent then.
    SetSortCellToWorld([this](int x, int y) -> std::optional<CoreMath::Vector3<float>> {
        if (!_walk_area)
            return std::nullopt;
        return CellToWorld(x, y);
    });
}

CPathfinderMgr::~CPathfinderMgr()
{
    // The installed query points at this manager; left in place, a later sort would call into a
    // destroyed object.
    SetSortCellToWorld(nullptr);
    ManagerTrace::Destroyed("CPathfinderMgr");
}

void CPathfinderMgr::Update()
{
    ManagerTrace::Called("CPathfinderMgr::Update");
    // A copy, because setWalkArea and the branch below write the tracked variable while the name
    // is still in use.
    const std::wstring name = _walk_tilelayer_name.getCurVal();
    // Result 1 means that no object bears the name; 2 with a non-empty name means that the cells
    // have to be rebuilt from the object found.
    const int update_result = RefreshObjCacheByName(_walk_area, name);
    if (update_result == 1)
    {
        // A walk area whose object has gone is forgotten, even if an object of that name
        // comes back later.
        _walk_tilelayer_name.setCurVal(std::wstring());
    }
    else if (update_result == 2 && !name.empty())
    {
        if (!setWalkArea(name))
            KRW_FRAME_DATA_CHECK_FAILED("setWalkArea(_walk_tilelayer_name_new)", NHelper::toUtf8(name));
    }
    // A model has no grid cells to take, so the gathering is done for a tile layer only.
    if (_walk_area && _walk_area->GetNType() == NType::tilemap_layer)
        RebuildOccupancy();
}

// Starting from an empty map frees the cells that objects have left, without any bookkeeping by
// those objects. A character on (4, 2) whose route begins with (5, 2) takes both: row 2 is entered
// under column 4 and under column 5.
void CPathfinderMgr::RebuildOccupancy()
{
    _occupancy.clear();
    for (const std::shared_ptr<NObj>& obj : CObjHelper::getObjsWithNTypes({NType::tilemap_cg, NType::tilemap_char}))
    {
        const CTileConfiguration* tiles = obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CTileConfiguration>();
        if (tiles == nullptr)
            continue;
        _occupancy[tiles->current_tile_x_y.x].insert(tiles->current_tile_x_y.y);
        // The cell it is stepping into is taken as well.
        if (!tiles->destination_route.empty())
            _occupancy[tiles->destination_route.front().x].insert(tiles->destination_route.front().y);
    }
}

bool CPathfinderMgr::setWalkArea(const std::wstring& name)
{
    const std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(name);
    if (!obj)
    {
        Log(LogType::Error, fmt::format(L"could not find obj: {} that can be a walkable area (tile layer)", name));
        return false;
    }
    if (obj->GetNType() == NType::model)
        return setWalkArea_Model(name);
    if (obj->GetNType() != NType::tilemap_layer)
    {
        Log(LogType::Error, fmt::format(L"could not find obj: {} that can be a walkable area (tile layer)", name));
        return false;
    }
    // The name and type checks come before this line, so a name refused by them leaves the earlier
    // cells in place.
    _walkable_cells.clear();
    if (RefreshObjCacheByName(_walk_area, name) == 1)
    {
        KRW_FAILED_CHECK("update_result != ReferenceObject::UpdateResult::object_with_name_not_found", "");
        return false;
    }
    // The cast relies on the type test above, which lets only tile layers through.
    auto& layer = static_cast<NTilelayer&>(*obj);
    CTilemapBuffer* buffer = layer.Buffer();
    if (buffer == nullptr)
        return false;
    // A layer name that the map does not have leaves the set empty, so no cell is walkable.
    if (const auto found = buffer->_layer_info.find(layer.GetLayerName()); found != buffer->_layer_info.end())
    {
        const std::vector<int32_t>& data = found->second.data;
        // Row-major: the index is already y x width + x.
        for (size_t i = 0; i < data.size(); ++i)
            if (data[i] != 0)
                _walkable_cells.insert(static_cast<int>(i));
    }
    // IsWalkable forms its index with this width, so width and cells have to come from the same
    // buffer. At width 10, tile 23 is cell (3, 2), as 2 x 10 + 3 = 23.
    _grid_width = buffer->_width;
    _grid_height = buffer->_height;
    _cell_width = buffer->_tile_width;
    _cell_height = buffer->_tile_height;
    _walk_tilelayer_name.setCurVal(name);
    return true;
}

bool CPathfinderMgr::HasWalkAreaObj()
{
    // Not a plain getter: this can forget the name, swap the held object or rebuild the cells
    // before the answer is given.
    Update();
    return _walk_area != nullptr;
}

std::shared_ptr<NObj> CPathfinderMgr::GetWalkAreaObj() const
{
    if (!_walk_area)
        KRW_FAILED_CHECK("obj != nullptr", "");
    return _walk_area;
}

void CPathfinderMgr::ClearWalkArea()
{
    // The name has to go along with the object, or the next Update would look the object up again.
    _walk_tilelayer_name.setCurVal(std::wstring());
    RefreshObjCacheByName(_walk_area, std::wstring());
}

void CPathfinderMgr::update_transform(NObj& obj)
{
    // Calling an empty std::function throws, and an empty placement is allowed.
    if (_surface_placement)
        _surface_placement(obj);
}

// With cells 15 wide, x = 2 gives 7.5 + 30 = 37.5 and so pixel 37. Truncation goes toward zero, so
// x = -1 gives -7.5 and then -7.
CoreMath::Vector2<int> CPathfinderMgr::CellToPixel(int x, int y) const
{
    const float px = static_cast<float>(_cell_width) * 0.5f + static_cast<float>(x * _cell_width);
    const float py = static_cast<float>(_cell_height) * 0.5f + static_cast<float>(y * _cell_height);
    return {static_cast<int>(px), static_cast<int>(py)};
}

std::optional<CoreMath::Vector2<int>> CPathfinderMgr::CellToWalkAreaPixel(int x, int y) const
{
    if (!_walk_area)
    {
        Log(LogType::Error, L"attempting to get pixel info from walkarea, without walkarea object");
        return std::nullopt;
    }
    return CellToPixel(x, y);
}

std::optional<CoreMath::Vector3<float>> CPathfinderMgr::CellToWorld(int x, int y) const
{
    const std::optional<CoreMath::Vector2<int>> pixel = CellToWalkAreaPixel(x, y);
    if (!pixel)
        return std::nullopt;
    CTransform* transform = _walk_area->GetAbstractState(NStateGetMethod::GET).FindComponent<CTransform>();
    if (transform == nullptr)
        return std::nullopt;
    // The fourth component is 1 so that the matrix's translation applies to the point.
    const glm::vec4 world =
        transform->GetWorldMatrix() * glm::vec4(static_cast<float>(pixel->x), static_cast<float>(pixel->y), 0.0f, 1.0f);
    return CoreMath::Vector3<float>{world.x / world.w, world.y / world.w, world.z / world.w};
}

bool CPathfinderMgr::IsInGrid(const Cell& cell) const
{
    // While the grid size is still 0 x 0, no cell passes, so nothing is walkable.
    return cell.x >= 0 && cell.x < _grid_width && cell.y >= 0 && cell.y < _grid_height;
}

bool CPathfinderMgr::IsWalkable(const Cell& cell) const
{
    // A cell outside the grid is never walkable: its index y * width + x would name a cell
    // of another row (x = -1 the last cell of the row above), so a walk from a start
    // outside the grid would cross cells it never touches.
    return IsInGrid(cell) && _walkable_cells.count(cell.y * _grid_width + cell.x) != 0;
}

bool CPathfinderMgr::IsTaken(const Cell& cell) const
{
    // Looking up with find keeps a mere question from adding an empty column, as operator[] would.
    const auto column = _occupancy.find(cell.x);
    return column != _occupancy.end() && column->second.count(cell.y) != 0;
}

// From (1, 1) to (3, 2) the row walk adds (2, 1) and (3, 1), then the column walk adds (3, 2),
// giving four cells with the start. One blocked cell makes the whole result empty; there is no
// partial path and no attempt to go column first.
std::deque<CPathfinderMgr::Cell> CPathfinderMgr::GetStraightPath(const Cell& from, const Cell& to) const
{
    if (from.x == to.x && from.y == to.y)
        return {from};
    // The start cell is tested neither for range nor for walkability: it is the walker's.
    std::deque<Cell> path{from};
    // Each step moves before it tests and appends, so the cell passed in is neither checked nor
    // added again.
    const auto walk = [&](Cell cell, int steps, int dx, int dy) {
        for (int k = 0; k < steps; ++k)
        {
            cell.x += dx;
            cell.y += dy;
            if (!IsWalkable(cell) || IsTaken(cell))
                return false;
            path.push_back(cell);
        }
        return true;
    };
    if (to.x != from.x)
    {
        if (to.x < 0 || to.x >= _grid_width)
            return {};
        if (!walk(from, std::abs(to.x - from.x), to.x > from.x ? 1 : -1, 0))
            return {};
    }
    if (to.y != from.y)
    {
        if (to.y < 0 || to.y >= _grid_height)
            return {};
        // Starts at the corner cell, which is already in the path as the end of the row walk, or
        // as the start when x does not change.
        if (!walk({to.x, from.y}, std::abs(to.y - from.y), 0, to.y > from.y ? 1 : -1))
            return {};
    }
    return path;
}

} // namespace krw
