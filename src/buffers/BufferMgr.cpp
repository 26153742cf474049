#include "buffers/BufferMgr.h"

#include "app/ManagerTrace.h"

namespace krw {

CBufferMgr::CBufferMgr() { ManagerTrace::Created("CBufferMgr"); }

CBufferMgr::~CBufferMgr() { ManagerTrace::Destroyed("CBufferMgr"); }

} // namespace krw
