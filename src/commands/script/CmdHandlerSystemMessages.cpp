// Handlers of the system dialog, message, error and log commands:
//
//   SystemDialog "MESSAGE" ["TITLE"]   a native message box (a title without its double
//                                      quotes is ignored)
//   SystemMessage "MESSAGE"            a native message box with the parser stack after
//                                      the message
//   SystemError "MESSAGE"              an error line (which also shows the error pop-up)
//   SystemLog "MESSAGE"                an info line with the parser stack after the message
//
// The boxes never wait: the script reads on at once. Gameplay mode only, but for SystemLog.

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "core/CoreHelper.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "platform/MyAppAbstract.h"
#include "script/ParserMgr.h"

namespace krw {

namespace {

std::wstring Evaluated(const std::wstring& token) { return CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token); }

// The message, two line feeds, then the stack dump while a parser runs.
std::wstring MessageWithStack(const ParseInfo& info)
{
    std::wstring text = Evaluated(info.tokens.at(1)) + L"\n\n";
    if (CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() > 0)
        text += CParserMgr::GetInstance().GetStackDump();
    return text;
}

bool IsGameplay() { return CoreHelper::CoreVars().gameplaymode; }

} // namespace

CommandResult NCommands::Execute_SystemDialog(const ParseInfo& info)
{
    if (!IsGameplay())
        return CMD_PLAY_MODE_ONLY;
    std::wstring title;
    if (info.tokens.size() >= 3 && NHelper::checkStringsAreQuoted(std::span(&info.tokens[2], 1)))
        title = Evaluated(info.tokens[2]);
    CoreHelper::App()->ShowNativeMessageBox(NHelper::toUtf8(Evaluated(info.tokens.at(1))), NHelper::toUtf8(title));
    return CMD_OK;
}

CommandResult NCommands::Execute_SystemMessage(const ParseInfo& info)
{
    if (!IsGameplay())
        return CMD_PLAY_MODE_ONLY;
    CoreHelper::App()->ShowNativeMessageBox(NHelper::toUtf8(MessageWithStack(info)), std::string());
    return CMD_OK;
}

CommandResult NCommands::Execute_SystemError(const ParseInfo& info)
{
    if (!IsGameplay())
        return CMD_PLAY_MODE_ONLY;
    Log(LogType::Error, Evaluated(info.tokens.at(1)));
    return CMD_OK;
}

CommandResult NCommands::Execute_SystemLog(const ParseInfo& info)
{
    Log(LogType::Info, MessageWithStack(info));
    return CMD_OK;
}

} // namespace krw
