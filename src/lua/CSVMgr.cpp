#include "lua/CSVMgr.h"

#include "core/ManagerTrace.h"

namespace krw {

CCSVMgr::CCSVMgr() { ManagerTrace::Created("CCSVMgr"); }

CCSVMgr::~CCSVMgr() { ManagerTrace::Destroyed("CCSVMgr"); }

void CCSVMgr::Update() { ManagerTrace::Called("CCSVMgr::Update"); }

} // namespace krw
