/*
 * Reads values from save elements so that a bad one costs a report and a substitute, not a crash
 * of the load. An object's loader checks its element, takes the name to construct with, then
 * restores the base. Vectors and colours are child elements whose attributes go through Float or
 * Int, so each component falls back alone. An attribute without a value takes its fallback
 * silently; a missing child element is reported.
 */
#include "sprites/SavedValues.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"

#include <fmt/format.h>
#include "objects/NObj.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace krw::SavedValues {

namespace {

// Gives, for example, "NSoundSprite::CreateFromData: info.min_amplitude: 'abc'".
std::string Where(const pugi::xml_node& node, const char* name, std::string_view loader, const char* text)
{
    return fmt::format("{}: {}.{}: '{}'", loader, node.name(), name, text);
}

bool MissingChild(const pugi::xml_node& child)
{
    if (!child.empty())
        return false;
    ReportDataCheck("!node.empty()", __FILE__, __LINE__, "LoadFromData", "");
    return true;
}

} // namespace

bool CheckObjNode(const pugi::xml_node& obj_node)
{
    if (!obj_node.empty())
        return true;
    ReportDataCheck("obj_node", __FILE__, __LINE__, "CreateFromData", "");
    return false;
}

// pugixml gives an empty text, not null, for an absent attribute, so an element without a name
// yields the empty name.
std::wstring SavedName(const pugi::xml_node& obj_node) { return NHelper::fromUtf8(obj_node.attribute("name").value()); }

void ReportNoObject() { ReportDataCheck("obj", __FILE__, __LINE__, "CreateFromData", ""); }

bool RestoreBase(NObj& obj, const pugi::xml_node& obj_node)
{
    if (obj.InitFromData(obj_node))
        return true;
    ReportDataCheck("obj->InitFromData(obj_node)", __FILE__, __LINE__, "CreateFromData", "");
    return false;
}

float Float(const pugi::xml_node& node, const char* name, float fallback, std::string_view loader)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!NHelperXML::HasValue(attribute))
        return fallback;
    const float value = attribute.as_float();
    // as_float gives 0 for text that holds no number, so this test catches values such as "inf"
    // and "nan".
    if (std::isfinite(value))
        return value;
    ReportDataCheck("std::isfinite(value)", __FILE__, __LINE__, "Float", Where(node, name, loader, attribute.value()));
    return fallback;
}

int32_t Int(const pugi::xml_node& node, const char* name, int32_t fallback, int32_t min, int32_t max,
            std::string_view loader)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!NHelperXML::HasValue(attribute))
        return fallback;
    const char* text = attribute.value();
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would make a good value
    // look bad.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // The first test means no digits were found. Text after the digits is ignored: "12px" reads as
    // 12.
    if (end == text || errno == ERANGE)
    {
        ReportDataCheck("is_integer(value)", __FILE__, __LINE__, "Int", Where(node, name, loader, text));
        return fallback;
    }
    if (value < min || value > max)
    {
        ReportDataCheck(fmt::format("{} <= value && value <= {}", min, max), __FILE__, __LINE__, "Int",
                        Where(node, name, loader, text));
        // A readable number outside the range goes to the nearer limit, not to the fallback: with
        // 0 to 10, 25 gives 10 and -3 gives 0. Only a number too large for long long takes the
        // fallback, above.
        return static_cast<int32_t>(value < min ? min : max);
    }
    return static_cast<int32_t>(value);
}

CoreMath::Vector3<float> Vector3(const pugi::xml_node& node, const char* child, const CoreMath::Vector3<float>& fallback,
                                 std::string_view loader)
{
    const pugi::xml_node element = node.child(child);
    if (MissingChild(element))
        return fallback;
    // With a fallback of (1, 1, 1), an element holding only x="2" gives (2, 1, 1).
    return {Float(element, "x", fallback.x, loader), Float(element, "y", fallback.y, loader),
            Float(element, "z", fallback.z, loader)};
}

CoreMath::Vector2<float> Vector2(const pugi::xml_node& node, const char* child, const CoreMath::Vector2<float>& fallback,
                                 std::string_view loader)
{
    const pugi::xml_node element = node.child(child);
    if (MissingChild(element))
        return fallback;
    return {Float(element, "x", fallback.x, loader), Float(element, "y", fallback.y, loader)};
}

CoreMath::Vector2<int> Vector2Int(const pugi::xml_node& node, const char* child, const CoreMath::Vector2<int>& fallback,
                                  std::string_view loader)
{
    const pugi::xml_node element = node.child(child);
    if (MissingChild(element))
        return fallback;
    // The full 32-bit range is allowed, so 3000000000 is reported and becomes 2147483647.
    return {Int(element, "x", fallback.x, INT32_MIN, INT32_MAX, loader),
            Int(element, "y", fallback.y, INT32_MIN, INT32_MAX, loader)};
}

CoreMath::Colour Colour(const pugi::xml_node& node, const char* child, const CoreMath::Colour& fallback,
                        std::string_view loader)
{
    const pugi::xml_node element = node.child(child);
    if (MissingChild(element))
        return fallback;
    return CoreMath::Colour(Float(element, "r", fallback.r, loader), Float(element, "g", fallback.g, loader),
                            Float(element, "b", fallback.b, loader), Float(element, "a", fallback.a, loader));
}

} // namespace krw::SavedValues
