#include "tilemaps/ColliderMgr.h"

#include "core/ManagerTrace.h"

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

} // namespace krw
