/*
 * Prints pugixml nodes and documents into strings through a stream, and builds nested markup by
 * plain concatenation.
 */
#include "support/XmlText.h"

#include <pugixml.hpp>

#include <sstream>

namespace krwtest {

std::string XmlText(const pugi::xml_node& node, const char* indent)
{
    std::ostringstream out;
    // A null indent counts as empty. The compact form needs format_raw, since format_indent would
    // still break lines with an empty indent.
    const bool compact = indent == nullptr || *indent == '\0';
    node.print(out, compact ? "" : indent, compact ? pugi::format_raw : pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

std::string XmlFileText(const pugi::xml_document& doc)
{
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

std::string NestedElements(std::string_view name, size_t depth)
{
    std::string open = "<" + std::string(name) + ">";
    std::string close = "</" + std::string(name) + ">";
    std::string text;
    // For "e" and depth 2 this reserves 2 * (3 + 4) = 14 characters.
    text.reserve(depth * (open.size() + close.size()));
    for (size_t i = 0; i < depth; ++i)
        text += open;
    for (size_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

} // namespace krwtest
