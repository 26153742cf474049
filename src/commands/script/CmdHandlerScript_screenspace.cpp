// Screen spaces: named layers of interaction stacked over the game, each owned by the
// script that started it (its base parser).
//
//   screenSpaceStart NAME [freeOnReturnToMain]   a new top entry
//   screenSpaceOverwrite NAME                    renames the top entry
//   screenSpaceFin NAME                          removes the top entry
//
// The bottom entry vn_screen_space_main is never removed or renamed.

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "commands/script/CmdHandlerScript.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "input/InputMgr.h"
#include "script/CreatedAt.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>

namespace krw {

namespace {

using Stack = std::list<SysVars::ScreenSpaceInfo>;

std::wstring NameToken(const ParseInfo& info)
{
    return CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(info.tokens.at(1));
}

// The error line is located at the handler that asked (function, line).
bool NameInUse(const Stack& stack, const std::wstring& name, const char* function, int32_t line)
{
    const bool used = std::any_of(stack.begin(), stack.end(),
                                  [&name](const SysVars::ScreenSpaceInfo& entry) { return entry.name == name; });
    if (used)
        Log(LogType::Error, AppendSourceLocation(fmt::format(L"screenspace: {} already exists", name),
                                                 MakeSourceLocation(__FILE__, line, function)));
    return used;
}

void ReleaseKeysAndClearEvents(EventFunctionTypeSet keep)
{
    if (CInputMgr::Exists())
        CInputMgr::GetInstance().ReleaseAllKeys();
    if (CoreMgr::Exists())
        CoreMgr::GetInstance().ClearEventFunctionsExcept(keep);
}

} // namespace

// Key, button, collision, dialog and parser-blocking work queued for the previous screen
// space never runs; generic work stays.
void ResetInputForScreenSpace() { ReleaseKeysAndClearEvents({}); }

CommandResult NCommands::Execute_screenSpaceStart(const ParseInfo& info)
{
    CParserMgr& parsers = CParserMgr::GetInstance();
    const std::shared_ptr<Parser> owner = parsers.GetParserByUniqueId(info.source_parser_unique_id);
    if (!owner)
        return CMD_SCRIPT_ONLY;
    const std::wstring name = NameToken(info);
    auto& stack = CoreHelper::SysVars().screenSpaceStack;
    if (NameInUse(stack.getCurVal(), name, __func__, __LINE__))
        return CMD_ERROR;
    SysVars::ScreenSpaceInfo entry;
    entry.name = name;
    entry.source_parser_unique_id = owner->unique_id;
    entry.can_ignore_on_return_to_main = info.tokens.size() >= 3 && IsCmdOption(info.tokens.back(), L"freeOnReturnToMain");
    entry.created_at = GetCurCreatedAtText();
    stack.pushCurVal().push_back(std::move(entry));
    parsers.UpdateBaseParserIndex();
    ResetInputForScreenSpace();
    return CMD_OK;
}

CommandResult NCommands::Execute_screenSpaceOverwrite(const ParseInfo& info)
{
    const std::shared_ptr<Parser> owner = CParserMgr::GetInstance().GetParserByUniqueId(info.source_parser_unique_id);
    if (!owner)
        return CMD_SCRIPT_ONLY;
    const std::wstring name = NameToken(info);
    auto& stack = CoreHelper::SysVars().screenSpaceStack;
    if (stack.getCurVal().size() < 2)
    {
        Log(LogType::Error, L"cannot overwrite vn_screen_space_main");
        return CMD_ERROR;
    }
    if (NameInUse(stack.getCurVal(), name, __func__, __LINE__))
        return CMD_ERROR;
    if (stack.getCurVal().back().source_parser_unique_id != owner->unique_id)
    {
        Log(LogType::Error, L"attempting to overwrite screenspace from different script");
        return CMD_ERROR;
    }
    SysVars::ScreenSpaceInfo& top = stack.pushCurVal().back();
    top.name = name;
    top.created_at = GetCurCreatedAtText();
    ResetInputForScreenSpace();
    return CMD_OK;
}

CommandResult NCommands::Execute_screenSpaceFin(const ParseInfo& info)
{
    const std::wstring name = NameToken(info);
    auto& stack = CoreHelper::SysVars().screenSpaceStack;
    const Stack& entries = stack.getCurVal();
    if (entries.empty() || entries.back().name != name)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"screenspace: {} does not match: {}",
                                                          entries.empty() ? std::wstring() : entries.back().name, name)));
        return CMD_ERROR;
    }
    if (entries.size() < 2)
    {
        Log(LogType::Error, L"cannot pop vn_screen_space_main");
        return CMD_ERROR;
    }
    stack.pushCurVal().pop_back();
    CParserMgr::GetInstance().UpdateBaseParserIndex();
    // Dialog functions stay: a dialog opened from the closed screen space still finishes.
    ReleaseKeysAndClearEvents({EventFunctionType::Dialog});
    return CMD_OK;
}

} // namespace krw
