// Handlers of the tween words that are accepted and do nothing. The tween commands live
// beside this file: CmdHandlerTween_transform (moves, rotations, zooms), _colour (colour,
// alpha, fades, screen fades), _motion (speeds, accelerations, jumps) and _housekeeping
// (clear, names, parents, tween lists); the image commands in CmdHandlerImage.

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"

namespace krw {

// Accepted and does nothing.
CommandResult NCommands::Execute_defaultTweenSkipCondition(const ParseInfo&) { return CMD_OK; }

// Accepted and does nothing.
CommandResult NCommands::Execute_directionTrack(const ParseInfo&) { return CMD_OK; }

} // namespace krw
