#include "platform/MyAppAbstract.h"

#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"

namespace CoreApp {

bool MyAppAbstract::setAppResolution(CoreMath::Vector2<int> size)
{
    // The first resolution brings the camera manager, on the camera slot of the current
    // game state (none before the first state exists); an empty slot gets its camera there.
    if (!krw::CCameraMgr::Exists())
    {
        std::shared_ptr<krw::NCamera>* cameraSlot = nullptr;
        if (krw::CoreHelper::SysVars_Exists())
            cameraSlot = &krw::CoreHelper::Entities().pCamera;
        krw::CCameraMgr::CreateInstance(cameraSlot);
    }
    krw::CCameraMgr::GetInstance().setBackbufferSize(size);
    if (!krw::CRenderMgr::Exists())
        krw::CRenderMgr::CreateInstance();
    return krw::CRenderMgr::GetInstance().Init(size.x, size.y);
}

} // namespace CoreApp
