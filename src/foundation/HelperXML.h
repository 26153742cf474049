#pragma once
// NHelperXML: finding and adding children and attributes in a pugixml tree, and reading
// and writing attribute values. Everything that loads or saves a file (the settings
// files, save files) goes through the stream loader: resources/XmlFile.h.
//
// pugixml runs in UTF-8 mode; wide texts are converted at the edge.

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace krw::NHelperXML {

// ---- Node helpers ----------------------------------------------------------------------

// The first child of that name, or a new one appended at the end.
pugi::xml_node getOrAddChild(pugi::xml_node node, std::string_view name);
// The attribute of that name and whether it had to be added (empty, at the end).
std::pair<pugi::xml_attribute, bool> getOrAddAttribute(pugi::xml_node node, std::string_view name);
// The first child of any name whose attribute has that value, else a new child with the
// element name carrying that attribute and value.
pugi::xml_node getOrAddChildByAttribute(pugi::xml_node node, std::string_view elementName,
                                        std::string_view attributeName, std::string_view attributeValue);

// ---- Reading attributes ----------------------------------------------------------------
// Saves and settings come from outside and may lack a value: an attribute that is missing,
// or has an empty text (a key an earlier reader added empty), reads as the fallback. Any
// other text is converted as pugixml converts it, so a text that is no number reads as 0.

// Whether the attribute is there with a text.
bool HasValue(const pugi::xml_attribute& attribute);
bool HasValue(const pugi::xml_node& node, const char* name);

bool ReadBool(const pugi::xml_attribute& attribute, bool fallback);
int32_t ReadInt(const pugi::xml_attribute& attribute, int32_t fallback);
float ReadFloat(const pugi::xml_attribute& attribute, float fallback);
double ReadDouble(const pugi::xml_attribute& attribute, double fallback);
// The node's attribute of that name.
bool ReadBool(const pugi::xml_node& node, const char* name, bool fallback);
int32_t ReadInt(const pugi::xml_node& node, const char* name, int32_t fallback);
float ReadFloat(const pugi::xml_node& node, const char* name, float fallback);
double ReadDouble(const pugi::xml_node& node, const char* name, double fallback);
// A text keeps an empty value: only a missing attribute reads as the fallback. Each byte
// sequence that is not UTF-8 reads as U+FFFD and the rest of the text stays.
std::wstring ReadText(const pugi::xml_node& node, const char* name, const std::wstring& fallback = {});

// ---- Writing attributes ----------------------------------------------------------------
// Each appends the attribute at the end of the node's attributes.

void WriteInt(pugi::xml_node node, const char* name, int32_t value);
void WriteFloat(pugi::xml_node node, const char* name, float value);
void WriteText(pugi::xml_node node, const char* name, std::wstring_view value);

} // namespace krw::NHelperXML
