/*
 * Writes a button into a save element and builds one back from it. The base part goes first, then
 * a "properties" child takes the trigger, the resources, the touch areas and the highlight
 * condition. Loading runs in a forced order: the resources must be read before a button can be
 * created, the base part is restored on the new object, and the button's own fields follow. A
 * failure at any of those early steps reports the failed check and returns null, so a half-loaded
 * button never reaches the caller.
 */
#include "input/Button.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "gamestate/SavedCommandRule.h"

#include <pugixml.hpp>

#include <array>

namespace krw {

namespace {

// The order is x, y, width, height, because WriteRect and ReadRect pick the names by index. Saving
// and loading share these arrays, so a renamed entry no longer matches the saves already written.
constexpr std::array<const char*, 4> kTouchArea = {"touchArea:left", "touchArea:top", "touchArea:width",
                                                   "touchArea:height"};
constexpr std::array<const char*, 4> kTouchAreaScreen = {"touchAreaScreen:left", "touchAreaScreen:top",
                                                         "touchAreaScreen:width", "touchAreaScreen:height"};

void WriteRect(pugi::xml_node node, const std::array<const char*, 4>& names, const CoreMath::RectF& rect)
{
    NHelperXML::WriteFloat(node, names[0], rect.x);
    NHelperXML::WriteFloat(node, names[1], rect.y);
    NHelperXML::WriteFloat(node, names[2], rect.w);
    NHelperXML::WriteFloat(node, names[3], rect.h);
}

// An absent attribute reads as 0, so an element without the four names gives an empty rectangle at
// the origin, not an error.
CoreMath::RectF ReadRect(const pugi::xml_node& node, const std::array<const char*, 4>& names)
{
    return CoreMath::RectF(NHelperXML::ReadFloat(node, names[0], 0.f), NHelperXML::ReadFloat(node, names[1], 0.f),
                           NHelperXML::ReadFloat(node, names[2], 0.f), NHelperXML::ReadFloat(node, names[3], 0.f));
}

} // namespace

// The button state and the voice line are not saved: the state comes back from the pointer
// when the button is loaded, and a loaded button belongs to no backlog row.
void NButton::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    const sButton& state = GetState();
    pugi::xml_node properties = obj_node.append_child("properties");
    properties.append_attribute("triggerType").set_value(static_cast<unsigned>(triggerType));
    properties.append_attribute("_ignore_trans").set_value(_ignore_trans);
    state.resources.SaveToData(properties);
    WriteRect(properties, kTouchArea, state.touchArea);
    // Written only when set. The absence of these attributes is what tells CreateFromData to leave
    // the optional empty.
    if (state.touchAreaScreen)
        WriteRect(properties, kTouchAreaScreen, *state.touchAreaScreen);
    NHelperXML::WriteText(properties, "highlightCondition", state.highlightCondition);
}

std::shared_ptr<NButton> NButton::CreateFromData(const pugi::xml_node& obj_node)
{
    // Saves come from outside: a broken element is an error line and no button.
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    // pugixml returns an empty node when the child is absent, and reading from it is allowed.
    const pugi::xml_node properties = obj_node.child("properties");
    const std::string nameText = obj_node.attribute("name").as_string();
    const std::optional<UIBasicRes> resources = UIBasicRes::InitFromData(properties);
    if (!resources)
    {
        KRW_DATA_CHECK_FAILED("resources", "");
        return nullptr;
    }
    const std::shared_ptr<NButton> obj = Create(NHelper::fromUtf8(nameText), *resources);
    if (!obj)
    {
        KRW_DATA_CHECK_FAILED("obj", "");
        return nullptr;
    }
    if (!obj->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    // Kept as a byte: a value no trigger knows makes the button trigger nothing.
    obj->triggerType = static_cast<uint8_t>(NHelperXML::ReadInt(properties, "triggerType", kTriggerNone));
    obj->_ignore_trans = NHelperXML::ReadBool(properties, "_ignore_trans", false);
    sButton& state = obj->GetState();
    state.touchArea = ReadRect(properties, kTouchArea);
    // The first of the four attributes stands for them all. Without this test, ReadRect would turn
    // an unset area into a set one of zero size.
    if (properties.attribute(kTouchAreaScreen[0]))
        state.touchAreaScreen = ReadRect(properties, kTouchAreaScreen);
    state.highlightCondition = NHelperXML::ReadText(properties, "highlightCondition");
    // A text that KeepSavedExpression turns down costs the button its condition only; the button
    // itself still loads.
    if (!KeepSavedExpression(state.highlightCondition, L"button highlightCondition"))
        state.highlightCondition.clear();
    // Comes last, once the touch areas and the condition are in the state.
    obj->Init_BtnState();
    return obj;
}

} // namespace krw
