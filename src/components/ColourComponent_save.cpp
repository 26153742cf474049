/*
 * Saves a colour as a "CColour" element with one "_val" child and loads it back from there.
 */
#include "components/ColourComponent.h"
#include "components/ComponentSave.h"

#include <pugixml.hpp>

namespace krw {

void CColour::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CColour");
    ComponentSave::WriteChild(node, "_val", _val);
}

std::unique_ptr<CColour> CColour::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CColour"))
        return nullptr;
    auto colour = std::make_unique<CColour>();
    // The result is ignored, so a missing child still yields a component, with its initial colour.
    KRW_READ_COMPONENT_CHILD(component_node, "_val", colour->_val);
    return colour;
}

} // namespace krw
