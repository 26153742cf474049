#include "tilemaps/NColliderRect.h"

#include "sprites/SavedValues.h"

namespace krw {

// A collider object writes nothing beyond the base writer: its shape, group and flags are
// saved by its collider component, its placement by its transform.

std::shared_ptr<NColliderRect> NColliderRect::CreateFromData(const pugi::xml_node& obj_node)
{
    // Saves come from outside: a broken element is an error line and no object, and the
    // rest of the load goes on.
    if (!SavedValues::CheckObjNode(obj_node))
        return nullptr;
    auto obj = std::make_shared<NColliderRect>(SavedValues::SavedName(obj_node));
    if (!SavedValues::RestoreBase(*obj, obj_node))
        return nullptr;
    return obj;
}

} // namespace krw
