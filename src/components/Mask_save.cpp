#include "components/ComponentSave.h"
#include "components/Mask.h"

#include <pugixml.hpp>

namespace krw {

void CMask::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CMask");
    ComponentSave::WriteText(node, "mask_name", mask_name);
    ComponentSave::WriteInt(node, "apply_type", apply_type);
}

std::unique_ptr<CMask> CMask::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CMask"))
        return nullptr;
    auto mask = std::make_unique<CMask>();
    mask->mask_name = ComponentSave::ReadText(component_node, "mask_name");
    mask->apply_type = ComponentSave::ReadInt(component_node, "apply_type", kApplyNormal);
    return mask;
}

} // namespace krw
