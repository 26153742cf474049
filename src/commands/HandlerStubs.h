#pragma once
// Handler definitions for the rows of the command table whose behaviour belongs to a
// subsystem not built yet. Such a handler answers CMD_NOT_IMPLEMENTED, which command
// execution reports as "Command: {} is not_implemented.": the command resolves, is
// bounds-checked and answers, but does nothing. Used inside namespace krw.

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"

#define KRW_COMMAND_PENDING(member) \
    CommandResult NCommands::Execute_##member(const ParseInfo&) { return CMD_NOT_IMPLEMENTED; }
