#include "sprites/effects/NMask.h"

#include "foundation/HelperXML.h"
#include "sprites/SavedValues.h"

#include <pugixml.hpp>

namespace krw {

void NMask::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    NHelperXML::WriteText(properties, "mask_filepath_or_anim_name", mask_filepath_or_anim_name);
    NHelperXML::WriteText(properties, "mask_overlay_filepath_or_anim_name", mask_overlay_filepath_or_anim_name);
}

std::shared_ptr<NMask> NMask::CreateFromData(const pugi::xml_node& obj_node)
{
    if (!SavedValues::CheckObjNode(obj_node))
        return nullptr;
    // Made again from its images (which the picture component resolves and confines to
    // the game's folders), then given its saved placement, colour and picture.
    const pugi::xml_node properties = obj_node.child("properties");
    const std::wstring overlay = NHelperXML::ReadText(properties, "mask_overlay_filepath_or_anim_name");
    const std::wstring mask = NHelperXML::ReadText(properties, "mask_filepath_or_anim_name");
    std::shared_ptr<NMask> obj = Create(SavedValues::SavedName(obj_node), mask, overlay);
    if (!obj || !SavedValues::RestoreBase(*obj, obj_node))
        return nullptr;
    return obj;
}

} // namespace krw
