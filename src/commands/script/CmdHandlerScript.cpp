// Handlers of the script-flow commands: reading and waits, labels and jumps, script
// calls and permissions, blocks, key triggers and macros, Lua lines, screen spaces, timers,
// events and state loops.

#include "commands/HandlerStubs.h"
#include "input/InputMgr.h"

namespace krw {

// A label line. Jumps find labels by reading the script, so running one does nothing.
CommandResult NCommands::Execute_bookmark(const ParseInfo&) { return CMD_OK; }

// Opens a block comment: the line handler skips the following lines up to the one
// ending the comment.
CommandResult NCommands::Execute_blockCommentStart(const ParseInfo&) { return CMD_IN_BLOCK_COMMENT; }

// Kept so that old scripts name a known command.
CommandResult NCommands::Execute_keyTriggersActive(const ParseInfo&) { return CMD_DEPRECATED; }

// Drops the key triggers of the current screen space; those of the others stay.
CommandResult NCommands::Execute_keyTriggerReset(const ParseInfo&)
{
    if (CInputMgr::Exists())
        CInputMgr::GetInstance().ResetTriggers();
    return CMD_OK;
}

KRW_COMMAND_PENDING(blockStart)
KRW_COMMAND_PENDING(blockEnd)
KRW_COMMAND_PENDING(keyDown)
KRW_COMMAND_PENDING(keyUp)
KRW_COMMAND_PENDING(keyPress)
KRW_COMMAND_PENDING(inputLock)
KRW_COMMAND_PENDING(macro)
KRW_COMMAND_PENDING(commandMacro)
KRW_COMMAND_PENDING(stringMacro)
KRW_COMMAND_PENDING(checkScriptIndex)
KRW_COMMAND_PENDING(touchFilterRange)
KRW_COMMAND_PENDING(timer)
KRW_COMMAND_PENDING(event)
KRW_COMMAND_PENDING(stateLoop)
KRW_COMMAND_PENDING(state)

} // namespace krw
