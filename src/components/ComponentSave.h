#pragma once
// The save convention every saved component follows: one element named after its class
// under the object's "components" element, its values as attributes or child elements.
// A loader first checks the element's name; save data comes from outside, so a wrong name
// is an error line (once per cause), not a broken engine. A missing or empty attribute
// reads as the member's default.

#include "foundation/Colour.h"
#include "foundation/Vector.h"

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
// The attribute's text (each byte sequence that is not UTF-8 read as U+FFFD), or the
// fallback when the attribute is missing.
std::wstring ReadText(const pugi::xml_node& node, const char* name, const std::wstring& fallback = {});
// Whether the attribute is there with a text.
bool HasValue(const pugi::xml_node& node, const char* name);

// Reads the child element childName into value: the attributes it has replace their
// components, the others keep what value held. A missing child is the data check
// "!node.empty()" from "LoadFromData" at the caller's file and line, value unchanged,
// and false.
bool ReadChild(const pugi::xml_node& node, const char* childName, CoreMath::Vector3<float>& value, const char* file,
               int32_t line);
bool ReadChild(const pugi::xml_node& node, const char* childName, CoreMath::Colour& value, const char* file,
               int32_t line);
bool ReadChild(const pugi::xml_node& node, const char* childName, CoreMath::Vector2<int>& value, const char* file,
               int32_t line);
// Appends the child element childName with the value's attributes.
void WriteChild(pugi::xml_node node, const char* childName, const CoreMath::Vector3<float>& value);
void WriteChild(pugi::xml_node node, const char* childName, const CoreMath::Colour& value);
void WriteChild(pugi::xml_node node, const char* childName, const CoreMath::Vector2<int>& value);

void WriteInt(pugi::xml_node node, const char* name, int32_t value);
void WriteFloat(pugi::xml_node node, const char* name, float value);
void WriteText(pugi::xml_node node, const char* name, std::wstring_view value);

} // namespace krw::ComponentSave

// The name check of a component loader, reported from the calling source file.
#define KRW_CHECK_COMPONENT_ELEMENT(node, className)                                        \
    ::krw::ComponentSave::CheckElementName((node), (className), __FILE__, __LINE__)

// Reads a child element (a vector or a colour), reporting a missing one from the caller.
#define KRW_READ_COMPONENT_CHILD(node, childName, value)                                    \
    ::krw::ComponentSave::ReadChild((node), (childName), (value), __FILE__, __LINE__)
