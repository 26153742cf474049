#include "components/ComponentSave.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"

#include <fmt/format.h>
#include <pugixml.hpp>

namespace krw::ComponentSave {

pugi::xml_node AppendElement(pugi::xml_node components_node, const char* className)
{
    return components_node.append_child(className);
}

bool CheckElementName(const pugi::xml_node& component_node, std::string_view className, const char* file,
                      int32_t line)
{
    const std::string_view name = component_node.name();
    if (name == className)
        return true;
    const std::string expression = fmt::format("tstring(component_node.name()) == L\"{}\"", className);
    // The element met is the cause: each wrong name is reported once.
    ReportDataCheck(expression, file, line, "CreateFromData", fmt::format("element: '{}'", name));
    return false;
}

bool HasValue(const pugi::xml_node& node, const char* name)
{
    return node.attribute(name).value()[0] != '\0';
}

int32_t ReadInt(const pugi::xml_node& node, const char* name, int32_t fallback)
{
    return HasValue(node, name) ? node.attribute(name).as_int(fallback) : fallback;
}

float ReadFloat(const pugi::xml_node& node, const char* name, float fallback)
{
    return HasValue(node, name) ? node.attribute(name).as_float(fallback) : fallback;
}

std::wstring ReadText(const pugi::xml_node& node, const char* name, const std::wstring& fallback)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        return fallback;
    return NHelper::decodeUtf8(attribute.value()).text;
}

namespace {

template <class Value>
bool ReadValueChild(const pugi::xml_node& node, const char* childName, Value& value, const char* file,
                    int32_t line)
{
    const pugi::xml_node child = node.child(childName);
    if (child.empty())
    {
        ReportDataCheck("!node.empty()", file, line, "LoadFromData",
                        fmt::format("element: '{}' in '{}'", childName, node.name()));
        return false;
    }
    value.LoadFromData(child);
    return true;
}

} // namespace

bool ReadChild(const pugi::xml_node& node, const char* childName, CoreMath::Vector3<float>& value, const char* file,
               int32_t line)
{
    return ReadValueChild(node, childName, value, file, line);
}

bool ReadChild(const pugi::xml_node& node, const char* childName, CoreMath::Colour& value, const char* file,
               int32_t line)
{
    return ReadValueChild(node, childName, value, file, line);
}

bool ReadChild(const pugi::xml_node& node, const char* childName, CoreMath::Vector2<int>& value, const char* file,
               int32_t line)
{
    return ReadValueChild(node, childName, value, file, line);
}

void WriteChild(pugi::xml_node node, const char* childName, const CoreMath::Vector2<int>& value)
{
    value.SaveToData(node.append_child(childName));
}

void WriteChild(pugi::xml_node node, const char* childName, const CoreMath::Vector3<float>& value)
{
    value.SaveToData(node.append_child(childName));
}

void WriteChild(pugi::xml_node node, const char* childName, const CoreMath::Colour& value)
{
    value.SaveToData(node.append_child(childName));
}

void WriteInt(pugi::xml_node node, const char* name, int32_t value)
{
    node.append_attribute(name).set_value(value);
}

void WriteFloat(pugi::xml_node node, const char* name, float value)
{
    node.append_attribute(name).set_value(value);
}

void WriteText(pugi::xml_node node, const char* name, std::wstring_view value)
{
    node.append_attribute(name).set_value(NHelper::toUtf8(value).c_str());
}

} // namespace krw::ComponentSave
