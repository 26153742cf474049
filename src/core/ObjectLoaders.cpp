#include "core/ObjectLoaders.h"

#include "objects/ObjMgr.h"
#include "sprites/NEmpty.h"
#include "sprites/NSprite.h"

#include <pugixml.hpp>

namespace krw {

// One line per object class (and type) with a loader.
void RegisterObjectLoaders()
{
    CObjMgr::SetObjLoader(NType::empty, [](const pugi::xml_node& node) { return NEmpty::CreateFromData(node); });
    CObjMgr::SetObjLoader(NType::cg, [](const pugi::xml_node& node) { return NSprite::CreateFromData(node, NType::cg); });
    CObjMgr::SetObjLoader(NType::bg, [](const pugi::xml_node& node) { return NSprite::CreateFromData(node, NType::bg); });
}

} // namespace krw
