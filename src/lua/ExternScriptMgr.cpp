#include "lua/ExternScriptMgr.h"

#include "core/ManagerTrace.h"

namespace krw {

CExternScriptMgr::CExternScriptMgr() { ManagerTrace::Created("CExternScriptMgr"); }

CExternScriptMgr::~CExternScriptMgr() { ManagerTrace::Destroyed("CExternScriptMgr"); }

} // namespace krw
