#pragma once
// Save elements compared with golden files under tests/components/golden/: the element a
// component writes under a fresh "components" element, printed with two-space indents.
//
//   EXPECT_EQ(krwtest::SavedElement(collider), krwtest::Golden("collider.xml"));

#include "components/ComponentFixture.h"
#include "support/SourceTree.h"

#include <string>

namespace krwtest {

template <class T>
std::string SavedElement(const T& component)
{
    return SavedText(component, "  ");
}

// The golden file's bytes; a note instead when it is missing.
inline std::string Golden(const std::string& file)
{
    return ReadSourceFile("tests/components/golden/" + file).value_or("golden file missing: " + file);
}

} // namespace krwtest
