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
KRW_COMMAND_PENDING(delayedDestroy)
KRW_COMMAND_PENDING(onDestroy)
KRW_COMMAND_PENDING(origin)
KRW_COMMAND_PENDING(createOrigin)
KRW_COMMAND_PENDING(image)
KRW_COMMAND_PENDING(inverse)
KRW_COMMAND_PENDING(blendMode)
KRW_COMMAND_PENDING(finishTweens)
KRW_COMMAND_PENDING(imageDefaultQuality)
KRW_COMMAND_PENDING(imageQuality)

} // namespace krw
