/*
 * Writes the flow's direction, speed and offset into a "properties" element beside the base
 * object's data, and builds an object again from the same names. The loader restores the base
 * first and then fills the record.
 */
#include "sprites/effects/NFlowCG.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "sprites/SavedValues.h"

#include <pugixml.hpp>

namespace krw {

void NFlowCG::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    const sFlowCG& state = GetState();
    pugi::xml_node properties = obj_node.append_child("properties");
    NHelperXML::WriteInt(properties, "direction", state.direction);
    NHelperXML::WriteFloat(properties, "move_units_per_second", state.move_units_per_second);
    pugi::xml_node offset = properties.append_child("offset_px");
    NHelperXML::WriteFloat(offset, "x", state.offset_px.x);
    NHelperXML::WriteFloat(offset, "y", state.offset_px.y);
}

std::shared_ptr<NFlowCG> NFlowCG::CreateFromData(const pugi::xml_node& obj_node)
{
    if (!SavedValues::CheckObjNode(obj_node))
        return nullptr;
    auto obj = std::make_shared<NFlowCG>(SavedValues::SavedName(obj_node));
    if (!SavedValues::RestoreBase(*obj, obj_node))
        return nullptr;
    constexpr std::string_view kLoader = "NFlowCG::CreateFromData";
    // When "properties" is missing pugixml returns an empty node, so the reads below fall back to
    // their defaults: a still picture at offset 0.
    const pugi::xml_node properties = obj_node.child("properties");
    sFlowCG& state = obj->GetState();
    // The range 0 to 255 makes the cast to uint8_t lossless: a saved 300 becomes 255 and still
    // means a flow along y, where a bare cast would give 44.
    state.direction = static_cast<uint8_t>(SavedValues::Int(properties, "direction", 0, 0, 255, kLoader));
    state.move_units_per_second = SavedValues::Float(properties, "move_units_per_second", 0.f, kLoader);
    state.offset_px = SavedValues::Vector2(properties, "offset_px", {0.f, 0.f}, kLoader);
    return obj;
}

} // namespace krw
