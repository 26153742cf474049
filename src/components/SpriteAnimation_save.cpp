/*
 * Writes a sprite control's playback state to an XML element and rebuilds a control from such an
 * element. The picture is saved by name, so restoring loads that name first and then lays the
 * saved values over what the loader has set; the order of the steps matters. A running image
 * transition is saved as its names and script link and is started again on restore. A wrong
 * element, a picture that cannot be loaded or a missing transition child gives null, while a bad
 * size or time is reported and left out.
 */
#include "components/ComponentSave.h"
#include "components/SpriteAnimation.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"

#include <cmath>
#include <fmt/format.h>
#include <pugixml.hpp>

namespace krw {

// The frame list is not written: CreateFromData builds it again from anim_name or from the
// transition's two names.
void CSpriteAnimationCtrl::SaveToData(pugi::xml_node components_node) const
{
    pugi::xml_node node = ComponentSave::AppendElement(components_node, "CSpriteAnimationCtrl");
    NHelperXML::WriteText(node, "anim_name", _data.anim_name);
    NHelperXML::WriteInt(node, "frame_idx", _data.frame_idx);
    NHelperXML::WriteFloat(node, "frame_passed_ms", _data.frame_passed_ms);
    NHelperXML::WriteInt(node, "frame_duration_ms", _data.frame_duration_ms);
    NHelperXML::WriteInt(node, "frames_total_duration_ms_override", _data.frames_total_duration_ms_override);
    node.append_attribute("invertedVer").set_value(_data.invertedVer);
    node.append_attribute("invertedHor").set_value(_data.invertedHor);
    NHelperXML::WriteInt(node, "transition_type", _data.transition_type);
    // An unset value leaves no attribute. On restore the choice that loadTextureFromFile takes
    // from the image quality setting then stands.
    if (_data.texture_smooth)
        node.append_attribute("texture_smooth").set_value(*_data.texture_smooth);
    node.append_attribute("play_animation").set_value(_data.play_animation);
    NHelperXML::WriteInt(node, "pause_animation_at_idx", _data.pause_animation_at_idx);

    if (_data.texture_render_size_override)
        ComponentSave::WriteChild(node, "texture_render_size_override", *_data.texture_render_size_override);
    // Written even when no transition runs, because CreateFromData refuses an element without this
    // child.
    pugi::xml_node transition = node.append_child("ImageTransitionInfo");
    const ImageTransitionInfo& info = _image_transition_info;
    transition.append_attribute("_is_image_transition").set_value(info._is_image_transition);
    NHelperXML::WriteText(transition, "dest_texture_name_in_images", info.dest_texture_name_in_images);
    NHelperXML::WriteText(transition, "alpha_texture_name_in_images", info.alpha_texture_name_in_images);
    transition.append_attribute("sync_cmd").set_value(info.sync_cmd);
    NHelperXML::WriteInt(transition, "src_script_idx", info.src_script_idx);
}

std::unique_ptr<CSpriteAnimationCtrl> CSpriteAnimationCtrl::CreateFromData(const pugi::xml_node& component_node)
{
    if (!KRW_CHECK_COMPONENT_ELEMENT(component_node, "CSpriteAnimationCtrl"))
        return nullptr;
    auto component = std::make_unique<CSpriteAnimationCtrl>();
    Data& data = component->_data;
    const auto readBool = [&component_node](const char* name, bool fallback) {
        return NHelperXML::HasValue(component_node, name) ? component_node.attribute(name).as_bool(fallback)
                                                             : fallback;
    };

    // Loaded before the other fields are read: the loader resets the frame index and can set the
    // transition type, which would overwrite saved values. An empty name skips the load and is no
    // error.
    const std::wstring animName = NHelperXML::ReadText(component_node, "anim_name");
    if (!animName.empty() && !component->loadTextureFromFile(animName))
    {
        KRW_DATA_CHECK_FAILED("component->loadTextureFromFile(component_node.attribute(L\"anim_name\").as_string())", "");
        return nullptr;
    }

    if (const pugi::xml_node size = component_node.child("texture_render_size_override"))
    {
        // Zero passes. A negative side, such as -1 by 200, is reported and leaves the override
        // unset, but the restore goes on.
        CoreMath::Vector2<int> value(size);
        if (value.x >= 0 && value.y >= 0)
            data.texture_render_size_override = value;
        else
            KRW_DATA_CHECK_FAILED("texture_render_size_override >= 0",
                                  fmt::format("x: {} y: {}", value.x, value.y));
    }
    data.invertedVer = readBool("invertedVer", data.invertedVer);
    data.invertedHor = readBool("invertedHor", data.invertedHor);
    data.transition_type = NHelperXML::ReadInt(component_node, "transition_type", data.transition_type);
    if (NHelperXML::HasValue(component_node, "texture_smooth"))
        data.texture_smooth = component_node.attribute("texture_smooth").as_bool();
    // Missing values take the control's own defaults: playing, no pause point.
    data.play_animation = readBool("play_animation", true);
    data.pause_animation_at_idx = NHelperXML::ReadInt(component_node, "pause_animation_at_idx", -1);

    const pugi::xml_node transition = component_node.child("ImageTransitionInfo");
    if (!transition)
    {
        KRW_DATA_CHECK_FAILED("ImageTransitionInfo_node", "");
        return nullptr;
    }
    if (transition.attribute("_is_image_transition").as_bool(false))
    {
        // Restarted without a waiting script; the saved one is attached afterwards and is
        // found by its unique id when the transition ends.
        component->StartImageTransition(NHelperXML::ReadText(transition, "dest_texture_name_in_images"),
                                        NHelperXML::ReadText(transition, "alpha_texture_name_in_images"),
                                        NHelperXML::ReadInt(component_node, "frame_duration_ms", 0), false);
        // Put back by hand: passing sync to the call would demand a current parser in the state
        // TRY_WAIT_CMDFIN.
        component->_image_transition_info.sync_cmd = transition.attribute("sync_cmd").as_bool(false);
        component->_image_transition_info.src_script_idx = NHelperXML::ReadInt(transition, "src_script_idx", 0);
    }
    // The flag is asked again because the start can fail, or load the destination at once when the
    // saved duration is 0.
    if (!component->_image_transition_info._is_image_transition)
    {
        const int32_t frameIdx = NHelperXML::ReadInt(component_node, "frame_idx", -1);
        if (frameIdx >= 0)
            component->UpdateAnimationToIdx(frameIdx);
    }

    // Read after the transition start, which sets the passed time to 0. A transition saved 400 ms
    // in thus keeps its 400 ms.
    const float passed = NHelperXML::ReadFloat(component_node, "frame_passed_ms", 0.0f);
    if (std::isfinite(passed))
        data.frame_passed_ms = passed;
    else
        KRW_DATA_CHECK_FAILED("std::isfinite(frame_passed_ms)", fmt::format("frame_passed_ms: {}", passed));
    // Also read after the transition start, which sets this field to 0.
    data.frames_total_duration_ms_override =
        NHelperXML::ReadInt(component_node, "frames_total_duration_ms_override", -1);
    return component;
}

} // namespace krw
