#include "sprites/model/NModel.h"

#include "buffers/ModelBuffer.h"
#include "foundation/HelperXML.h"
#include "sprites/SavedValues.h"

#include <pugixml.hpp>

namespace krw {

void NModel::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    NHelperXML::WriteText(properties, "filepath",
                          _model_buffer ? _model_buffer->getFilepath().filepath_from_krw_top() : std::wstring());
    properties.append_attribute("_light_apply").set_value(GetState()._light_apply);
}

std::shared_ptr<NModel> NModel::CreateFromData(const pugi::xml_node& obj_node)
{
    if (!SavedValues::CheckObjNode(obj_node))
        return nullptr;
    // The saved path carries its folder; it goes through the same resolution as a
    // script's, which keeps it inside the game's folders.
    const pugi::xml_node properties = obj_node.child("properties");
    std::shared_ptr<NModel> obj = Create(SavedValues::SavedName(obj_node), NHelperXML::ReadText(properties, "filepath"));
    if (!obj)
    {
        SavedValues::ReportNoObject();
        return nullptr;
    }
    if (!SavedValues::RestoreBase(*obj, obj_node))
        return nullptr;
    // A missing or unreadable flag is the member's default: lit.
    obj->GetState()._light_apply = NHelperXML::ReadBool(properties, "_light_apply", sModel::kLightApplyDefault);
    return obj;
}

} // namespace krw
