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
