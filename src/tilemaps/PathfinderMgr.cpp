#include "tilemaps/PathfinderMgr.h"

#include "core/ManagerTrace.h"

namespace krw {

CPathfinderMgr::CPathfinderMgr() { ManagerTrace::Created("CPathfinderMgr"); }

CPathfinderMgr::~CPathfinderMgr() { ManagerTrace::Destroyed("CPathfinderMgr"); }

void CPathfinderMgr::Update() { ManagerTrace::Called("CPathfinderMgr::Update"); }

void CPathfinderMgr::update_transform(NObj& obj)
{
    if (_surface_placement)
        _surface_placement(obj);
}

} // namespace krw

namespace krw {

CoreMath::Vector2<int> CPathfinderMgr::CellToPixel(int x, int y) const
{
    const float px = static_cast<float>(_cell_width) * 0.5f + static_cast<float>(x * _cell_width);
    const float py = static_cast<float>(_cell_height) * 0.5f + static_cast<float>(y * _cell_height);
    return {static_cast<int>(px), static_cast<int>(py)};
}

} // namespace krw
