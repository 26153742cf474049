// Block markers, key bindings, the input lock, macro definitions and the parser-index check:
//
//   {  }                                 group lines for the reader; nothing happens
//   keyDown|keyUp|keyPress KEY [COMMAND...]
//                                        binds COMMAND to KEY going down, going up or held
//                                        in the current screen space (no command: silenced)
//   inputLock true|false                 the current screen space takes no input / takes it
//   macro PATTERN REPLACEMENT            rewrites later script lines
//   commandMacro WORD REPLACEMENT        rewrites the first word of later command segments
//   stringMacro PATTERN REPLACEMENT      rewrites later dialogue text
//   checkScriptIndex INDEX               the reading script sits at INDEX of the stack
//
// Bindings, locks and macros belong to the game state (saves and rollback carry them);
// bindings and locks are kept under the current screen space's name.

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "core/CoreHelper.h"
#include "expr/BoolLiterals.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "input/InputMgr.h"
#include "script/CreatedAt.h"
#include "script/ParseHandler.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <list>
#include <optional>
#include <string>

namespace krw {

namespace {

// A marker only answers whether the script that issued it runs: its own line, or the command
// of an if, elseif, else or forRun line. A key binding or an event runs its line for the current
// screen space's base parser, whose id the line carries, yet no script issued it.
CommandResult BlockMarker(const ParseInfo& info)
{
    if (info.no_source_parser || !CParserMgr::Exists() ||
        !CParserMgr::GetInstance().GetParserByUniqueId(info.source_parser_unique_id))
        return CMD_INVALID_TOKENS;
    return CMD_OK;
}

CommandResult BindKey(const ParseInfo& info, TriggerKeyState state)
{
    if (info.tokens.size() < 2 || !CInputMgr::Exists())
        return CMD_ERROR;
    const KeyTriggerInfo trigger{NHelper::unquoteString(ParseHandler::JoinTokens(info.tokens, 2)),
                                 GetCurCreatedAtText()};
    return CInputMgr::GetInstance().AddTrigger(info.tokens[1], state, trigger) ? CMD_OK : CMD_ERROR;
}

enum class MacroKind
{
    line,
    command,
    text,
};

// Stores the macro of the segment's two words; a pattern is tried first on an empty text,
// so a stored pattern is one that compiles.
CommandResult DefineMacro(const ParseInfo& info, MacroKind kind)
{
    if (info.tokens.size() != 3)
        return CMD_INVALID_TOKENS;
    const std::wstring key = NHelper::unquoteString(info.tokens[1]);
    const std::wstring replacement = NHelper::unquoteString(info.tokens[2]);
    if (key.empty() || replacement.empty())
        return CMD_INVALID_TOKENS;
    if (kind != MacroKind::command && !NHelper::regex_replace(std::wstring(), key, replacement))
        return CMD_ERROR;
    SysVars& sysvars = CoreHelper::SysVars();
    LineTrackVar<MacroTable>& table = kind == MacroKind::line      ? sysvars.macros
                                      : kind == MacroKind::command ? sysvars.commandMacros
                                                                   : sysvars.stringMacros;
    table.pushCurVal().Set(key, MacroRes{replacement, GetCurCreatedAtText()});
    return CMD_OK;
}

} // namespace

CommandResult NCommands::Execute_blockStart(const ParseInfo& info) { return BlockMarker(info); }
CommandResult NCommands::Execute_blockEnd(const ParseInfo& info) { return BlockMarker(info); }

CommandResult NCommands::Execute_keyDown(const ParseInfo& info) { return BindKey(info, TriggerKeyState::down); }
CommandResult NCommands::Execute_keyUp(const ParseInfo& info) { return BindKey(info, TriggerKeyState::up); }
CommandResult NCommands::Execute_keyPress(const ParseInfo& info) { return BindKey(info, TriggerKeyState::pressed); }

CommandResult NCommands::Execute_inputLock(const ParseInfo& info)
{
    if (!NHelper::checkTokensAreBools(info.tokens, {1}))
        return CMD_INVALID_TOKENS;
    SysVars& sysvars = CoreHelper::SysVars();
    const std::list<SysVars::ScreenSpaceInfo>& stack = sysvars.screenSpaceStack.getCurVal();
    if (stack.empty())
        return CMD_ERROR;
    const std::wstring& current = stack.back().name;
    const bool locked = sysvars.input_locked_screenspaces.getCurVal().count(current) != 0;
    const bool lock = Calc::IsTrueLiteral(info.tokens[1]);
    // Only a change is written, so an unlock of an unlocked screen space leaves the state
    // as it was.
    if (lock && !locked)
        sysvars.input_locked_screenspaces.pushCurVal().insert(current);
    else if (!lock && locked)
        sysvars.input_locked_screenspaces.pushCurVal().erase(current);
    return CMD_OK;
}

CommandResult NCommands::Execute_macro(const ParseInfo& info) { return DefineMacro(info, MacroKind::line); }
CommandResult NCommands::Execute_commandMacro(const ParseInfo& info) { return DefineMacro(info, MacroKind::command); }
CommandResult NCommands::Execute_stringMacro(const ParseInfo& info) { return DefineMacro(info, MacroKind::text); }

CommandResult NCommands::Execute_checkScriptIndex(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!CParserMgr::Exists() || !CParserMgr::GetInstance().CurParser_Parsing_Optional())
        return CMD_SCRIPT_ONLY;
    if (!NHelper::checkTokensAreNumbers(info.tokens, {1}))
        return CMD_INVALID_TOKENS;
    // Checked above: a sign, one to eight digits, a fraction that is cut off.
    const int32_t wanted = std::stoi(info.tokens[1]);
    const std::optional<int32_t> current = CParserMgr::GetInstance().GetCurParsingParserIndex();
    if (current && *current == wanted)
        return CMD_OK;
    Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"[Execute_CheckParserIndex] cur parser idx:{} (wanted idx:{})",
                                                      current.value_or(-1), wanted)));
    return CMD_ERROR;
}

} // namespace krw
