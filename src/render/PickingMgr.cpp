#include "render/PickingMgr.h"

#include "app/ManagerTrace.h"

namespace krw {

CPickingMgr::CPickingMgr() { ManagerTrace::Created("CPickingMgr"); }

CPickingMgr::~CPickingMgr() { ManagerTrace::Destroyed("CPickingMgr"); }

void CPickingMgr::Evaluate() { ManagerTrace::Called("CPickingMgr::Evaluate"); }

} // namespace krw
