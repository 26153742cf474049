// Handlers of the tile-map, walk-area, tile-walk and direction commands.

#include "commands/HandlerStubs.h"

namespace krw {

// Accepted and does nothing.
CommandResult NCommands::Execute_setState(const ParseInfo&) { return CMD_OK; }

KRW_COMMAND_PENDING(tilemap)
KRW_COMMAND_PENDING(walkArea)
KRW_COMMAND_PENDING(walkAreaCG)
KRW_COMMAND_PENDING(walkAreaTileChar)
KRW_COMMAND_PENDING(defaultWalkSpeed)
KRW_COMMAND_PENDING(walkSpeed)
KRW_COMMAND_PENDING(tileMoveX)
KRW_COMMAND_PENDING(tileMoveY)
KRW_COMMAND_PENDING(lookAt)
KRW_COMMAND_PENDING(direction)
KRW_COMMAND_PENDING(setWalkArea_Model)
KRW_COMMAND_PENDING(attachToWalkArea)

} // namespace krw
