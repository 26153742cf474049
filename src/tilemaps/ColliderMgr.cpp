/*
 * Keeps the table of collision group names and the list of checks between groups. Both ways of
 * adding a check fill in a record and pass it to one shared routine, which validates it, turns the
 * names into ids, removes the checks it replaces and appends the new one. Checks store ids rather
 * than names, so the name table must be filled before a check can be compared or stored. Removing
 * checks also drops matching pairs already found in the current frame, while clearing empties
 * checks, states, collected objects and pairs together.
 */
#include "tilemaps/ColliderMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/ManagerTrace.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace krw {

CColliderMgr::CColliderMgr() { ManagerTrace::Created("CColliderMgr"); }

CColliderMgr::~CColliderMgr() { ManagerTrace::Destroyed("CColliderMgr"); }

// Looks the name up and registers it when it is new. Ids start at 1, which leaves 0 free as the
// failure result: in an empty table the first name gets 1 and the next one 2.
int32_t CColliderMgr::GetCollisionGroupID(const std::wstring& collision_group_name)
{
    if (collision_group_name.empty())
    {
        Log(LogType::Error, L"collision_group_name is empty");
        return 0;
    }
    const auto& known = _group_name_to_id.getCurVal();
    if (const auto found = known.find(collision_group_name); found != known.end())
        return found->second;
    // The next id is the count of names known plus one, as a 32-bit value.
    const auto next = static_cast<uint32_t>(known.size() + 1);
    if (next == std::numeric_limits<uint32_t>::max())
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"collision id has reached max: {}. ", next)));
        return 0;
    }
    const auto id = static_cast<int32_t>(next);
    // Both tables receive the entry together, so each stays the inverse of the other.
    _group_name_to_id.pushCurVal().emplace(collision_group_name, id);
    _group_id_to_name.pushCurVal().emplace(id, collision_group_name);
    return id;
}

bool CColliderMgr::AddCheck(const std::wstring& lhs_group, const std::wstring& rhs_group, CollisionCheck check,
                            const std::function<bool(const CollisionCheck&)>& replaces)
{
    // Tested before any id is requested, so a rejected call adds no group name.
    if (lhs_group.empty() || rhs_group.empty() || check.command.empty() || lhs_group == rhs_group)
    {
        Log(LogType::Error, L"invalid parameters");
        return false;
    }
    std::vector<CollisionCheck>& checks = _collision_checks.pushCurVal();
    // The ids must be set before the removal below, which compares old checks with them. The order
    // of the groups counts: a check of groups 1 and 2 does not replace one of 2 and 1.
    check.obj_lhs_group_id = GetCollisionGroupID(lhs_group);
    check.obj_rhs_group_id = GetCollisionGroupID(rhs_group);
    // A replaced check does not keep its place; the new one goes to the end of the list.
    checks.erase(std::remove_if(checks.begin(), checks.end(),
                                [&](const CollisionCheck& old) {
                                    return old.obj_lhs_group_id == check.obj_lhs_group_id &&
                                           old.obj_rhs_group_id == check.obj_rhs_group_id && replaces(old);
                                }),
                 checks.end());
    // With no screen space open, the check keeps its defaults, an empty name and parser id -1.
    const auto& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
    if (!stack.empty())
    {
        check.screenspace_name = stack.back().name;
        check.source_parser_unique_id = stack.back().source_parser_unique_id;
    }
    checks.push_back(std::move(check));
    return true;
}

bool CColliderMgr::AddCollisionCheck(const std::wstring& lhs_group, const std::wstring& rhs_group, CollisionType type,
                                     const std::wstring& command, const std::wstring& trigger_condition)
{
    CollisionCheck check;
    check.type = type;
    check.command = command;
    check.trigger_condition = trigger_condition;
    // The lambda holds its own copy of the type because check is moved away in this same call.
    return AddCheck(lhs_group, rhs_group, std::move(check), [type](const CollisionCheck& old) { return old.type == type; });
}

bool CColliderMgr::AddFaceCollisionCheck(const std::wstring& lhs_group, const std::wstring& rhs_group,
                                         const std::wstring& command, const std::wstring& trigger_condition,
                                         const std::set<int32_t>& directions)
{
    CollisionCheck check;
    check.type = CollisionType::face;
    check.command = command;
    check.trigger_condition = trigger_condition;
    check.restrict_to_directions = directions;
    // Capturing the directions by reference is enough, as the shared routine uses the lambda only
    // before it returns.
    return AddCheck(lhs_group, rhs_group, std::move(check),
                    [&directions](const CollisionCheck& old) { return old.restrict_to_directions == directions; });
}

void CColliderMgr::RemoveCollisionChecks(const std::wstring& lhs_group, const std::wstring& rhs_group)
{
    // A name not seen before gets an id here too, and then simply matches no check.
    const int32_t lhs = GetCollisionGroupID(lhs_group);
    const int32_t rhs = GetCollisionGroupID(rhs_group);
    std::vector<CollisionCheck>& checks = _collision_checks.pushCurVal();
    checks.erase(std::remove_if(checks.begin(), checks.end(),
                                [lhs, rhs](const CollisionCheck& check) {
                                    return check.obj_lhs_group_id == lhs && check.obj_rhs_group_id == rhs;
                                }),
                 checks.end());
    // A pair may hold the two groups either way round, so both orders are tested. For groups 1 and
    // 2 this drops pairs 1-2 and 2-1, while the step above removed only checks with 1 on the left.
    _collision_pairs.erase(std::remove_if(_collision_pairs.begin(), _collision_pairs.end(),
                                          [lhs, rhs](const CollisionPair& pair) {
                                              return (pair.first_group_id == lhs && pair.second_group_id == rhs) ||
                                                     (pair.first_group_id == rhs && pair.second_group_id == lhs);
                                          }),
                           _collision_pairs.end());
}

void CColliderMgr::ClearCollisionChecks()
{
    _collision_checks.setCurVal({});
    _collision_states.setCurVal({});
    _collider_objs.clear();
    _collision_pairs.clear();
    // The core is asked only if it exists, so the lists above can be cleared without one.
    if (CoreMgr::Exists())
        CoreMgr::GetInstance().ClearEventFunctionsOfTypes({EventFunctionType::Collision});
}

// Only the two name tables are emptied, and both at once, so neither keeps an entry the other
// lacks. Checks and states are left as they are.
void CColliderMgr::ResetTrackedState()
{
    _group_name_to_id.setCurVal({});
    _group_id_to_name.setCurVal({});
}

} // namespace krw
