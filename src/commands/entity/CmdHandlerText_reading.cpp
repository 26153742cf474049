// How the player reads: skip and auto mode, the forced normal mode, the skip method kept
// in settings.xml, the fade of text once shown, and whether continuing ends skip and auto.
//
//   textReadAlpha [textbox] ALPHA [MS]      the shown text fades to ALPHA over MS
//   textReadVersion 0|1                     1 lets skip and auto mode be on together
//   textReadSkip true|false / textReadAuto true|false
//   textReadNormal                          skip and auto off
//   textReadNormalForce true|false          normal reading whatever the player asks
//   textSkipMode METHOD                     0 skips unread text too; kept in settings.xml
//   restoreReadOnContinue true|false        continuing ends skip and auto mode
//
// Every change of the read variables lets the main parser decide its read method again at
// once, as it does for each line it reads.

#include "commands/NCommands.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "commands/entity/CmdHandlerText.h"
#include "commands/script/CmdHandlerScript.h"
#include "core/CoreHelper.h"
#include "expr/BoolLiterals.h"
#include "expr/VNVar.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "resources/XmlFile.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/NTextbox.h"

#include <cwchar>

namespace krw {

namespace {

// The read variable of that name on the variable table of the current line, added when
// missing.
void SetReadVar(const std::wstring& name, const VNVar& value)
{
    SysVars::UserVars& vars = CoreHelper::SysVars().variables.pushCurVal();
    if (const auto found = vars.find(name); found != vars.end())
        found->second.value = value.value;
    else
        vars.emplace(name, value);
}

void SetReadFlag(const std::wstring& name, bool flag) { SetReadVar(name, VNVar(flag, VNVarRange::SYSTEM)); }

// 0 or 1, as the main parser reads it (the low byte of its integer part).
bool ReadVersionIsZero()
{
    const SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
    const auto found = vars.find(L"vn_sysTextReadVersion");
    if (found == vars.end() || !found->second.value || !found->second.value->IsNumber())
        return true;
    return static_cast<uint8_t>(static_cast<int64_t>(found->second.GetNumber())) == 0;
}

void UpdateMainReadMethod()
{
    if (CParserMgr::Exists())
        if (const std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser())
            main->UpdateSkipMode();
}

// The flag argument of a read command: none for anything but "true" and "false".
std::optional<bool> FlagArgument(const ParseInfo& info)
{
    if (!Calc::IsBoolLiteral(info.tokens[1]))
        return std::nullopt;
    return Calc::IsTrueLiteral(info.tokens[1]);
}

} // namespace

CommandResult TextReadNormal()
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    ResetTextReadMethodToNormal();
    SetReadFlag(L"vn_sysTextSkipOn", false);
    SetReadFlag(L"vn_sysTextAutoOn", false);
    UpdateMainReadMethod();
    if (CoreHelper::SysVars().sysTextReadMethod != TextReadMethod::normal)
    {
        ReportFailedCheck("sysvars.sysTextReadMethod == TextReadMethod::normal", __FILE__, __LINE__,
                          "Execute_textReadNormal");
        DebugBreakIfAttached();
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_textReadNormal(const ParseInfo&) { return TextReadNormal(); }

CommandResult NCommands::Execute_textReadAlpha(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const bool named = !NHelper::checkStringIsNumber(tokens[1]);
    const size_t alphaIndex = named ? 2 : 1;
    if (!IsNumberTokenAt(tokens, alphaIndex))
        return CMD_INVALID_TOKENS;
    const int32_t alpha = TruncatedIntegerOf(tokens[alphaIndex]);
    const int32_t ms = IsNumberTokenAt(tokens, alphaIndex + 1) ? TruncatedIntegerOf(tokens[alphaIndex + 1]) : 0;
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, named))
    {
        sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
        state.read_transition_dest_alpha = alpha;
        state.read_transition_ms = ms;
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_textReadVersion(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!IsNumberTokenAt(info.tokens, 1))
        return CMD_INVALID_TOKENS;
    const int32_t version = TruncatedIntegerOf(info.tokens[1]);
    if (version != 0 && version != 1)
        return CMD_INVALID_TOKENS;
    SetReadVar(L"vn_sysTextReadVersion", VNVar(version, VNVarRange::SYSTEM));
    UpdateMainReadMethod();
    return CMD_OK;
}

CommandResult NCommands::Execute_textReadSkip(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    const std::optional<bool> on = FlagArgument(info);
    if (!on)
        return CMD_INVALID_TOKENS;
    const bool exclusive = ReadVersionIsZero();
    if (*on)
    {
        CoreHelper::SysVars().sysTextReadMethod = TextReadMethod::skip;
        SetReadFlag(L"vn_sysTextSkipOn", true);
        if (exclusive)
            SetReadFlag(L"vn_sysTextAutoOn", false);
    }
    else
        SetReadFlag(L"vn_sysTextSkipOn", false);
    UpdateMainReadMethod();
    return CMD_OK;
}

CommandResult NCommands::Execute_textReadAuto(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    const std::optional<bool> on = FlagArgument(info);
    if (!on)
        return CMD_INVALID_TOKENS;
    const bool exclusive = ReadVersionIsZero();
    SetReadFlag(L"vn_sysTextAutoOn", *on);
    if (*on && exclusive)
        SetReadFlag(L"vn_sysTextSkipOn", false);
    UpdateMainReadMethod();
    return CMD_OK;
}

CommandResult NCommands::Execute_textReadNormalForce(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    const std::optional<bool> on = FlagArgument(info);
    if (!on)
        return CMD_INVALID_TOKENS;
    SetReadFlag(L"vn_sysTextNormalForce", *on);
    UpdateMainReadMethod();
    return CMD_OK;
}

CommandResult NCommands::Execute_textSkipMode(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!IsNumberTokenAt(info.tokens, 1))
        return CMD_INVALID_TOKENS;
    // The method is one byte: the number's low byte is kept, and settings.xml gets it back as
    // a signed byte (255 is written -1).
    const int8_t method = static_cast<int8_t>(static_cast<uint8_t>(TruncatedIntegerOf(info.tokens[1])));
    SysVars& sysvars = CoreHelper::SysVars();
    sysvars.sysTextSkipMethod = method;
    NHelperXML::ConfigNode settings = NHelperXML::getConfigGameSettings();
    NHelperXML::getOrAddAttribute(settings.node, "vn_sysTextSkipMethod").first.set_value(int32_t(method));
    if (!NHelperXML::SaveConfigFile(settings.doc))
        return CMD_ERROR;
    sysvars.Update();
    return CMD_OK;
}

CommandResult NCommands::Execute_restoreReadOnContinue(const ParseInfo& info)
{
    const std::optional<bool> on = FlagArgument(info);
    if (!on)
        return CMD_INVALID_TOKENS;
    CoreHelper::SysVars().restoreReadOnContinue.pushCurVal() = *on;
    return CMD_OK;
}

} // namespace krw
