// The camera's save element: the object's "obj_properties", then "properties" with the
// mode, both follow settings and the ranges that are present. The camera's components
// are saved and restored by the generic object code; the cached target and the 3D
// arrival state are runtime only.
//
// Save data comes from outside: a missing or unreadable attribute keeps the member's
// default, and a number that is not finite (or a negative smoothing time) keeps the default
// with an error line. The vector children are read by the vectors' own loader, which
// reports a missing one and leaves the vector as it was.

#include "render/Camera.h"

#include "components/ComponentSave.h"
#include "components/Transform.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "foundation/Log.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <pugixml.hpp>
#include <string_view>

namespace krw {

namespace {

using NHelperXML::WriteFloat;
using NHelperXML::WriteInt;
using NHelperXML::WriteText;

// ---- Strict reading of one value ------------------------------------------------------
// A text that is not wholly a number reads as nothing, so that the member keeps its
// default instead of becoming the 0 a lenient conversion gives.

std::optional<int> ParseInt(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<float> ParseFloat(const char* text)
{
    if (text[0] == '\0')
        return std::nullopt;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text || *end != '\0')
        return std::nullopt;
    return value;
}

void LogBadValue(const char* name, const char* text, const char* why, const std::string& location)
{
    Log(LogType::Error, AppendSourceLocation(fmt::format(L"camera load: '{}' {}: {}", NHelper::fromUtf8(name),
                                                         NHelper::fromUtf8(why), NHelper::fromUtf8(text)),
                                             location));
}

void ReadInt(const pugi::xml_node& node, const char* name, int& member)
{
    if (const std::optional<int> value = ParseInt(node.attribute(name).value()))
        member = *value;
}

// nonNegative: a negative value is refused like a value that is not finite.
void ReadFloat(const pugi::xml_node& node, const char* name, float& member, bool nonNegative = false)
{
    const char* text = node.attribute(name).value();
    const std::optional<float> value = ParseFloat(text);
    if (!value)
        return;
    if (!std::isfinite(*value))
        return LogBadValue(name, text, "is not a finite number", KRW_LOCATION);
    if (nonNegative && *value < 0.0f)
        return LogBadValue(name, text, "is negative", KRW_LOCATION);
    member = *value;
}

void ReadName(const pugi::xml_node& node, const char* name, std::wstring& member)
{
    if (const pugi::xml_attribute attribute = node.attribute(name))
        member = NHelper::decodeUtf8(attribute.value()).text;
}

// A range child is optional: present, it makes the range present.
void ReadRange(const pugi::xml_node& node, const char* childName, std::optional<CoreMath::Vector2<float>>& range)
{
    const pugi::xml_node child = node.child(childName);
    if (child.empty())
        return;
    CoreMath::Vector2<float> value{0.0f, 0.0f};
    value.LoadFromData(child);
    range = value;
}

void WriteRange(pugi::xml_node node, const char* childName, const std::optional<CoreMath::Vector2<float>>& range)
{
    if (range)
        range->SaveToData(node.append_child(childName));
}

// The failed-check text of a broken element, at error level: the element is data, not a
// broken engine.
void LogBrokenElement(std::string_view expression, std::string_view file, int32_t line, std::string_view function)
{
    Log(LogType::Error, NHelper::fromUtf8(BuildFailedCheckText(expression, file, line, function, {})));
}

#define KRW_LOCATION_PARTS __FILE__, __LINE__, __func__

void LoadProperties(const pugi::xml_node& properties, sCamera& state)
{
    ReadInt(properties, "_mode.type", state._mode.type);
    ReadFloat(properties, "_mode._near", state._mode._near);
    ReadFloat(properties, "_mode._far", state._mode._far);

    sCamera::FollowSettings& follow = state._follow_settings;
    ReadName(properties, "_follow_settings.target_name", follow.target_name);
    follow.follow_xyr.LoadFromData(properties.child("_follow_settings.follow_xyr"));
    follow.offset_xyr.LoadFromData(properties.child("_follow_settings.offset_xyr"));
    ReadFloat(properties, "_follow_settings.approx_time_to_target_ms", follow.approx_time_to_target_ms, true);

    sCamera::FollowSettings3D& follow3d = state._follow_settings3d;
    ReadName(properties, "_follow_settings3d.target_name", follow3d.target_name);
    ReadFloat(properties, "_follow_settings3d.distance", follow3d.distance);
    follow3d.extra_rotation.LoadFromData(properties.child("_follow_settings3d.extra_rotation"));
    follow3d.offset.LoadFromData(properties.child("_follow_settings3d.offset"));
    ReadFloat(properties, "_follow_settings3d.approx_time_to_target_ms", follow3d.approx_time_to_target_ms, true);

    ReadRange(properties, "_range_x", state._range_x);
    ReadRange(properties, "_range_y", state._range_y);
    ReadRange(properties, "_range_r", state._range_r);
}

} // namespace

void NCamera::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);

    const sCamera& state = GetState();
    pugi::xml_node properties = obj_node.append_child("properties");
    WriteInt(properties, "_mode.type", state._mode.type);
    WriteFloat(properties, "_mode._near", state._mode._near);
    WriteFloat(properties, "_mode._far", state._mode._far);

    const sCamera::FollowSettings& follow = state._follow_settings;
    WriteText(properties, "_follow_settings.target_name", follow.target_name);
    follow.follow_xyr.SaveToData(properties.append_child("_follow_settings.follow_xyr"));
    follow.offset_xyr.SaveToData(properties.append_child("_follow_settings.offset_xyr"));
    WriteFloat(properties, "_follow_settings.approx_time_to_target_ms", follow.approx_time_to_target_ms);

    const sCamera::FollowSettings3D& follow3d = state._follow_settings3d;
    WriteText(properties, "_follow_settings3d.target_name", follow3d.target_name);
    WriteFloat(properties, "_follow_settings3d.distance", follow3d.distance);
    follow3d.extra_rotation.SaveToData(properties.append_child("_follow_settings3d.extra_rotation"));
    follow3d.offset.SaveToData(properties.append_child("_follow_settings3d.offset"));
    WriteFloat(properties, "_follow_settings3d.approx_time_to_target_ms", follow3d.approx_time_to_target_ms);

    WriteRange(properties, "_range_x", state._range_x);
    WriteRange(properties, "_range_y", state._range_y);
    WriteRange(properties, "_range_r", state._range_r);
}

std::shared_ptr<NCamera> NCamera::CreateFromData(const pugi::xml_node& obj_node)
{
    // A broken element fails the load (the caller keeps the running game). Each failed
    // load is its own error line, however often the same element is met.
    if (obj_node.empty())
    {
        LogBrokenElement("obj_node", KRW_LOCATION_PARTS);
        return nullptr;
    }
    std::shared_ptr<NCamera> obj = NCamera::Create();
    if (!obj)
    {
        LogBrokenElement("obj", KRW_LOCATION_PARTS);
        return nullptr;
    }
    if (!obj->InitFromData(obj_node))
    {
        LogBrokenElement("obj->InitFromData(obj_node)", KRW_LOCATION_PARTS);
        return nullptr;
    }

    sCamera& state = obj->GetState(NStateGetMethod::PUSH);
    // The transform's camera flag is not part of its save element.
    if (CTransform* transform = state.FindComponent<CTransform>())
        transform->SetIsCamera(true);

    // Without "properties" every attribute is missing and every vector child is reported
    // missing by its loader.
    LoadProperties(obj_node.child("properties"), state);
    return obj;
}

} // namespace krw
