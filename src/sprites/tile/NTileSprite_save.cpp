#include "sprites/tile/NTileSprite.h"

#include "sprites/SavedValues.h"

#include <pugixml.hpp>

namespace krw {

// Everything a tile sprite holds is saved by its components: the picture with its walk
// speed, the cell, offset, facing, route and command of the tile configuration.
void NTileSprite::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    obj_node.append_child("properties");
}

std::shared_ptr<NTileSprite> NTileSprite::CreateFromData(const pugi::xml_node& obj_node)
{
    if (!SavedValues::CheckObjNode(obj_node))
        return nullptr;
    auto obj = std::make_shared<NTileSprite>(SavedValues::SavedName(obj_node));
    if (!SavedValues::RestoreBase(*obj, obj_node))
        return nullptr;
    // The saved walk speed stays, even when the default has changed since.
    obj->GetState().KeepOnGrid();
    return obj;
}

} // namespace krw
