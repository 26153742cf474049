#pragma once
// The object loader's table of component loaders, chosen by the exact (case-sensitive)
// element name under an object's "components" element. The table has one row for each
// component class the loader restores; a row holds its class's CreateFromData once that
// class exists. Elements of any other name (and of rows not filled) are not loaded.

#include <memory>
#include <span>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace krw {

class CComponent;

namespace ComponentLoaders {

// Takes the component's element; a new component, or none after the loader's own check.
using Loader = std::unique_ptr<CComponent> (*)(const pugi::xml_node& element);

// The element names of the table, in its order.
std::span<const std::string_view> Names();
// The loader of the element name; null for a name outside the table or a row not filled.
Loader Find(std::string_view elementName);
// Fills a row (null empties it) and answers the loader it replaces. A name outside the
// table changes nothing (and answers null).
Loader Set(std::string_view elementName, Loader loader);

} // namespace ComponentLoaders

} // namespace krw
