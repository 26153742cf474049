#include "sprites/NSprite_Spine.h"

#include "components/State_Animation.h"
#include "foundation/HelperXML.h"
#include "sprites/SavedValues.h"

#include <pugixml.hpp>

namespace krw {

void NSprite_Spine::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    NHelperXML::WriteText(properties, "filepath_skeleton", _filepath_skeleton);
    NHelperXML::WriteText(properties, "filepath_atlas", _filepath_atlas);
    // The animation playing, not the one asked for.
    NHelperXML::WriteText(properties, "animation_state_name", _animation_state_name);
}

std::shared_ptr<NSprite_Spine> NSprite_Spine::CreateFromData(const pugi::xml_node& obj_node)
{
    if (!SavedValues::CheckObjNode(obj_node))
        return nullptr;
    const pugi::xml_node properties = obj_node.child("properties");
    const std::wstring animation = NHelperXML::ReadText(properties, "animation_state_name");
    const std::wstring atlas = NHelperXML::ReadText(properties, "filepath_atlas");
    const std::wstring skeletonFile = NHelperXML::ReadText(properties, "filepath_skeleton");
    std::shared_ptr<NSprite_Spine> obj = Create(SavedValues::SavedName(obj_node), skeletonFile, atlas, animation);
    if (!obj)
    {
        SavedValues::ReportNoObject();
        return nullptr;
    }
    if (!SavedValues::RestoreBase(*obj, obj_node))
        return nullptr;
    // The animation asked for when the game was saved, read back over the one Create set.
    // A save made in the script turn that asked for it (a text stop's rollback point, a save
    // line or key after the asking line) comes before the update that switches, so it
    // differs from the one playing. Without this the sprite came back in the old animation
    // after a save at a stop that followed `animationState`, and stayed in it; the next
    // update switches to it, as it would have without the save.
    const std::wstring asked =
        NHelperXML::ReadText(obj_node.child("components").child("CState_Animation"), "_state_name");
    if (!asked.empty())
        obj->GetState(NStateGetMethod::PUSH).FindComponent<CState_Animation>()->_state_name = asked;
    return obj;
}

} // namespace krw
