#include "tilemaps/ColliderMgr.h"

#include "core/ManagerTrace.h"

namespace krw {

CColliderMgr::CColliderMgr() { ManagerTrace::Created("CColliderMgr"); }

CColliderMgr::~CColliderMgr() { ManagerTrace::Destroyed("CColliderMgr"); }

void CColliderMgr::StartFrame() { ManagerTrace::Called("CColliderMgr::StartFrame"); }

void CColliderMgr::Update() { ManagerTrace::Called("CColliderMgr::Update"); }

void CColliderMgr::FixedUpdate() { ManagerTrace::Called("CColliderMgr::FixedUpdate"); }

} // namespace krw
