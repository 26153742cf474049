// Handlers of the script-flow commands: reading and waits, labels and jumps, script
// calls and permissions, blocks, key triggers and macros, Lua lines, screen spaces, timers,
// events and state loops.

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "foundation/CommandResult.h"
#include "commands/ParseInfo.h"
#include "core/CoreHelper.h"
#include "core/VNLayerMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "input/InputMgr.h"
#include "script/ParseHandler.h"

#include <string>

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

// The touch filter of the current screen space: 0 every picked object, 1 the topmost.
CommandResult NCommands::Execute_touchFilterRange(const ParseInfo& info)
{
    if (!NHelper::checkTokensAreNumbers(info.tokens, {1}))
        return CMD_INVALID_TOKENS;
    // Checked above: a sign, one to eight digits, a fraction that is cut off.
    const int32_t range = std::stoi(info.tokens[1]);
    SysVars& sysvars = CoreHelper::SysVars();
    const std::wstring& current = sysvars.screenSpaceStack.getCurVal().back().name;
    sysvars.touchFilterRange.pushCurVal()[current] = range;
    return CMD_OK;
}

// The handler of an engine event: the name as written, kind 1 for the word "after" (the
// only kind the engine raises), any other word kind 0; the command as written.
CommandResult NCommands::Execute_event(const ParseInfo& info)
{
    const int kind = IsCmdOptionAt(info.tokens, 2, L"after") ? 1 : 0;
    CVNLayerMgr::GetInstance().SetEvent(info.tokens.at(1), kind, ParseHandler::JoinTokens(info.tokens, 3));
    return CMD_OK;
}

} // namespace krw
