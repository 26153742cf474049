/*
 * Writes a tween control as one CTweenCtrl element and rebuilds it from there. Reading goes by
 * child name, so the groups may come in any order and unknown children are skipped. Requested
 * exclusions and the stack's elapsed time are not written: a loaded control has no requests, and
 * its front entry waits its full time again.
 */
#include "components/ComponentSave.h"
#include "components/TweenCtrl.h"
#include "foundation/HelperXML.h"

#include "foundation/DataCheck.h"
#include "gamestate/SavedCommandRule.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <pugixml.hpp>
#include <vector>

namespace krw {

void CTweenCtrl::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CTweenCtrl");
    for (const TweenInfo& tween : _tween_list)
        tween.SaveToData(node);

    // Sorted, so that a save has the same bytes on every run.
    std::vector<int32_t> forced;
    for (TweenType type : _excluded_tween_types_forced)
        forced.push_back(static_cast<int32_t>(type));
    std::sort(forced.begin(), forced.end());
    pugi::xml_node forcedNode = node.append_child("_excluded_tween_types_forced");
    for (int32_t type : forced)
        NHelperXML::WriteInt(forcedNode.append_child("val"), "val", type);

    pugi::xml_node stackNode = node.append_child("_tween_stack");
    // Queue order must be kept, since each wait counts from the entry before it.
    for (const TweenStackEntry& entry : _tween_stack)
    {
        pugi::xml_node val = stackNode.append_child("val");
        NHelperXML::WriteFloat(val, "wait_ms", entry.wait_ms);
        NHelperXML::WriteText(val, "command", entry.command);
    }
}

std::unique_ptr<CTweenCtrl> CTweenCtrl::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CTweenCtrl"))
        return nullptr;
    auto control = std::make_unique<CTweenCtrl>();
    for (const pugi::xml_node& child : component_node.children())
    {
        const std::string_view name = child.name();
        if (name == "TweenInfo")
        {
            // The target is not bound to an object here; StepTweens does that at the first update
            // that is not paused.
            std::unique_ptr<TweenInfo> tween = TweenInfo::CreateFromData(child);
            if (!tween)
            {
                KRW_DATA_CHECK_FAILED("tween", "");
                return nullptr;
            }
            control->_tween_list.push_back(std::move(*tween));
        }
        else if (name == "_excluded_tween_types_forced")
        {
            // A repeated element replaces what an earlier one gave instead of adding to it.
            control->_excluded_tween_types_forced.clear();
            for (const pugi::xml_node& val : child.children())
            {
                const int32_t type = NHelperXML::ReadInt(val, "val", 0);
                // The range is tested before the cast to TweenType, with kTweenTypeLast itself
                // accepted. A bad number costs only its own entry, whereas an unreadable tween
                // fails the whole component.
                if (type < 0 || type > kTweenTypeLast)
                {
                    KRW_DATA_CHECK_FAILED("val <= TweenType::none", fmt::format("val: {}", type));
                    continue;
                }
                control->_excluded_tween_types_forced.insert(static_cast<TweenType>(type));
            }
        }
        else if (name == "_tween_stack")
        {
            control->_tween_stack.clear();
            for (const pugi::xml_node& val : child.children())
            {
                TweenStackEntry entry;
                entry.wait_ms = NHelperXML::ReadFloat(val, "wait_ms", 0.0f);
                // A wait that is not a number could never be met.
                if (!std::isfinite(entry.wait_ms))
                {
                    KRW_DATA_CHECK_FAILED("std::isfinite(wait_ms)", fmt::format("wait_ms: {}", entry.wait_ms));
                    // With a wait of 0 the entry runs as soon as it is at the front and the stack
                    // is served.
                    entry.wait_ms = 0.0f;
                }
                entry.command = NHelperXML::ReadText(val, "command");
                // A rejected command is emptied but its entry stays, so the later ones keep their
                // timing: after a rejected entry of 100 ms, one of 200 ms still runs at about 300
                // ms.
                if (!KeepSavedCommand(entry.command, L"CTweenCtrl tween stack"))
                    entry.command.clear();
                control->_tween_stack.push_back(std::move(entry));
            }
        }
    }
    return control;
}

} // namespace krw
