/*
 * Writes the tile placement, the remaining route and the stored command to XML and builds a
 * component from them again. Both directions must use the same element names, and the order of the
 * route's nodes is the order of the walk.
 */
#include "components/ComponentSave.h"
#include "components/TileConfiguration.h"
#include "foundation/HelperXML.h"

#include "foundation/DataCheck.h"
#include "gamestate/SavedCommandRule.h"

#include <pugixml.hpp>

namespace krw {

void CTileConfiguration::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CTileConfiguration");
    pugi::xml_node route = node.append_child("destination_route");
    // Written from front to back; the reader appends in the same order, so the next cell to walk
    // stays first.
    for (const CoreMath::Vector2<int>& cell : destination_route)
        cell.SaveToData(route.append_child("node"));
    NHelperXML::WriteInt(node, "direction", direction);
    ComponentSave::WriteChild(node, "offset_from_tile_center", offset_from_tile_center);
    ComponentSave::WriteChild(node, "current_tile_x_y", current_tile_x_y);
    NHelperXML::WriteText(node, "command_after_movement", command_after_movement);
}

std::unique_ptr<CTileConfiguration> CTileConfiguration::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CTileConfiguration"))
        return nullptr;
    auto tiles = std::make_unique<CTileConfiguration>();
    for (const pugi::xml_node& cell : component_node.child("destination_route").children())
    {
        if (std::string_view(cell.name()) != "node")
        {
            KRW_DATA_CHECK_FAILED("tstring(child.name()) == L\"node\"", "");
            // The half-filled component is released with its unique_ptr, so the caller never sees
            // part of a route.
            return nullptr;
        }
        tiles->destination_route.emplace_back(cell);
    }
    tiles->direction = NHelperXML::ReadInt(component_node, "direction", tiles->direction);
    KRW_READ_COMPONENT_CHILD(component_node, "offset_from_tile_center", tiles->offset_from_tile_center);
    KRW_READ_COMPONENT_CHILD(component_node, "current_tile_x_y", tiles->current_tile_x_y);
    tiles->command_after_movement = NHelperXML::ReadText(component_node, "command_after_movement");
    // A refused command is only emptied: route, direction and cell are kept, and
    // ExecuteCommandAfterMovement then does nothing.
    if (!KeepSavedCommand(tiles->command_after_movement, L"CTileConfiguration command_after_movement"))
        tiles->command_after_movement.clear();
    return tiles;
}

} // namespace krw
