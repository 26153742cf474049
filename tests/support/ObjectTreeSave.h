#pragma once
// The object tree of the current game state written, emptied and read back as a save and a
// load do it, for tests of the object loaders:
//
//   const std::string saved = krwtest::SaveObjectTree();
//   ASSERT_TRUE(krwtest::ClearObjectTree());
//   krwtest::LoadObjectTree(saved);

#include <string>

namespace krwtest {

// The "Entities" element a save writes, one element a line, indented by two spaces.
std::string SaveObjectTree();
// Rebuilds the objects of the text's "Entities" under the root; the object manager's
// answer (false also when the text is no XML).
bool LoadObjectTree(const std::string& text);
// Empties the tree as the clearing does it; true when the root has no child left.
bool ClearObjectTree();

} // namespace krwtest
