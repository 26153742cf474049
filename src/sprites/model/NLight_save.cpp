#include "sprites/model/NLight.h"

#include "sprites/SavedValues.h"

#include <pugixml.hpp>

namespace krw {

void NLight::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    obj_node.append_child("properties");
}

std::shared_ptr<NLight> NLight::CreateFromData(const pugi::xml_node& obj_node)
{
    if (!SavedValues::CheckObjNode(obj_node))
        return nullptr;
    // No update here: the restored components are the light's whole state.
    auto obj = std::make_shared<NLight>(SavedValues::SavedName(obj_node));
    if (!SavedValues::RestoreBase(*obj, obj_node))
        return nullptr;
    return obj;
}

} // namespace krw
