#include "tilemaps/ColliderMgr.h"

#include "core/ManagerTrace.h"
#include "foundation/Log.h"

namespace krw {

CColliderMgr::CColliderMgr() { ManagerTrace::Created("CColliderMgr"); }

CColliderMgr::~CColliderMgr() { ManagerTrace::Destroyed("CColliderMgr"); }

void CColliderMgr::StartFrame() { ManagerTrace::Called("CColliderMgr::StartFrame"); }

void CColliderMgr::Update() { ManagerTrace::Called("CColliderMgr::Update"); }

void CColliderMgr::FixedUpdate() { ManagerTrace::Called("CColliderMgr::FixedUpdate"); }

ImmovableBlock CColliderMgr::GetImmovableBlockDirection(const std::wstring& colliderObjName, const CCollider& collider,
                                                        const std::wstring& screenspace_name) const
{
    if (!_immovable_block_test)
        return {};
    return _immovable_block_test(colliderObjName, collider, screenspace_name);
}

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
    const auto id = static_cast<int32_t>(known.size() + 1);
    _group_name_to_id.pushCurVal().emplace(collision_group_name, id);
    _group_id_to_name.pushCurVal().emplace(id, collision_group_name);
    return id;
}

void CColliderMgr::ClearCollisionChecks()
{
    _collision_checks.setCurVal({});
    _collision_states.setCurVal({});
}

void CColliderMgr::ResetTrackedState()
{
    _group_name_to_id.setCurVal({});
    _group_id_to_name.setCurVal({});
}

} // namespace krw
