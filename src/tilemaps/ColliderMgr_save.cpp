// The "CColliderMgr" element of a save document: the checks, the pair states and the group
// table. A load fills a manager built aside; a false answer fails the whole load.

#include "tilemaps/ColliderMgr.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "gamestate/SavedCommandRule.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>

#include <fmt/xchar.h>
#include <pugixml.hpp>

namespace krw {

namespace {

// An attribute of a save that must hold one of the allowed values; false after an error
// line naming the element, the attribute and the value.
bool ReadRanged(const pugi::xml_node& node, const char* attribute, int32_t fallback,
                std::initializer_list<int32_t> allowed, int32_t& value)
{
    // A missing attribute takes the fallback, which must pass the same test. The value is written
    // even when the answer is false, so callers must not use it then.
    value = NHelperXML::ReadInt(node, attribute, fallback);
    if (std::find(allowed.begin(), allowed.end(), value) != allowed.end())
        return true;
    // The line shows the attribute's text as it stands in the save, not the number read from it.
    KRW_DATA_CHECK_FAILED("save data value in range", fmt::format("element '{}' attribute '{}' value '{}'", node.name(),
                                                                  attribute, node.attribute(attribute).value()));
    return false;
}

} // namespace

// Writes the checks, the pair states and the group table as children of one element, told apart by
// their element names. Only the name-to-id table is written; CreateFromData rebuilds the
// id-to-name table from the same entries.
bool CColliderMgr::SaveToData(pugi::xml_node node) const
{
    pugi::xml_node mgrNode = node.append_child("CColliderMgr");
    for (const CollisionCheck& check : _collision_checks.getCurVal())
    {
        pugi::xml_node checkNode = mgrNode.append_child("CollisionCheck");
        NHelperXML::WriteInt(checkNode, "obj_lhs_group_id", check.obj_lhs_group_id);
        NHelperXML::WriteInt(checkNode, "obj_rhs_group_id", check.obj_rhs_group_id);
        // The number of the enum value is part of the save format. CreateFromData accepts 0 to 3,
        // so renumbering CollisionType would change the meaning of existing saves.
        NHelperXML::WriteInt(checkNode, "type", static_cast<int32_t>(check.type));
        NHelperXML::WriteText(checkNode, "command", check.command);
        NHelperXML::WriteText(checkNode, "trigger_condition", check.trigger_condition);
        NHelperXML::WriteText(checkNode, "screenspace_name", check.screenspace_name);
        NHelperXML::WriteInt(checkNode, "source_parser_unique_id", check.source_parser_unique_id);
        pugi::xml_node directions = checkNode.append_child("restrict_to_directions");
        // An XML element name cannot begin with a digit, hence the underscore: direction 3 becomes
        // "_3", and the load cuts the first character off again.
        for (int32_t direction : check.restrict_to_directions)
            directions.append_child(("_" + std::to_string(direction)).c_str());
    }
    // Only the results and the screen space of a state are written. Group ids, positions and
    // overlap are left out; UpdateCollisionStates fills them from the pair when the contact is
    // found again.
    for (const auto& [lhsName, inner] : _collision_states.getCurVal())
    {
        for (const auto& [rhsName, state] : inner)
        {
            pugi::xml_node stateNode = mgrNode.append_child("CollisionState");
            // The attribute names say group ids; they hold the objects' names.
            NHelperXML::WriteText(stateNode, "lhs_group_id", lhsName);
            NHelperXML::WriteText(stateNode, "rhs_group_id", rhsName);
            NHelperXML::WriteInt(stateNode, "result", state.result);
            NHelperXML::WriteInt(stateNode, "result_previous", state.result_previous);
            NHelperXML::WriteText(stateNode, "objects_and_check_screenspace", state.objects_and_check_screenspace);
        }
    }
    for (const auto& [groupName, id] : _group_name_to_id.getCurVal())
    {
        pugi::xml_node groupNode = mgrNode.append_child("collidergroup2id");
        NHelperXML::WriteText(groupNode, "group_name", groupName);
        NHelperXML::WriteInt(groupNode, "id", id);
    }
    return true;
}

// Everything is read into local containers first and handed to the members at the end, so a false
// answer leaves this manager's values as they were.
bool CColliderMgr::CreateFromData(const pugi::xml_node& node)
{
    const pugi::xml_node mgrNode = node.child("CColliderMgr");
    // A save without the element is an error, not an empty manager; SaveToData writes the element
    // even when there is nothing to put in it.
    if (!mgrNode)
    {
        KRW_DATA_CHECK_FAILED("node", "");
        return false;
    }
    std::vector<CollisionCheck> checks;
    CollisionStates states;
    std::map<std::wstring, int32_t> nameToId;
    std::map<int32_t, std::wstring> idToName;
    // Both result attributes are checked against these values before they are narrowed to uint8_t,
    // so a number such as 257 cannot wrap round into a valid result.
    const std::initializer_list<int32_t> results = {result_new, result_started, result_exited, result_continuing,
                                                    result_ended};
    for (pugi::xml_node child : mgrNode.children())
    {
        const std::string_view name = child.name();
        if (name == "collidergroup2id")
        {
            const int32_t id = NHelperXML::ReadInt(child, "id", 0);
            const std::wstring groupName = NHelperXML::ReadText(child, "group_name");
            // emplace keeps the first entry for a key. If "a" comes with id 1 and then with id 2,
            // the name still maps to 1, while both ids map back to "a".
            nameToId.emplace(groupName, id);
            idToName.emplace(id, groupName);
        }
        else if (name == "CollisionCheck")
        {
            CollisionCheck check;
            check.obj_lhs_group_id = NHelperXML::ReadInt(child, "obj_lhs_group_id", 0);
            check.obj_rhs_group_id = NHelperXML::ReadInt(child, "obj_rhs_group_id", 0);
            int32_t type = 0;
            // The range test comes before the cast, so the check never holds a value outside the
            // four types.
            if (!ReadRanged(child, "type", 0, {0, 1, 2, 3}, type))
                return false;
            check.type = static_cast<CollisionType>(type);
            check.command = NHelperXML::ReadText(child, "command");
            // A refused command does not fail the load. The check stays in the list with an empty
            // command, and ExecuteCollisionCommand returns at once for that.
            if (!KeepSavedCommand(check.command, fmt::format(L"collision check of groups {} and {}",
                                                             check.obj_lhs_group_id, check.obj_rhs_group_id)))
                check.command.clear();
            check.trigger_condition = NHelperXML::ReadText(child, "trigger_condition");
            // An empty condition always holds: a refused one never does.
            if (!KeepSavedExpression(check.trigger_condition, fmt::format(L"collision check of groups {} and {}",
                                                                         check.obj_lhs_group_id, check.obj_rhs_group_id)))
                check.trigger_condition = L"false";
            check.screenspace_name = NHelperXML::ReadText(child, "screenspace_name");
            check.source_parser_unique_id = NHelperXML::ReadInt(child, "source_parser_unique_id", -1);
            // A check without this child simply gets no directions, since the children of a
            // missing node are an empty range. A face check with no directions never matches.
            for (pugi::xml_node direction : child.child("restrict_to_directions").children())
            {
                const std::string_view direction_node_name = direction.name();
                // Text and comment nodes have no name. This test must precede substr(1), which
                // throws on an empty string.
                if (direction_node_name.empty())
                {
                    KRW_DATA_CHECK_FAILED("!direction_node_name.empty()", "");
                    return false;
                }
                const std::wstring direction_number = NHelper::fromUtf8(direction_node_name.substr(1));
                if (!NHelper::checkStringIsNumber(direction_number))
                {
                    KRW_DATA_CHECK_FAILED("NHelper::checkStringIsNumber(direction_number)", "");
                    return false;
                }
                // A number with a fraction counts as its whole part (the reading stops
                // at the point); the number test allows at most eight digits before it.
                const int32_t side = std::stoi(direction_number);
                // These are the four sides that TriggerFaceCollisionCheck compares; any other
                // number would never match there.
                if (side < 1 || side > 4)
                {
                    KRW_DATA_CHECK_FAILED("save data value in range",
                                          fmt::format("element 'restrict_to_directions' direction '{}'",
                                                      direction_node_name));
                    return false;
                }
                check.restrict_to_directions.insert(side);
            }
            // The checks keep their order in the document, which is the order in which the trigger
            // passes walk them.
            checks.push_back(std::move(check));
        }
        else if (name == "CollisionState")
        {
            // Indexing creates the entry when it is not there, and a repeated pair of names
            // overwrites the earlier state. A failure below leaves a half-filled entry only in the
            // local map.
            CollisionState& state = states[NHelperXML::ReadText(child, "lhs_group_id")][NHelperXML::ReadText(child, "rhs_group_id")];
            int32_t result = 0;
            int32_t previous = 0;
            if (!ReadRanged(child, "result", 0, results, result) ||
                !ReadRanged(child, "result_previous", 0, results, previous))
                return false;
            state.result = static_cast<uint8_t>(result);
            state.result_previous = static_cast<uint8_t>(previous);
            state.objects_and_check_screenspace = NHelperXML::ReadText(child, "objects_and_check_screenspace");
        }
        else if (child.type() == pugi::node_element)
        {
            // An unknown element fails the load, while comments and stray text between the
            // elements are passed over.
            KRW_DATA_CHECK_FAILED("false", "");
            return false;
        }
    }
    // Reached only when every child was accepted, so the checks, states and both group tables
    // change together.
    _collision_checks.setCurVal(checks);
    _collision_states.setCurVal(states);
    _group_name_to_id.setCurVal(nameToId);
    _group_id_to_name.setCurVal(idToName);
    return true;
}

} // namespace krw
