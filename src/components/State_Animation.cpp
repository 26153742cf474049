/*
 * Copies the component and writes its animation name into a save, as the _state_name text of an
 * element called CState_Animation that is added under the given node.
 */
#include "components/State_Animation.h"

#include "components/ComponentSave.h"
#include "foundation/HelperXML.h"

#include <pugixml.hpp>

namespace krw {

CState_Animation::~CState_Animation() = default;

std::unique_ptr<CComponent> CState_Animation::Clone() const
{
    return std::make_unique<CState_Animation>(*this);
}

void CState_Animation::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CState_Animation");
    NHelperXML::WriteText(node, "_state_name", _state_name);
}

} // namespace krw
