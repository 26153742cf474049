/*
 * Appends and reads the XML elements behind component saves. The typed ReadChild overloads share
 * one template, and the WriteChild overloads hand a new child to the value's own SaveToData. The
 * checks report at the file and line they are given and answer false, leaving it to the caller
 * whether loading goes on.
 */
#include "components/ComponentSave.h"

#include "foundation/DataCheck.h"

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
    // Comparing as string_view compares the text, not the pointers. A null node has an empty name,
    // so it fails here too.
    const std::string_view name = component_node.name();
    if (name == className)
        return true;
    const std::string expression = fmt::format("tstring(component_node.name()) == L\"{}\"", className);
    ReportDataCheck(expression, file, line, "CreateFromData");
    return false;
}

namespace {

template <class Value>
bool ReadValueChild(const pugi::xml_node& node, const char* childName, Value& value, const char* file,
                    int32_t line)
{
    const pugi::xml_node child = node.child(childName);
    // In pugixml empty() means there is no such node; an element without attributes or content
    // still goes on to LoadFromData.
    if (child.empty())
    {
        ReportDataCheck("!node.empty()", file, line, "LoadFromData");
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
    // xml_node is a handle, so appending through the by-value copy changes the document. Each call
    // adds another child, even beside one of the same name.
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

} // namespace krw::ComponentSave
