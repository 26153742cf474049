#pragma once
// The save convention every saved component follows: one element named after its class
// under the object's "components" element, its values as attributes or child elements.
// A loader first checks the element's name; save data comes from outside, so a wrong name
// is an error line (once per cause), not a broken engine. A missing or empty attribute
// reads as the member's default.

#include <cstdint>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace krw::ComponentSave {

// Appends the component's element, named className, to the components element.
pugi::xml_node AppendElement(pugi::xml_node components_node, const char* className);

// True when the element is named className. Otherwise the data check
// `tstring(component_node.name()) == L"<className>"` from "CreateFromData" at the
// caller's file and line, and false.
bool CheckElementName(const pugi::xml_node& component_node, std::string_view className, const char* file,
                      int32_t line);

int32_t ReadInt(const pugi::xml_node& node, const char* name, int32_t fallback);
float ReadFloat(const pugi::xml_node& node, const char* name, float fallback);
std::wstring ReadText(const pugi::xml_node& node, const char* name, const std::wstring& fallback = {});
// Whether the attribute is there with a text.
bool HasValue(const pugi::xml_node& node, const char* name);

void WriteInt(pugi::xml_node node, const char* name, int32_t value);
void WriteFloat(pugi::xml_node node, const char* name, float value);
void WriteText(pugi::xml_node node, const char* name, std::wstring_view value);

} // namespace krw::ComponentSave

// The name check of a component loader, reported from the calling source file.
#define KRW_CHECK_COMPONENT_ELEMENT(node, className)                                        \
    ::krw::ComponentSave::CheckElementName((node), (className), __FILE__, __LINE__)
