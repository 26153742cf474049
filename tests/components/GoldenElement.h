#pragma once
// Save elements compared with golden files under tests/components/golden/: the element a
// component writes under a fresh "components" element, printed with two-space indents.
//
//   EXPECT_EQ(krwtest::SavedElement(collider), krwtest::Golden("collider.xml"));

#include "components/Component.h"
#include "support/SourceTree.h"

#include <pugixml.hpp>
#include <sstream>
#include <string>

namespace krwtest {

inline std::string SavedElement(const krw::CComponent& component)
{
    pugi::xml_document doc;
    component.SaveToData(doc.append_child("components"));
    std::ostringstream out;
    doc.child("components").first_child().print(out, "  ");
    return out.str();
}

// The golden file's bytes; a note instead when it is missing.
inline std::string Golden(const std::string& file)
{
    return ReadSourceFile("tests/components/golden/" + file).value_or("golden file missing: " + file);
}

} // namespace krwtest
