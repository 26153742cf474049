#include "objects/ObjMgr.h"

#include "app/ManagerTrace.h"

namespace krw {

CObjMgr::CObjMgr() { ManagerTrace::Created("CObjMgr"); }

CObjMgr::~CObjMgr() { ManagerTrace::Destroyed("CObjMgr"); }

void CObjMgr::Update_First() { ManagerTrace::Called("CObjMgr::Update_First"); }

void CObjMgr::Update() { ManagerTrace::Called("CObjMgr::Update"); }

void CObjMgr::Update_Fixed() { ManagerTrace::Called("CObjMgr::Update_Fixed"); }

void CObjMgr::Update_Last() { ManagerTrace::Called("CObjMgr::Update_Last"); }

bool CObjMgr::RemoveDead()
{
    ManagerTrace::Called("CObjMgr::RemoveDead");
    return false;
}

} // namespace krw
