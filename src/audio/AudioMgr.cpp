#include "audio/AudioMgr.h"

#include "app/ManagerTrace.h"

namespace krw {

CAudioMgr::CAudioMgr() { ManagerTrace::Created("CAudioMgr"); }

CAudioMgr::~CAudioMgr() { ManagerTrace::Destroyed("CAudioMgr"); }

} // namespace krw
