#include "render/RenderMgr.h"

#include "app/ManagerTrace.h"

namespace krw {

CRenderMgr::CRenderMgr() { ManagerTrace::Created("CRenderMgr"); }

CRenderMgr::~CRenderMgr() { ManagerTrace::Destroyed("CRenderMgr"); }

bool CRenderMgr::Init(int width, int height)
{
    ManagerTrace::Called("CRenderMgr::Init");
    _sceneSize = {width, height};
    return width > 0 && height > 0;
}

void CRenderMgr::Render()
{
    ManagerTrace::Called("CRenderMgr::Render");
    _defaultFramebuffer.clear(0.0f, 0.0f, 0.0f, 1.0f);
}

void CRenderMgr::UpdatePostShaders() { ManagerTrace::Called("CRenderMgr::UpdatePostShaders"); }

} // namespace krw
