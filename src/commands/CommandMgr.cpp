#include "commands/CommandMgr.h"

#include "app/ManagerTrace.h"

namespace krw {

CCommandMgr::CCommandMgr() { ManagerTrace::Created("CCommandMgr"); }

CCommandMgr::~CCommandMgr() { ManagerTrace::Destroyed("CCommandMgr"); }

bool CCommandMgr::Init()
{
    ManagerTrace::Called("CCommandMgr::Init");
    _initialised = true;
    return true;
}

} // namespace krw
