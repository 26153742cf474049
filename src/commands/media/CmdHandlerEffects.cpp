// Handlers of the animation, camera, shader-effect and mask commands.

#include "commands/HandlerStubs.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "render/Camera.h"

namespace krw {

KRW_COMMAND_PENDING(mask)

// Puts the camera back to its start and drops its running tweens where they stand; a game
// state without a camera gets a new one.
CommandResult NCommands::Execute_cameraReset(const ParseInfo&)
{
    Entities& entities = CoreHelper::Entities();
    if (!entities.pCamera)
    {
        entities.pCamera = NCamera::Create();
        return CMD_OK;
    }
    NCamera& camera = *entities.pCamera;
    camera.GetAbstractState(NStateGetMethod::PUSH);
    camera.Reset();
    if (CTweenCtrl* tweens = camera.GetAbstractState(NStateGetMethod::GET).FindComponent<CTweenCtrl>())
        tweens->ClearTweens();
    return CMD_OK;
}

} // namespace krw
