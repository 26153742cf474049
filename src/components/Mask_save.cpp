/*
 * Saves a mask as its name and apply type, and restores both while mask_obj stays null.
 */
#include "components/ComponentSave.h"
#include "components/Mask.h"
#include "foundation/HelperXML.h"

#include <pugixml.hpp>

namespace krw {

void CMask::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CMask");
    NHelperXML::WriteText(node, "mask_name", mask_name);
    NHelperXML::WriteInt(node, "apply_type", apply_type);
}

std::unique_ptr<CMask> CMask::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CMask"))
        return nullptr;
    auto mask = std::make_unique<CMask>();
    mask->mask_name = NHelperXML::ReadText(component_node, "mask_name");
    // Without a saved value the result equals a default-constructed CMask, so such an element cuts
    // normally.
    mask->apply_type = NHelperXML::ReadInt(component_node, "apply_type", kApplyNormal);
    return mask;
}

} // namespace krw
