#include "text/FontMgr.h"

#include "app/ManagerTrace.h"

namespace krw {

CFontMgr::CFontMgr() { ManagerTrace::Created("CFontMgr"); }

CFontMgr::~CFontMgr() { ManagerTrace::Destroyed("CFontMgr"); }

} // namespace krw
