// Handlers of the variable commands: assignment in each range, conditions and loops over
// them, erasing and clearing, variable checkers.

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"

namespace krw {

// Kept so that old scripts name a known command.
CommandResult NCommands::Execute_clearVarContents(const ParseInfo&) { return CMD_DEPRECATED; }

} // namespace krw
