#include "sprites/NSoundSprite.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "sprites/SavedValues.h"

#include <pugixml.hpp>

#include <climits>
#include <cstdint>

namespace krw {

void NSoundSprite::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    NHelperXML::WriteText(properties, "_sound_obj_name", _sound_obj_name);
    NHelperXML::WriteInt(properties, "_judge_next_frame_time", _judge_next_frame_time);
    NHelperXML::WriteFloat(properties, "_time_passed_since_texture_change", _time_passed_since_texture_change);
    NHelperXML::WriteInt(properties, "_judge_relative_offset_ms", _judge_relative_offset_ms);
    NHelperXML::WriteInt(properties, "_transition_type", _transition_type);
    pugi::xml_node thresholds = properties.append_child("_image_thresholds");
    for (const auto& [threshold, image] : _image_thresholds)
    {
        pugi::xml_node info = thresholds.append_child("info");
        NHelperXML::WriteInt(info, "min_amplitude", threshold);
        NHelperXML::WriteText(info, "filepath", image);
    }
}

std::shared_ptr<NSoundSprite> NSoundSprite::CreateFromData(const pugi::xml_node& obj_node)
{
    // Saves come from outside: a broken element is an error line and no object, and the
    // rest of the load goes on.
    if (!SavedValues::CheckObjNode(obj_node))
        return nullptr;
    auto obj = std::make_shared<NSoundSprite>(SavedValues::SavedName(obj_node));
    if (!SavedValues::RestoreBase(*obj, obj_node))
        return nullptr;
    constexpr std::string_view kLoader = "NSoundSprite::CreateFromData";
    const pugi::xml_node properties = obj_node.child("properties");
    obj->_sound_obj_name = NHelperXML::ReadText(properties, "_sound_obj_name");
    obj->_judge_next_frame_time =
        SavedValues::Int(properties, "_judge_next_frame_time", 0, INT32_MIN, INT32_MAX, kLoader);
    obj->_time_passed_since_texture_change =
        SavedValues::Float(properties, "_time_passed_since_texture_change", 0.f, kLoader);
    obj->_judge_relative_offset_ms =
        SavedValues::Int(properties, "_judge_relative_offset_ms", 0, INT32_MIN, INT32_MAX, kLoader);
    obj->_transition_type = SavedValues::Int(properties, "_transition_type", 0, INT32_MIN, INT32_MAX, kLoader);
    for (const pugi::xml_node& info : properties.child("_image_thresholds").children())
    {
        if (std::string_view(info.name()) != "info")
        {
            KRW_DATA_CHECK_FAILED("tstring(info.name()) == L\"info\"", info.name());
            return nullptr;
        }
        const int32_t threshold = SavedValues::Int(info, "min_amplitude", 0, INT32_MIN, INT32_MAX, kLoader);
        obj->_image_thresholds[threshold] = NHelperXML::ReadText(info, "filepath");
    }
    // Whatever thresholds were saved come back: two pairs at one threshold leave a single
    // one. A sprite without a threshold of 0 or more reports its missing default image at
    // its updates.
    obj->HoldThresholdImages();
    return obj;
}

} // namespace krw
