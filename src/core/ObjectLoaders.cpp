#include "core/ObjectLoaders.h"

#include "objects/ObjMgr.h"
#include "sprites/NEmpty.h"
#include "sprites/NSprite.h"
#include "text/NTextbox.h"

#include <pugixml.hpp>

namespace krw {

// One line per object class (and type) with a loader.
void RegisterObjectLoaders()
{
    CObjMgr::SetObjLoader(NType::empty, [](const pugi::xml_node& node) { return NEmpty::CreateFromData(node); });
    CObjMgr::SetObjLoader(NType::cg, [](const pugi::xml_node& node) { return NSprite::CreateFromData(node, NType::cg); });
    CObjMgr::SetObjLoader(NType::bg, [](const pugi::xml_node& node) { return NSprite::CreateFromData(node, NType::bg); });
    CObjMgr::SetObjLoader(NType::text, [](const pugi::xml_node& node) { return NTextbox::CreateFromData(node); });
    CObjMgr::SetObjLoader(NType::textbox, [](const pugi::xml_node& node) { return NTextbox::CreateFromData(node); });
    CObjMgr::SetObjLoader(NType::sysBacklogTextbox, [](const pugi::xml_node& node) { return NTextbox::CreateFromData(node); });
}

} // namespace krw
