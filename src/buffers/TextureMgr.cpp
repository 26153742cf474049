#include "buffers/TextureMgr.h"

#include "app/ManagerTrace.h"

namespace krw {

CTextureMgr::CTextureMgr() { ManagerTrace::Created("CTextureMgr"); }

CTextureMgr::~CTextureMgr() { ManagerTrace::Destroyed("CTextureMgr"); }

} // namespace krw
