#include "sprites/tile/NTileChar.h"

#include "buffers/Texture.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "resources/NFilepath.h"
#include "sprites/SavedValues.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>

#include <climits>
#include <string_view>
#include <vector>

namespace krw {

namespace {

constexpr std::string_view kLoader = "NTileChar::CreateFromData";

// A saved animation checked against the sheet: each broken value is an error line, and
// the animation keeps what the sheet gave it (a state outside the sheet is not stored). A
// type outside the three would be a failed check at every frame that shows it.
bool IsUsableAnimation(const StateAnimationInfo& info, int32_t framesPerRow, int32_t rows, const std::string& where)
{
    bool usable = true;
    if (info.animation_time.type < static_cast<int32_t>(AnimationTimeType::total_ms) ||
        info.animation_time.type > static_cast<int32_t>(AnimationTimeType::per_frame_ms))
    {
        KRW_DATA_CHECK_FAILED("0 <= animation_time.type && animation_time.type <= 2", where);
        usable = false;
    }
    // A sheet narrower than one frame has rows of no frames.
    if (info.total_frames < std::min(framesPerRow, 1) || info.total_frames > framesPerRow)
    {
        KRW_DATA_CHECK_FAILED("1 <= total_frames && total_frames <= frames_per_row", where);
        usable = false;
    }
    if (info.row_index < 0 || info.row_index >= rows)
    {
        KRW_DATA_CHECK_FAILED("0 <= row_index && row_index < rows", where);
        usable = false;
    }
    return usable;
}

} // namespace

void NTileChar::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    NHelperXML::WriteText(properties, "_state_name", GetState()._state_name);
    NHelperXML::WriteText(properties, "filepath",
                          obj_data.texture ? obj_data.texture->GetFilepath().filepath_from_krw_top() : std::wstring());
    pugi::xml_node frame = properties.append_child("frame_size_px");
    NHelperXML::WriteInt(frame, "x", obj_data.frame_size_px.x);
    NHelperXML::WriteInt(frame, "y", obj_data.frame_size_px.y);
    NHelperXML::WriteFloat(properties, "frame_time_passed_ms", obj_data.frame_time_passed_ms);
    // The sheet's states in sheet order, then any other a save brought, by name: a save has
    // the same bytes on every run.
    const auto sheetPlace = [](const std::wstring& name) {
        const auto& rows = SheetTable();
        return std::find_if(rows.begin(), rows.end(), [&](const SheetRow& row) { return row.state_name == name; }) -
               rows.begin();
    };
    std::vector<std::wstring> names;
    for (const auto& entry : obj_data.state_animation_infos)
        names.push_back(entry.first);
    std::sort(names.begin(), names.end(), [&](const std::wstring& a, const std::wstring& b) {
        const auto placeA = sheetPlace(a);
        const auto placeB = sheetPlace(b);
        return placeA != placeB ? placeA < placeB : a < b;
    });
    pugi::xml_node infos = properties.append_child("state_animation_infos");
    for (const std::wstring& name : names)
    {
        const StateAnimationInfo& info = obj_data.state_animation_infos.at(name);
        pugi::xml_node element = infos.append_child("info");
        NHelperXML::WriteText(element, "state_name", name);
        NHelperXML::WriteInt(element, "row_index", info.row_index);
        NHelperXML::WriteInt(element, "total_frames", info.total_frames);
        NHelperXML::WriteInt(element, "animation_time.type", info.animation_time.type);
        NHelperXML::WriteFloat(element, "animation_time.value", info.animation_time.value);
    }
}

std::shared_ptr<NTileChar> NTileChar::CreateFromData(const pugi::xml_node& obj_node)
{
    if (!SavedValues::CheckObjNode(obj_node))
        return nullptr;
    const pugi::xml_node properties = obj_node.child("properties");
    const CoreMath::Vector2<int> frameSize = SavedValues::Vector2Int(properties, "frame_size_px", {0, 0}, kLoader);
    // The saved path starts with its resource folder, so resolving it under "Images/"
    // leaves it as it is; a path that would leave the game folder is a missing sheet.
    const std::wstring filepath = NHelperXML::ReadText(properties, "filepath");
    std::shared_ptr<NTileChar> obj = Create(SavedValues::SavedName(obj_node), filepath, frameSize, {0, 0}, 0);
    if (!obj)
    {
        SavedValues::ReportNoObject();
        return nullptr;
    }
    if (!SavedValues::RestoreBase(*obj, obj_node))
        return nullptr;
    sTileChar& state = obj->GetState();
    state.KeepOnGrid();
    state._state_name = NHelperXML::ReadText(properties, "_state_name");
    ObjData& data = obj->obj_data;
    data.frame_time_passed_ms = SavedValues::Float(properties, "frame_time_passed_ms", 0.f, kLoader);

    const CoreMath::Vector2<int> sheet = data.texture->GetSize();
    const int32_t framesPerRow = sheet.x / frameSize.x;
    // A sheet shorter than the eight rows of the states keeps their rows, which lie outside
    // the picture.
    const int32_t rows = std::max(sheet.y / frameSize.y, static_cast<int32_t>(SheetTable().size()));
    for (const pugi::xml_node& element : properties.child("state_animation_infos").children())
    {
        if (element.type() != pugi::node_element)
            continue;
        const std::wstring stateName = NHelperXML::ReadText(element, "state_name");
        const std::string where = fmt::format("{}: {}: state_name '{}'", kLoader, obj_node.attribute("name").value(),
                                              NHelper::toUtf8(stateName));
        // A value the save leaves out keeps what the sheet gave the state, or an animation's
        // default for a state outside the sheet.
        const auto entry = data.state_animation_infos.find(stateName);
        const StateAnimationInfo made =
            entry != data.state_animation_infos.end() ? entry->second : StateAnimationInfo{};
        StateAnimationInfo info;
        info.row_index = SavedValues::Int(element, "row_index", made.row_index, INT32_MIN, INT32_MAX, kLoader);
        info.total_frames = SavedValues::Int(element, "total_frames", made.total_frames, INT32_MIN, INT32_MAX, kLoader);
        info.animation_time.type =
            SavedValues::Int(element, "animation_time.type", made.animation_time.type, INT32_MIN, INT32_MAX, kLoader);
        info.animation_time.value =
            SavedValues::Float(element, "animation_time.value", made.animation_time.value, kLoader);
        if (IsUsableAnimation(info, framesPerRow, rows, where))
            data.state_animation_infos.insert_or_assign(stateName, info);
    }
    obj->Update();
    return obj;
}

} // namespace krw
