#include "components/ComponentSave.h"
#include "components/Node.h"
#include "foundation/HelperXML.h"
#include "gamestate/SavedCommandRule.h"

#include <pugixml.hpp>

namespace krw {

void CNode::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CNode");
    NHelperXML::WriteText(node, "_on_destroy", _on_destroy);
}

std::unique_ptr<CNode> CNode::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CNode"))
        return nullptr;
    auto node = std::make_unique<CNode>();
    node->_on_destroy = NHelperXML::ReadText(component_node, "_on_destroy");
    // The line runs when the object is destroyed: from a save file it comes back only where
    // the game's scripts hold it, or a crafted save would run any command.
    if (!KeepSavedCommand(node->_on_destroy, L"CNode _on_destroy"))
        node->_on_destroy.clear();
    return node;
}

} // namespace krw
