// XML attribute load and save of the vectors and the colour.
//
// Components go through pugixml's own attribute conversions: integers, doubles
// narrowed to float, and booleans read true when the text starts with 1, t, T, y or Y
// and written as "true" / "false". Floats are written as pugixml prints them, by
// NHelperXML::SetFloat.

#include "foundation/Colour.h"
#include "foundation/DataCheck.h"
#include "foundation/HelperXML.h"
#include "foundation/Vector.h"

#include <pugixml.hpp>
#include <type_traits>

namespace CoreMath {

namespace {

// Saved data may come from anywhere, so a missing or empty attribute leaves the
// component alone: a value built from such data keeps its default.
template <typename T>
void ReadComponent(const pugi::xml_node& node, const char* name, T& component)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (attribute.value()[0] == '\0')
        return;
    if constexpr (std::is_same_v<T, bool>)
        component = attribute.as_bool();
    else if constexpr (std::is_integral_v<T>)
        component = attribute.as_int();
    else
        component = static_cast<T>(attribute.as_double());
}

template <typename T>
void WriteComponent(pugi::xml_node& node, const char* name, T component)
{
    if constexpr (std::is_same_v<T, float>)
        krw::NHelperXML::SetFloat(node.append_attribute(name), component);
    else
        node.append_attribute(name).set_value(component);
}

} // namespace

template <typename T>
void Vector2<T>::LoadFromData(const pugi::xml_node& node)
{
    if (node.empty())
        return (void)KRW_DATA_CHECK_FAILED("!node.empty()", "");
    ReadComponent(node, "x", x);
    ReadComponent(node, "y", y);
}

template <typename T>
void Vector2<T>::SaveToData(pugi::xml_node node) const
{
    WriteComponent(node, "x", x);
    WriteComponent(node, "y", y);
}

template <typename T>
void Vector3<T>::LoadFromData(const pugi::xml_node& node)
{
    if (node.empty())
        return (void)KRW_DATA_CHECK_FAILED("!node.empty()", "");
    ReadComponent(node, "x", x);
    ReadComponent(node, "y", y);
    ReadComponent(node, "z", z);
}

template <typename T>
void Vector3<T>::SaveToData(pugi::xml_node node) const
{
    WriteComponent(node, "x", x);
    WriteComponent(node, "y", y);
    WriteComponent(node, "z", z);
}

template struct Vector2<int>;
template struct Vector2<float>;
template struct Vector3<int>;
template struct Vector3<float>;
template struct Vector3<bool>;

void Colour::LoadFromData(const pugi::xml_node& node)
{
    if (node.empty())
        return (void)KRW_DATA_CHECK_FAILED("!node.empty()", "");
    ReadComponent(node, "r", r);
    ReadComponent(node, "g", g);
    ReadComponent(node, "b", b);
    ReadComponent(node, "a", a);
}

void Colour::SaveToData(pugi::xml_node node) const
{
    WriteComponent(node, "r", r);
    WriteComponent(node, "g", g);
    WriteComponent(node, "b", b);
    WriteComponent(node, "a", a);
}

} // namespace CoreMath
