/*
 * Writes a clickable's state machine, command lines, alpha threshold and pending command id as one
 * XML element, and builds a clickable from such an element. Loading starts from a
 * default-constructed object and lays the stored values over it, so the two functions must agree
 * on element and attribute names. The touch mode is not written, so a loaded clickable has the
 * engine-wide default that the constructor reads.
 */
#include "components/Clickable.h"
#include "components/ComponentSave.h"
#include "foundation/HelperXML.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SavedCommandRule.h"

#include <fmt/xchar.h>
#include <pugixml.hpp>

namespace krw {

namespace {

// A saved state inside 0 to 4; anything else is an error line and the fallback.
std::optional<CClickable::State> ReadState(const pugi::xml_node& node, const char* name)
{
    if (!NHelperXML::HasValue(node, name))
        return std::nullopt;
    // The -1 default lies outside the range, so an attribute that is absent would fail the check
    // below; 4 passes as released, 5 is reported.
    const int32_t value = node.attribute(name).as_int(-1);
    if (value < 0 || value > static_cast<int32_t>(CClickable::State::released))
    {
        KRW_DATA_CHECK_FAILED("state >= CClickable::State::idle && state <= CClickable::State::released",
                              fmt::format("{}: {}", name, node.attribute(name).value()));
        return std::nullopt;
    }
    return static_cast<CClickable::State>(value);
}

} // namespace

void CClickable::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CClickable");
    NHelperXML::WriteInt(node, "state", static_cast<int32_t>(state));
    NHelperXML::WriteInt(node, "state_prev", static_cast<int32_t>(state_prev));
    // Written only when set, because absence means no forced state, while a stored 0 forces idle.
    if (state_forced)
        NHelperXML::WriteInt(node, "state_forced", static_cast<int32_t>(*state_forced));
    NHelperXML::WriteText(node, "on_touch_start_krw_command", on_touch_start_krw_command);
    NHelperXML::WriteText(node, "on_touch_exit_krw_command", on_touch_exit_krw_command);
    NHelperXML::WriteText(node, "on_clicked_up_krw_command", on_clicked_up_krw_command);
    NHelperXML::WriteFloat(node, "touch_min_alpha", touch_min_alpha);
    if (waiting_for_parse_info_id)
        NHelperXML::WriteInt(node, "waiting_for_parse_info_id", *waiting_for_parse_info_id);
}

std::unique_ptr<CClickable> CClickable::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CClickable"))
        return nullptr;
    auto clickable = std::make_unique<CClickable>();
    // Assigned directly, not through UpdateState, so loading runs no callable and offers no pick
    // candidate.
    clickable->state = ReadState(component_node, "state").value_or(clickable->state);
    clickable->state_prev = ReadState(component_node, "state_prev").value_or(clickable->state_prev);
    clickable->state_forced = ReadState(component_node, "state_forced");
    // The first entry spells out std::pair to fix the element type for the other two.
    for (auto [name, command] : {std::pair{"on_touch_start_krw_command", &CClickable::on_touch_start_krw_command},
                                 {"on_touch_exit_krw_command", &CClickable::on_touch_exit_krw_command},
                                 {"on_clicked_up_krw_command", &CClickable::on_clicked_up_krw_command}})
    {
        std::wstring text = NHelperXML::ReadText(component_node, name);
        // A command that is turned down leaves its member empty, and the rest still loads.
        if (KeepSavedCommand(text, fmt::format(L"CClickable {}", NHelper::fromUtf8(name))))
            (*clickable).*command = std::move(text);
    }
    clickable->touch_min_alpha = NHelperXML::ReadFloat(component_node, "touch_min_alpha", clickable->touch_min_alpha);
    // Without the attribute the id stays unset, so IsInteractable has no queued command to wait
    // for.
    if (NHelperXML::HasValue(component_node, "waiting_for_parse_info_id"))
        clickable->waiting_for_parse_info_id = component_node.attribute("waiting_for_parse_info_id").as_int();
    return clickable;
}

} // namespace krw
