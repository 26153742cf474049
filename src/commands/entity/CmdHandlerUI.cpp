// Handlers of the button, touch, trackbar and dialog commands.
//
//   setDialogScript FILE     the script (under Scripts/) that shows the message box
//   dialog MESSAGE [COMMAND...]
//                            opens the message box: MESSAGE in "vn_msg_str", the dialog
//                            script called above the issuing script, COMMAND kept for yes
//   dialogResult ANSWER      closes it: "yes" (exactly) runs the kept command on the issuing
//                            script, anything else runs nothing; the dialog script leaves
//                            its wait. Nothing happens while no dialog is open.

#include "commands/HandlerStubs.h"
#include "core/CoreHelper.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "script/Dialog.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

KRW_COMMAND_PENDING(button)
KRW_COMMAND_PENDING(btnText)
KRW_COMMAND_PENDING(touchableRes)
KRW_COMMAND_PENDING(touchArea)
KRW_COMMAND_PENDING(touchAreaScreen)
KRW_COMMAND_PENDING(touchAlpha)
KRW_COMMAND_PENDING(highlight_if)
KRW_COMMAND_PENDING(onTouchStart)
KRW_COMMAND_PENDING(onTouchExit)
KRW_COMMAND_PENDING(setButtonGroup)
KRW_COMMAND_PENDING(defaultTouchMode)
KRW_COMMAND_PENDING(touchMode)
KRW_COMMAND_PENDING(touchStateForce)
KRW_COMMAND_PENDING(trackbar)

CommandResult NCommands::Execute_setDialogScript(const ParseInfo& info)
{
    // Only the path is kept: the file is looked for when a dialog opens.
    CoreHelper::SysVars().sysMsgboxScript.pushCurVal() = NFilepath::EvalKrwPath(L"Scripts/", info.tokens[1]);
    return CMD_OK;
}

CommandResult NCommands::Execute_dialog(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!CoreHelper::DialogScriptExists())
        Log(LogType::Error, KRW_WITH_LOCATION(std::wstring(
                                L"[CCommandMgr::ExecuteMessageBox] messagebox does not exist. continue")));
    const std::shared_ptr<Parser> source = CParserMgr::GetInstance().GetParserByUniqueId(info.source_parser_unique_id);
    if (!source)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"source parser no longer exists. source parser unique_id: '{}'",
                                                          info.source_parser_unique_id)));
        return CMD_ERROR;
    }
    const NFilepath script = CoreHelper::SysVars().sysMsgboxScript.getCurVal();
    if (source->GetFilepath() == script)
    {
        Log(LogType::Info, L"[CCommandMgr::ExecuteMessageBox] messagebox script already running. return.");
        return CMD_FAILED_HANDLED;
    }
    if (!script.IsEmpty())
        if (const std::optional<CommandResult> fetch =
                CommandTriggerFetchStream_IfNeeded(script, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR))
            return *fetch;
    const std::wstring message = CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(info.tokens[1]);
    const std::wstring command = ParseHandler::JoinTokens(info.tokens, 2);
    if (!NDialog::Exists())
        return CMD_ERROR;
    return NDialog::GetInstance().Create(message, command, source->unique_id) ? CMD_OK : CMD_ERROR;
}

CommandResult NCommands::Execute_dialogResult(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    // A stray answer after the dialog closed must not run its command a second time.
    if (!NDialog::Exists() || !NDialog::GetInstance().IsActive())
        return CMD_OK;
    NDialog::GetInstance().FinishImmediate(info.tokens[1] == L"yes" ? 1 : 2);
    return CMD_OK;
}

} // namespace krw
