#include "lua/ExternScriptMgr.h"

#include "app/ManagerTrace.h"

namespace krw {

CExternScriptMgr::CExternScriptMgr() { ManagerTrace::Created("CExternScriptMgr"); }

CExternScriptMgr::~CExternScriptMgr() { ManagerTrace::Destroyed("CExternScriptMgr"); }

} // namespace krw
