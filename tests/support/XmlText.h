#pragma once
// XML nodes and documents as text, for comparing what the engine writes with expected text.
//
//   EXPECT_EQ(krwtest::XmlText(node), R"(<CVolume val="62.5"/>)");    // compact, one line
//   EXPECT_EQ(krwtest::XmlText(node, "\t"), golden);                  // one element a line
//   reread.load_string(krwtest::XmlFileText(doc).c_str());            // as a file holds it

#include <cstddef>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
class xml_document;
} // namespace pugi

namespace krwtest {

// The node without a declaration, UTF-8. An empty indent gives the compact form (no line
// breaks, no indents); any other puts one element on a line, each level indented by it.
std::string XmlText(const pugi::xml_node& node, const char* indent = "");

// The document as the engine prints its XML files: pugixml's declaration, then one element
// on a line, each level indented by a tab, UTF-8.
std::string XmlFileText(const pugi::xml_document& doc);

// depth elements of that name, each inside the one before ("<e><e></e></e>" for 2): the
// deeply nested files that outside input may hold.
std::string NestedElements(std::string_view name, size_t depth);

} // namespace krwtest
