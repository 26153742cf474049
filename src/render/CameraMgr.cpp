#include "render/CameraMgr.h"

#include "app/CoreHelper.h"
#include "app/ManagerTrace.h"

namespace krw {

CCameraMgr::CCameraMgr(std::shared_ptr<NCamera> camera) : _camera(std::move(camera))
{
    ManagerTrace::Created("CCameraMgr");
}

CCameraMgr::~CCameraMgr() { ManagerTrace::Destroyed("CCameraMgr"); }

void CCameraMgr::setBackbufferSize(CoreMath::Vector2<int> size)
{
    ManagerTrace::Called("CCameraMgr::setBackbufferSize");
    _backbufferSize = size;
    CoreHelper::CoreVars().appResolution = size;
}

void CCameraMgr::UpdateFreeCamera() { ManagerTrace::Called("CCameraMgr::UpdateFreeCamera"); }

void CCameraMgr::UpdateMatrices() { ManagerTrace::Called("CCameraMgr::UpdateMatrices"); }

} // namespace krw
