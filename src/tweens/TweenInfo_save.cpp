/*
 * Writes a tween to XML and builds one back from it, refusing records that could not be stepped.
 * Both directions share the attribute names, so a name changed in one must change in the other.
 * Loading reads the fields into a fresh record, checks the kind before converting it and the
 * times, duration type, play type and list values after reading them, and returns nothing at the
 * first failure. The target comes back as a name, not as an object.
 */
#include "tweens/TweenInfo.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "gamestate/SavedCommandRule.h"

#include <cmath>
#include <fmt/format.h>
#include <pugixml.hpp>

namespace krw {

namespace {

// The list element is written even when there are no values; the order of its children is the
// order of the values, as {1, 2} gives two "val" children, 1 first.
void WriteList(pugi::xml_node parent, const char* name, const std::vector<float>& values)
{
    pugi::xml_node list = parent.append_child(name);
    for (float value : values)
        list.append_child("val").append_attribute("val").set_value(value);
}

// Appends without clearing, so the caller passes an empty list. A missing element has no children
// and adds nothing; a child without its attribute still adds a 0, which keeps the later values in
// their places.
void ReadList(const pugi::xml_node& parent, const char* name, std::vector<float>& values)
{
    for (const pugi::xml_node& child : parent.child(name).children())
        values.push_back(child.attribute("val").as_float(0.0f));
}

using NHelperXML::ReadDouble;
using NHelperXML::ReadInt;
using NHelperXML::ReadText;

} // namespace

void TweenInfo::SaveToData(pugi::xml_node parent) const
{
    pugi::xml_node node = parent.append_child("TweenInfo");
    // A pointer would mean nothing after a load, so the name is stored. A tween without a target
    // stores the placeholder from GetTargetName.
    node.append_attribute("target").set_value(NHelper::toUtf8(GetTargetName()).c_str());
    // Kind and method are stored as their enum numbers, so renumbering either enum would change
    // the meaning of existing saves.
    node.append_attribute("tweenType").set_value(static_cast<int>(tweenType));
    node.append_attribute("method").set_value(static_cast<int>(method));
    node.append_attribute("killEntityWhenDone").set_value(killEntityWhenDone);
    node.append_attribute("source_script_custom_id").set_value(NHelper::toUtf8(source_script_custom_id).c_str());
    node.append_attribute("source_script_id").set_value(source_script_id);
    node.append_attribute("isSyncCmd").set_value(isSyncCmd);
    node.append_attribute("passed_ms").set_value(passed_ms);
    node.append_attribute("duration.type").set_value(duration.type);
    node.append_attribute("duration.time").set_value(duration.time);
    node.append_attribute("duration.one_frame_only").set_value(duration.one_frame_only);
    // Stored as it stands because the loader starts from the argument-less constructor, which does
    // not derive a running time.
    node.append_attribute("_duration_ms").set_value(_duration_ms);
    node.append_attribute("tween_loop_cmd").set_value(NHelper::toUtf8(tween_loop_cmd).c_str());
    node.append_attribute("tween_play_type").set_value(tween_play_type);
    node.append_attribute("tween_reps_dest").set_value(tween_reps_dest);
    node.append_attribute("tween_reps_cur").set_value(tween_reps_cur);
    node.append_attribute("trigger_line").set_value(trigger_line);
    node.append_attribute("screenspace_name").set_value(NHelper::toUtf8(screenspace_name).c_str());
    node.append_attribute("skip_condition").set_value(skip_condition);
    // The lists go out in their current state. A back-and-forth saved on its way back has them
    // swapped already and so continues in that direction.
    WriteList(node, "initVals", initVals);
    WriteList(node, "destVals", destVals);
    WriteList(node, "extra_data", extra_data);
}

std::unique_ptr<TweenInfo> TweenInfo::CreateFromData(const pugi::xml_node& tweeninfo_node)
{
    // A null node has an empty name in pugixml, so it is refused here too.
    if (std::string_view(tweeninfo_node.name()) != "TweenInfo")
    {
        KRW_DATA_CHECK_FAILED("tstring(tweeninfo_node.name()) == L\"TweenInfo\"", "");
        return nullptr;
    }
    auto tween = std::make_unique<TweenInfo>();
    const pugi::xml_node& node = tweeninfo_node;
    // A kind of 0 is a valid one; the record's own default (29) is not, so a missing kind
    // reads as 0.
    const int32_t type = ReadInt(node, "tweenType", 0);
    // Checked as a full integer before the cast to one byte: 256 would otherwise wrap to 0 and
    // pass as colour.
    if (type < 0 || type > kTweenTypeLast)
    {
        KRW_DATA_CHECK_FAILED("tweenType <= TweenType::none", fmt::format("tweenType: {}", type));
        return nullptr;
    }
    // Held as text until something puts an object in its place; GetTargetName returns it
    // meanwhile, so the tween can be saved again unchanged.
    tween->target = ReadText(node, "target");
    tween->tweenType = static_cast<TweenType>(type);
    tween->method = static_cast<TweenMethod>(
        static_cast<uint8_t>(ReadInt(node, "method", static_cast<int32_t>(TweenMethod::unknown))));
    tween->killEntityWhenDone = node.attribute("killEntityWhenDone").as_bool(false);
    tween->source_script_custom_id = ReadText(node, "source_script_custom_id");
    // Missing ids are "none": 0 would name the main parser.
    tween->source_script_id = ReadInt(node, "source_script_id", -1);
    // Together with source_script_id this lets the loaded tween release a script that is still
    // waiting under that unique id.
    tween->isSyncCmd = node.attribute("isSyncCmd").as_bool(false);
    tween->trigger_line = ReadInt(node, "trigger_line", -1);
    tween->screenspace_name = ReadText(node, "screenspace_name");
    tween->skip_condition = ReadInt(node, "skip_condition", 0);
    tween->passed_ms = ReadDouble(node, "passed_ms", 0.0);
    tween->duration.type = ReadInt(node, "duration.type", total_time_ms);
    tween->duration.time = ReadDouble(node, "duration.time", 0.0);
    tween->duration.one_frame_only = node.attribute("duration.one_frame_only").as_bool(false);
    tween->_duration_ms = ReadDouble(node, "_duration_ms", 0.0);
    tween->tween_loop_cmd = ReadText(node, "tween_loop_cmd");
    // Refusing the line does not refuse the tween. With the text cleared, CheckFinished finds no
    // name ending in "2", so a repeat jumps back to its start values.
    if (!KeepSavedCommand(tween->tween_loop_cmd, L"tween loop line"))
        tween->tween_loop_cmd.clear();
    tween->tween_play_type = ReadInt(node, "tween_play_type", 0);
    tween->tween_reps_dest = ReadInt(node, "tween_reps_dest", -1);
    tween->tween_reps_cur = ReadInt(node, "tween_reps_cur", -1);
    // Times feed the completion test and the easing: a negative or non-finite one would
    // never end or divide by nothing.
    if (!std::isfinite(tween->passed_ms) || tween->passed_ms < 0.0 || !std::isfinite(tween->_duration_ms) ||
        tween->_duration_ms < 0.0 || !std::isfinite(tween->duration.time))
    {
        KRW_DATA_CHECK_FAILED("passed_ms >= 0 && _duration_ms >= 0",
                              fmt::format("passed_ms: {} _duration_ms: {} duration.time: {}", tween->passed_ms,
                                          tween->_duration_ms, tween->duration.time));
        return nullptr;
    }
    // The step chooses its clock and its end-of-run rule by these two; another value has
    // neither.
    if (tween->duration.type < total_time_ms || tween->duration.type > endless_timed)
    {
        KRW_DATA_CHECK_FAILED("duration.type <= endless_timed", fmt::format("duration.type: {}", tween->duration.type));
        return nullptr;
    }
    // Without this check a value such as 7 would reach the default case of CheckFinished and
    // behave as a hold that never ends.
    if (tween->tween_play_type < once || tween->tween_play_type > hold)
    {
        KRW_DATA_CHECK_FAILED("tween_play_type <= hold", fmt::format("tween_play_type: {}", tween->tween_play_type));
        return nullptr;
    }
    ReadList(node, "initVals", tween->initVals);
    ReadList(node, "destVals", tween->destVals);
    ReadList(node, "extra_data", tween->extra_data);
    // The sentinels kTweenCurrentValue and kTweenNoValue are finite floats, so they pass;
    // infinities and NaN do not. One bad number in any of the three lists drops the whole record.
    for (const std::vector<float>* list : {&tween->initVals, &tween->destVals, &tween->extra_data})
        for (float value : *list)
            if (!std::isfinite(value))
            {
                KRW_DATA_CHECK_FAILED("std::isfinite(val)", fmt::format("val: {}", value));
                return nullptr;
            }
    // The caller owns the record; on the earlier returns the unique_ptr has already freed the
    // half-filled one.
    return tween;
}

} // namespace krw
