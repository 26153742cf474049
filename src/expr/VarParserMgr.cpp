#include "expr/VarParserMgr.h"

#include "app/ManagerTrace.h"

namespace krw {

CVarParserMgr::CVarParserMgr() { ManagerTrace::Created("CVarParserMgr"); }

CVarParserMgr::~CVarParserMgr() { ManagerTrace::Destroyed("CVarParserMgr"); }

} // namespace krw
