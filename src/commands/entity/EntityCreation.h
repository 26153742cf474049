#pragma once
// The steps every object-creating command shares: the start colour of the "0" variant,
// the camera-relationship keyword, the name check against the objects that exist, and the
// replacement of an object of the same name and type by the new one.
//
//   const auto old = EntityCreation::CheckName(name, NType::cg);   // none: answer 12
//   ... Create the object, set camera, place and colour on its state ...
//   return EntityCreation::ReplaceAndAdd(obj, *old, true);
//
// Core thread, inside a command handler.

#include "foundation/Colour.h"
#include "foundation/CommandResult.h"
#include "objects/NType.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace krw {

class NObj;
struct ParseInfo;

namespace EntityCreation {

// White, fully transparent for a command word ending in "0" (to be faded in), else opaque.
CoreMath::Colour StartColour(const ParseInfo& info);

// The camera relationship named by the keyword at tokens[index]; 0 when the token is no
// keyword or lies past the end (the running parser's auto_on_camera makes every answer 1).
int32_t CameraRelationshipAt(const std::vector<std::wstring>& tokens, int32_t index);

// The name (already evaluated) checked against the objects that exist. None when the
// command must fail: the name is empty, or an object or script variable of another type
// bears it (logged as a type conflict). Otherwise the object of that name and type that
// the new one replaces, or null.
std::optional<std::shared_ptr<NObj>> CheckName(const std::wstring& name, NType type);

// The end of the creation: draws the new object once when asked (a picture then has its
// sprite buffer at once); refuses (12) a name the tree would not take, before the old
// object is touched; destroys the old object, if any; adds the new one under the root.
// CMD_OK, or CMD_ERROR when the tree refuses the new object.
CommandResult ReplaceAndAdd(const std::shared_ptr<NObj>& created, const std::shared_ptr<NObj>& old, bool drawOnce);

} // namespace EntityCreation

} // namespace krw
