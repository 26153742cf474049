// Handlers of the animation, camera, shader-effect and mask commands.

#include "commands/HandlerStubs.h"

namespace krw {

KRW_COMMAND_PENDING(animation)
KRW_COMMAND_PENDING(animationEx)
KRW_COMMAND_PENDING(animationSheet)
KRW_COMMAND_PENDING(animationPause)
KRW_COMMAND_PENDING(animationPlay)
KRW_COMMAND_PENDING(animationState)
KRW_COMMAND_PENDING(camera_mode)
KRW_COMMAND_PENDING(cameraFollow)
KRW_COMMAND_PENDING(cameraFollow3D)
KRW_COMMAND_PENDING(cameraRangeX)
KRW_COMMAND_PENDING(cameraRangeY)
KRW_COMMAND_PENDING(cameraRangeR)
KRW_COMMAND_PENDING(cameraRangeReset)
KRW_COMMAND_PENDING(cameraReset)
KRW_COMMAND_PENDING(shaderEffect)
KRW_COMMAND_PENDING(shaderEffectAdd)
KRW_COMMAND_PENDING(shaderEffectAuto)
KRW_COMMAND_PENDING(mask)
KRW_COMMAND_PENDING(applyMask)
KRW_COMMAND_PENDING(autoApplyMask)

} // namespace krw
