/*
 * Writes a trackbar into an XML node and builds one again from it. The base object's data goes on
 * the node itself and the trackbar's own state into a properties child, under the names the loader
 * reads back. Loading makes the object by name, restores the base part, fills the state and runs
 * Init last, on the full state. A failing step ends it with a null pointer.
 */
#include "input/Trackbar.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"

#include <pugixml.hpp>

namespace krw {

void NTrackbar::SaveToData(pugi::xml_node obj_node)
{
    // The backlog makes its scroll bar again when it is loaded.
    if (GetName() == kBacklogScrollbar)
        return;
    NObj::SaveToData(obj_node);
    const sTrackbar& state = GetState();
    pugi::xml_node properties = obj_node.append_child("properties");
    // This appends a UIBasicRes element inside properties, so the loader has to be handed
    // properties too, not obj_node.
    state.resources.SaveToData(properties);
    state.position_range.SaveToData(properties.append_child("position_range"));
    properties.append_attribute("is_horizontal").set_value(state.is_horizontal);
    NHelperXML::WriteText(properties, "trackVarName", state.trackVarName);
    state.trackVarRange.SaveToData(properties.append_child("trackVarRange"));
    properties.append_attribute("ignore_transparent_pixels").set_value(state.ignore_transparent_pixels);
}

std::shared_ptr<NTrackbar> NTrackbar::CreateFromData(const pugi::xml_node& obj_node)
{
    // Saves come from outside: a broken element is an error line and no trackbar.
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    const std::string nameText = obj_node.attribute("name").as_string();
    const std::wstring name = NHelper::fromUtf8(nameText);
    const pugi::xml_node properties = obj_node.child("properties");
    auto obj = std::make_shared<NTrackbar>(name);
    if (!obj->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    // A missing UIBasicRes element rejects the trackbar, while a missing attribute in it only
    // leaves that text empty.
    const std::optional<UIBasicRes> resources = UIBasicRes::InitFromData(properties);
    if (!resources)
    {
        KRW_DATA_CHECK_FAILED("resources", "");
        return nullptr;
    }
    sTrackbar& state = obj->GetState();
    state.resources = *resources;
    // Each vector reads as (0, 0) first, so a missing element (reported by the vector's
    // loader) or attribute reads as 0.
    state.position_range = {0, 0};
    state.position_range.LoadFromData(properties.child("position_range"));
    state.trackVarRange = {0, 0};
    state.trackVarRange.LoadFromData(properties.child("trackVarRange"));
    // Both flags fall back to false when the attribute is absent, so such a save loads as a
    // trackbar that is not horizontal.
    state.is_horizontal = NHelperXML::ReadBool(properties, "is_horizontal", false);
    state.ignore_transparent_pixels = NHelperXML::ReadBool(properties, "ignore_transparent_pixels", false);
    state.trackVarName = NHelperXML::ReadText(properties, "trackVarName");
    if (!obj->Init())
        return nullptr;
    return obj;
}

} // namespace krw
