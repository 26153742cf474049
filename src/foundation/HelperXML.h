#pragma once
// NHelperXML: finding and adding children and attributes in a pugixml tree, and reading
// and writing attribute values. Everything that loads or saves a file (the settings
// files, save files) goes through the stream loader: resources/XmlFile.h.
//
// pugixml runs in UTF-8 mode; wide texts are converted at the edge.

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace krw::NHelperXML {

// ---- Documents read from outside -------------------------------------------------------
// Settings files, saves and the command file may come from another machine. Each is parsed
// by ParseDocument, which tells a missing file from an empty one from one that does not
// parse, and refuses a document nested deeper than any file the engine or a game's author
// writes: nothing then walks it recursively or prints it back (a tab per level).

inline constexpr size_t kMaxXmlDepth = 256;
// A size no real save reaches: a save with a long backlog and many objects holds a few
// megabytes. A save may come from another machine; a larger one would hold a load for
// seconds, so it is refused before it is read. The game's own documents have no bound.
inline constexpr size_t kMaxSaveXmlBytes = size_t{64} << 20;
inline constexpr size_t kUnboundedXmlBytes = SIZE_MAX;

enum class XmlLoadStatus
{
    Loaded,
    Missing,
    Empty,
    Unparsable,
    TooDeep,
    TooLarge,
};

struct XmlLoadResult
{
    XmlLoadStatus status = XmlLoadStatus::Missing;
    std::string description; // Unparsable: pugixml's description
    size_t offset = 0;       // Unparsable: byte offset of the error
    size_t line = 0;         // Unparsable: line of that offset, from 1
    size_t depth = 0;        // TooDeep: the document's nesting depth
    uintmax_t bytes = 0;     // TooLarge: the file's size
    size_t limit = 0;        // TooLarge: the largest size taken
    bool utf8 = false;       // Loaded: the bytes were read as UTF-8 (no other encoding declared)

    explicit operator bool() const { return status == XmlLoadStatus::Loaded; }
    // What went wrong, after the file's name: "<file> is empty", "<file> cannot be parsed:
    // <description> at offset <n> (line <l>)", "<file> is nested <depth> levels deep, more
    // than <kMaxXmlDepth>", "<file> holds <bytes> bytes, more than <limit>", "<file> does not
    // exist"; empty when loaded.
    std::string Describe(std::string_view file) const;
};

// Parses the bytes (pugixml's default options, encoding detected) into doc and checks the
// size against maxBytes, then the depth. No bytes are Empty, never Missing. On any failure
// doc is left empty.
XmlLoadResult ParseDocument(pugi::xml_document& doc, std::string_view bytes, size_t maxBytes = kUnboundedXmlBytes);
// A TooLarge result for a file of that size.
XmlLoadResult TooLarge(uintmax_t bytes, size_t limit);
// The nesting depth of the elements below node (a document with one root element is 1),
// found without recursion.
size_t ElementDepth(const pugi::xml_node& node);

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
// A text keeps an empty value: only a missing attribute reads as the fallback. A value that
// is not valid UTF-8 reads as "invalid_string" (NHelper::fromUtf8).
std::wstring ReadText(const pugi::xml_node& node, const char* name, const std::wstring& fallback = {});

// ---- Writing attributes ----------------------------------------------------------------
// The attribute's value as pugixml's own set_value prints the number ("%.9g" for a float,
// "%.17g" for a double), to the byte, without going through the C library's printf.
void SetFloat(pugi::xml_attribute attribute, float value);
void SetDouble(pugi::xml_attribute attribute, double value);

// Each appends the attribute at the end of the node's attributes.

void WriteInt(pugi::xml_node node, const char* name, int32_t value);
void WriteFloat(pugi::xml_node node, const char* name, float value);
void WriteText(pugi::xml_node node, const char* name, std::wstring_view value);

} // namespace krw::NHelperXML
