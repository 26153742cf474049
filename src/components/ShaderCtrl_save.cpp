/*
 * Saves the chain by letting each effect write itself under one element, and restores it by
 * handing the child elements to NShader in document order.
 */
#include "components/ComponentSave.h"
#include "components/ShaderCtrl.h"
#include "render/NShader.h"

#include <pugixml.hpp>

namespace krw {

void CShaderCtrl::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CShaderCtrl");
    for (const std::shared_ptr<NShader>& shader : _shaders)
        shader->Save(node);
}

std::unique_ptr<CShaderCtrl> CShaderCtrl::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CShaderCtrl"))
        return nullptr;
    auto control = std::make_unique<CShaderCtrl>();
    for (const pugi::xml_node& child : component_node.children())
    {
        if (child.type() != pugi::node_element)
            continue;
        // Pushed directly instead of through AddShader, which would advance the whole chain once
        // for each effect loaded.
        if (std::shared_ptr<NShader> shader = NShader::CreateFromData(child))
            control->_shaders.push_back(std::move(shader));
    }
    return control;
}

} // namespace krw
