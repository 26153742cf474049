#include "tweens/TweenMgr.h"

#include "core/ManagerTrace.h"

namespace krw {

CTweenMgr::CTweenMgr() { ManagerTrace::Created("CTweenMgr"); }

CTweenMgr::~CTweenMgr() { ManagerTrace::Destroyed("CTweenMgr"); }

void CTweenMgr::Update() { ManagerTrace::Called("CTweenMgr::Update"); }

void CTweenMgr::Update_Fixed() { ManagerTrace::Called("CTweenMgr::Update_Fixed"); }

} // namespace krw
