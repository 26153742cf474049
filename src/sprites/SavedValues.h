#pragma once
// Reading the "properties" of a saved effect or particle object. Saves are outside input:
// a missing value takes the field's default; a float that is not a finite number takes the
// default with an error line (the check "std::isfinite(value)", the loader, the element
// and the text read); an integer outside its range is brought into it with an error line.
// Each cause is logged once.

#include "foundation/Colour.h"
#include "foundation/Vector.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace krw {
class NObj;
}

namespace krw::SavedValues {

// The steps every loader of these objects begins with, each failure a check of
// "CreateFromData": an empty node is the check "obj_node" (false); the saved name (empty
// when missing); the base fields and components restored into the object, else the check
// "obj->InitFromData(obj_node)" (false).
bool CheckObjNode(const pugi::xml_node& obj_node);
std::wstring SavedName(const pugi::xml_node& obj_node);
// The check "obj": the object could not be made again from its saved properties.
void ReportNoObject();
bool RestoreBase(NObj& obj, const pugi::xml_node& obj_node);

// The attribute of the node.
float Float(const pugi::xml_node& node, const char* name, float fallback, std::string_view loader);
int32_t Int(const pugi::xml_node& node, const char* name, int32_t fallback, int32_t min, int32_t max,
            std::string_view loader);
// The child element of that name, component by component; a missing child is the
// default whole, with the vector loader's check "!node.empty()" (of "LoadFromData").
CoreMath::Vector3<float> Vector3(const pugi::xml_node& node, const char* child, const CoreMath::Vector3<float>& fallback,
                                 std::string_view loader);
CoreMath::Vector2<float> Vector2(const pugi::xml_node& node, const char* child, const CoreMath::Vector2<float>& fallback,
                                 std::string_view loader);
CoreMath::Vector2<int> Vector2Int(const pugi::xml_node& node, const char* child, const CoreMath::Vector2<int>& fallback,
                                  std::string_view loader);
CoreMath::Colour Colour(const pugi::xml_node& node, const char* child, const CoreMath::Colour& fallback,
                        std::string_view loader);

} // namespace krw::SavedValues
