// Handlers of the tween commands (moves, rotations, zooms, colour, alpha, fades, screen
// fades, motion) and of the object and tween-list housekeeping and image-drawing commands.

#include "commands/HandlerStubs.h"

namespace krw {

// Accepted and does nothing.
CommandResult NCommands::Execute_defaultTweenSkipCondition(const ParseInfo&) { return CMD_OK; }

// Accepted and does nothing.
CommandResult NCommands::Execute_directionTrack(const ParseInfo&) { return CMD_OK; }

KRW_COMMAND_PENDING(clear)
KRW_COMMAND_PENDING(nameChange)
KRW_COMMAND_PENDING(parentChild)
KRW_COMMAND_PENDING(autoOnCamera)
KRW_COMMAND_PENDING(tweenListAdd)
KRW_COMMAND_PENDING(loop)
KRW_COMMAND_PENDING(tweenEnd)
KRW_COMMAND_PENDING(move)
KRW_COMMAND_PENDING(movexyz)
KRW_COMMAND_PENDING(movexyr)
KRW_COMMAND_PENDING(movex)
KRW_COMMAND_PENDING(movey)
KRW_COMMAND_PENDING(movez)
KRW_COMMAND_PENDING(mover)
KRW_COMMAND_PENDING(layer)
KRW_COMMAND_PENDING(localmovex)
KRW_COMMAND_PENDING(localmovey)
KRW_COMMAND_PENDING(localmovez)
KRW_COMMAND_PENDING(fadein)
KRW_COMMAND_PENDING(fadeout)
KRW_COMMAND_PENDING(delayedDestroy)
KRW_COMMAND_PENDING(onDestroy)
KRW_COMMAND_PENDING(rotate)
KRW_COMMAND_PENDING(rotatex)
KRW_COMMAND_PENDING(rotatey)
KRW_COMMAND_PENDING(rotatez)
KRW_COMMAND_PENDING(zoom)
KRW_COMMAND_PENDING(zoomx)
KRW_COMMAND_PENDING(zoomy)
KRW_COMMAND_PENDING(zoomz)
KRW_COMMAND_PENDING(speedx)
KRW_COMMAND_PENDING(speedy)
KRW_COMMAND_PENDING(speedz)
KRW_COMMAND_PENDING(accelerationx)
KRW_COMMAND_PENDING(accelerationy)
KRW_COMMAND_PENDING(accelerationz)
KRW_COMMAND_PENDING(jumpy)
KRW_COMMAND_PENDING(origin)
KRW_COMMAND_PENDING(createOrigin)
KRW_COMMAND_PENDING(alpha)
KRW_COMMAND_PENDING(rgb)
KRW_COMMAND_PENDING(hsl)
KRW_COMMAND_PENDING(finishTweens)
KRW_COMMAND_PENDING(screenIn)
KRW_COMMAND_PENDING(screenOut)

} // namespace krw
