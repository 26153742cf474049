#include "sprites/effects/NNineCG.h"

#include "components/ComponentSave.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "foundation/Log.h"
#include "sprites/SavedValues.h"

#include <pugixml.hpp>

namespace krw {

void NNineCG::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    const sNineCG& state = GetState();
    pugi::xml_node properties = obj_node.append_child("properties");
    NHelperXML::WriteInt(properties, "stretch_type", state.stretch_type);
    ComponentSave::WriteChild(properties, "start_size", state.start_size);
    ComponentSave::WriteChild(properties, "cut_x", state.cut_x);
    ComponentSave::WriteChild(properties, "cut_y", state.cut_y);
}

std::shared_ptr<NNineCG> NNineCG::CreateFromData(const pugi::xml_node& obj_node)
{
    if (!SavedValues::CheckObjNode(obj_node))
        return nullptr;
    auto obj = std::make_shared<NNineCG>(SavedValues::SavedName(obj_node));
    if (!SavedValues::RestoreBase(*obj, obj_node))
        return nullptr;
    constexpr std::string_view kLoader = "NNineCG::CreateFromData";
    const pugi::xml_node properties = obj_node.child("properties");
    sNineCG& state = obj->GetState();
    state.stretch_type = SavedValues::Int(properties, "stretch_type", 0, 0, 2, kLoader);
    state.start_size = SavedValues::Vector2Int(properties, "start_size", {0, 0}, kLoader);
    state.cut_x = SavedValues::Vector2Int(properties, "cut_x", {0, 0}, kLoader);
    state.cut_y = SavedValues::Vector2Int(properties, "cut_y", {0, 0}, kLoader);
    // The values are taken as saved (a size rounded by Create stays as it is), but they must
    // pass Create's checks against the restored texture: a zero cut or size would divide
    // by zero in the program's values.
    const std::optional<CoreMath::Vector2<int>> texture = obj->GetState().TextureSize();
    if (!CutsInOrder(state.cut_x) || !CutsInOrder(state.cut_y) || !texture)
    {
        LogInvalidInput();
        return nullptr;
    }
    if (!CheckAgainstTexture(state, *texture))
        return nullptr;
    obj->UpdateShaderUniforms();
    return obj;
}

} // namespace krw
