// The "CColliderMgr" element of a save document: the checks, the pair states and the group
// table. A load fills a manager built aside; a false answer fails the whole load.

#include "tilemaps/ColliderMgr.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"

#include <algorithm>
#include <string>

#include <pugixml.hpp>

namespace krw {

namespace {

template <typename Map>
std::vector<typename Map::const_pointer> SortedByKey(const Map& map)
{
    std::vector<typename Map::const_pointer> entries;
    entries.reserve(map.size());
    for (const auto& entry : map)
        entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](auto lhs, auto rhs) { return lhs->first < rhs->first; });
    return entries;
}

bool IsDecimal(std::string_view text)
{
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

bool CColliderMgr::SaveToData(pugi::xml_node node) const
{
    pugi::xml_node mgrNode = node.append_child("CColliderMgr");
    for (const CollisionCheck& check : _collision_checks.getCurVal())
    {
        pugi::xml_node checkNode = mgrNode.append_child("CollisionCheck");
        NHelperXML::WriteInt(checkNode, "obj_lhs_group_id", check.obj_lhs_group_id);
        NHelperXML::WriteInt(checkNode, "obj_rhs_group_id", check.obj_rhs_group_id);
        NHelperXML::WriteInt(checkNode, "type", static_cast<int32_t>(check.type));
        NHelperXML::WriteText(checkNode, "command", check.command);
        NHelperXML::WriteText(checkNode, "trigger_condition", check.trigger_condition);
        NHelperXML::WriteText(checkNode, "screenspace_name", check.screenspace_name);
        NHelperXML::WriteInt(checkNode, "source_parser_unique_id", check.source_parser_unique_id);
        pugi::xml_node directions = checkNode.append_child("restrict_to_directions");
        for (int32_t direction : check.restrict_to_directions)
            directions.append_child(("_" + std::to_string(direction)).c_str());
    }
    for (const auto* lhs : SortedByKey(_collision_states.getCurVal()))
    {
        for (const auto* rhs : SortedByKey(lhs->second))
        {
            pugi::xml_node stateNode = mgrNode.append_child("CollisionState");
            NHelperXML::WriteText(stateNode, "lhs_group_id", lhs->first);
            NHelperXML::WriteText(stateNode, "rhs_group_id", rhs->first);
            NHelperXML::WriteInt(stateNode, "result", rhs->second.result);
            NHelperXML::WriteInt(stateNode, "result_previous", rhs->second.result_previous);
            NHelperXML::WriteText(stateNode, "objects_and_check_screenspace", rhs->second.objects_and_check_screenspace);
        }
    }
    for (const auto* group : SortedByKey(_group_name_to_id.getCurVal()))
    {
        pugi::xml_node groupNode = mgrNode.append_child("collidergroup2id");
        NHelperXML::WriteText(groupNode, "group_name", group->first);
        NHelperXML::WriteInt(groupNode, "id", group->second);
    }
    return true;
}

bool CColliderMgr::CreateFromData(const pugi::xml_node& node)
{
    const pugi::xml_node mgrNode = node.child("CColliderMgr");
    if (!mgrNode)
    {
        KRW_DATA_CHECK_FAILED("node", "CColliderMgr");
        return false;
    }
    std::vector<CollisionCheck> checks;
    CollisionStates states;
    std::unordered_map<std::wstring, int32_t> nameToId;
    std::unordered_map<int32_t, std::wstring> idToName;
    for (pugi::xml_node child : mgrNode.children())
    {
        const std::string_view name = child.name();
        if (name == "collidergroup2id")
        {
            const int32_t id = NHelperXML::ReadInt(child, "id", 0);
            const std::wstring groupName = NHelperXML::ReadText(child, "group_name");
            nameToId.emplace(groupName, id);
            idToName.emplace(id, groupName);
        }
        else if (name == "CollisionCheck")
        {
            CollisionCheck check;
            check.obj_lhs_group_id = NHelperXML::ReadInt(child, "obj_lhs_group_id", 0);
            check.obj_rhs_group_id = NHelperXML::ReadInt(child, "obj_rhs_group_id", 0);
            check.type = static_cast<CollisionType>(static_cast<uint8_t>(NHelperXML::ReadInt(child, "type", 0)));
            check.command = NHelperXML::ReadText(child, "command");
            check.trigger_condition = NHelperXML::ReadText(child, "trigger_condition");
            check.screenspace_name = NHelperXML::ReadText(child, "screenspace_name");
            check.source_parser_unique_id = NHelperXML::ReadInt(child, "source_parser_unique_id", 0);
            for (pugi::xml_node direction : child.child("restrict_to_directions").children())
            {
                const std::string_view direction_node_name = direction.name();
                if (direction_node_name.empty())
                {
                    KRW_DATA_CHECK_FAILED("!direction_node_name.empty()", "");
                    return false;
                }
                const std::string_view direction_number = direction_node_name.substr(1);
                if (!IsDecimal(direction_number))
                {
                    KRW_DATA_CHECK_FAILED("NHelper::checkStringIsNumber(direction_number)", direction_node_name);
                    return false;
                }
                check.restrict_to_directions.insert(std::stoi(std::string(direction_number)));
            }
            checks.push_back(std::move(check));
        }
        else if (name == "CollisionState")
        {
            CollisionState& state = states[NHelperXML::ReadText(child, "lhs_group_id")][NHelperXML::ReadText(child, "rhs_group_id")];
            state.result = static_cast<uint8_t>(NHelperXML::ReadInt(child, "result", 0));
            state.result_previous = static_cast<uint8_t>(NHelperXML::ReadInt(child, "result_previous", 0));
            state.objects_and_check_screenspace = NHelperXML::ReadText(child, "objects_and_check_screenspace");
        }
        else if (child.type() == pugi::node_element)
        {
            KRW_DATA_CHECK_FAILED("false", child.name());
            return false;
        }
    }
    _collision_checks.setCurVal(checks);
    _collision_states.setCurVal(states);
    _group_name_to_id.setCurVal(nameToId);
    _group_id_to_name.setCurVal(idToName);
    return true;
}

} // namespace krw
