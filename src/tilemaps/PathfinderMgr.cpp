#include "tilemaps/PathfinderMgr.h"

#include "core/ManagerTrace.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/HelperXML.h"
#include "objects/ObjHelper.h"

#include <pugixml.hpp>

namespace krw {

CPathfinderMgr::CPathfinderMgr() { ManagerTrace::Created("CPathfinderMgr"); }

CPathfinderMgr::~CPathfinderMgr() { ManagerTrace::Destroyed("CPathfinderMgr"); }

void CPathfinderMgr::Update()
{
    ManagerTrace::Called("CPathfinderMgr::Update");
    const std::wstring name = _walk_tilelayer_name.getCurVal();
    // A walk area whose object has gone is forgotten, even if an object of that name comes
    // back later.
    if (RefreshObjCacheByName(_walk_area, name) == 1)
        _walk_tilelayer_name.setCurVal(std::wstring());
}

bool CPathfinderMgr::HasWalkAreaObj()
{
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
    _walk_tilelayer_name.setCurVal(std::wstring());
    RefreshObjCacheByName(_walk_area, std::wstring());
}

bool CPathfinderMgr::SaveToData(pugi::xml_node node) const
{
    NHelperXML::WriteText(node.append_child("CPathfinderMgr"), "_walk_tilelayer_name", _walk_tilelayer_name.getCurVal());
    return true;
}

bool CPathfinderMgr::CreateFromData(const pugi::xml_node& node)
{
    const pugi::xml_node mgrNode = node.child("CPathfinderMgr");
    if (!mgrNode)
    {
        KRW_DATA_CHECK_FAILED("node", "CPathfinderMgr");
        return false;
    }
    _walk_tilelayer_name.setCurVal(NHelperXML::ReadText(mgrNode, "_walk_tilelayer_name"));
    _walk_area.reset();
    return true;
}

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
