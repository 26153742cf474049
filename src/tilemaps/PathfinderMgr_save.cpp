// The "CPathfinderMgr" element of a save document: the walk area's name. The cells and the
// surface are not saved; the first Update after a load rebuilds them from the named object.

#include "tilemaps/PathfinderMgr.h"

#include "foundation/DataCheck.h"
#include "foundation/HelperXML.h"

#include <pugixml.hpp>

namespace krw {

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
        KRW_DATA_CHECK_FAILED("node", "");
        return false;
    }
    _walk_tilelayer_name.setCurVal(NHelperXML::ReadText(mgrNode, "_walk_tilelayer_name"));
    _walk_area.reset();
    return true;
}

} // namespace krw
