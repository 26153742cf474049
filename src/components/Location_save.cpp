/*
 * Writes the four location fields under one CLocation element and reads them back over a newly
 * constructed object.
 */
#include "components/ComponentSave.h"
#include "components/Location.h"
#include "foundation/HelperXML.h"

#include <pugixml.hpp>

namespace krw {

void CLocation::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CLocation");
    NHelperXML::WriteText(node, "screenspace_name", screenspace_name);
    NHelperXML::WriteInt(node, "screenspace_index", screenspace_index);
    NHelperXML::WriteInt(node, "parser_unique_id", parser_unique_id);
    NHelperXML::WriteText(node, "created_at", created_at);
}

std::unique_ptr<CLocation> CLocation::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CLocation"))
        return nullptr;
    // The constructor has already stamped the place and moment of the load, so each field must be
    // overwritten below; one left out would silently keep that stamp.
    auto location = std::make_unique<CLocation>();
    location->screenspace_name = NHelperXML::ReadText(component_node, "screenspace_name");
    // Missing ids are "none": 0 would name the main parser.
    location->screenspace_index = NHelperXML::ReadInt(component_node, "screenspace_index", -1);
    // The id is taken as saved; the next Update_First resets it to -1 if no parser answers to it.
    location->parser_unique_id = NHelperXML::ReadInt(component_node, "parser_unique_id", -1);
    location->created_at = NHelperXML::ReadText(component_node, "created_at");
    return location;
}

} // namespace krw
