/*
 * Saves the stored play state as its enum number and checks the number on the way back in.
 */
#include "components/ComponentSave.h"
#include "components/Playable.h"
#include "foundation/HelperXML.h"

#include "foundation/DataCheck.h"

#include <fmt/format.h>
#include <pugixml.hpp>

namespace krw {

void CPlayable::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CPlayable");
    // The object's own state, not the effective one, so a parent's pause is not written into its
    // children.
    NHelperXML::WriteInt(node, "_state", static_cast<int32_t>(_state));
}

std::unique_ptr<CPlayable> CPlayable::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CPlayable"))
        return nullptr;
    auto playable = std::make_unique<CPlayable>(PlayState::not_started);
    const int32_t state = NHelperXML::ReadInt(component_node, "_state", static_cast<int32_t>(PlayState::not_started));
    // Checked before the cast because PlayState is one byte wide: 5 passes as playing, 6 is
    // refused, and 256 would otherwise wrap to 0, unknown.
    if (state >= 0 && state <= static_cast<int32_t>(PlayState::playing))
        playable->_state = static_cast<PlayState>(state);
    else
        KRW_DATA_CHECK_FAILED("_state >= 0 && _state <= PlayState::playing", fmt::format("_state: {}", state));
    return playable;
}

} // namespace krw
