#include "support/XmlText.h"

#include <pugixml.hpp>

#include <sstream>

namespace krwtest {

std::string XmlText(const pugi::xml_node& node, const char* indent)
{
    std::ostringstream out;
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

} // namespace krwtest
