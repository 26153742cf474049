// Handlers of the button, touch, trackbar and dialog commands.
//
//   trackbar[0] NAME [UNTOUCHED [TOUCHED [CLICKED]]] X Y R ORIENTATION LENGTH VARIABLE MIN MAX
//            [ignoreTrans] [CAMERA] [COMMAND...]
//                            a slider bound to VARIABLE (MIN at the start, MAX at the end of
//                            LENGTH pixels); horizontal for the option "horizontal", else
//                            vertical; COMMAND runs on release. A length below 1 or MIN equal
//                            to MAX is refused (15): the knob's place would divide by zero.
//   setDialogScript FILE     the script (under Scripts/) that shows the message box
//   dialog MESSAGE [COMMAND...]
//                            opens the message box: MESSAGE in "vn_msg_str", the dialog
//                            script called above the issuing script, COMMAND kept for yes
//   dialogResult ANSWER      closes it: "yes" (exactly) runs the kept command on the issuing
//                            script, anything else runs nothing; the dialog script leaves
//                            its wait. Nothing happens while no dialog is open.

#include "commands/CommandHelper.h"
#include "commands/HandlerStubs.h"
#include "commands/entity/EntityCreation.h"
#include "components/Clickable.h"
#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "foundation/Helper.h"
#include "input/Trackbar.h"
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

namespace {

bool IsNumberAt(const std::vector<std::wstring>& tokens, size_t index)
{
    return index < tokens.size() && NHelper::checkStringIsNumber(tokens[index]);
}

// A number word read as an integer, its decimal part ignored. The word passed the number
// check, so it converts.
int32_t IntegerAt(const std::vector<std::wstring>& tokens, size_t index)
{
    try
    {
        return static_cast<int32_t>(std::stod(tokens[index]));
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

// The touchable resources of the parser that issued the command (the base parser when it
// is gone).
UIBasicRes ParserResources(const ParseInfo& info)
{
    if (CParserMgr::Exists())
        if (const std::shared_ptr<Parser> parser =
                CParserMgr::GetInstance().GetParserByUniqueIdOrBase(info.source_parser_unique_id))
            return parser->ui_basic_res.getCurVal();
    return {};
}

} // namespace

CommandResult NCommands::Execute_trackbar(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    CVarParserMgr& vars = CVarParserMgr::GetInstance();
    const std::wstring name = vars.UnquoteAndReplaceBraces(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::trackbar);
    if (!old)
        return CMD_ERROR;

    // The parser's set is completed before the images of the line replace its own.
    UIBasicRes res = UIBasicRes::WithDefaults(ParserResources(info));
    std::wstring UIBasicRes::*const images[] = {&UIBasicRes::image_untouched, &UIBasicRes::image_touched,
                                                &UIBasicRes::image_clicked};
    size_t i = 2;
    for (; i <= 4 && !IsNumberAt(tokens, i); ++i)
        if (i < tokens.size())
            res.*images[i - 2] = vars.UnquoteAndReplaceBraces(tokens[i]);
    res = UIBasicRes::WithDefaults(res);
    for (size_t offset : {0u, 1u, 2u, 4u, 6u, 7u})
        if (!IsNumberAt(tokens, i + offset))
            return CMD_INVALID_TOKENS;
    const int32_t length = IntegerAt(tokens, i + 4);
    const int32_t rangeStart = IntegerAt(tokens, i + 6);
    const int32_t rangeEnd = IntegerAt(tokens, i + 7);
    if (length < 1 || rangeStart == rangeEnd)
        return CMD_INVALID_TOKENS;

    const bool ignoreTrans = IsCmdOptionAt(tokens, int32_t(i + 8), L"ignoreTrans");
    if (const std::optional<CommandResult> fetch = UIBasicRes::CommandTriggerFetchResources_IfNeeded(res, ignoreTrans))
        return *fetch;
    size_t scan = ignoreTrans ? i + 9 : i + 8;
    const CRenderable::ParsedCameraRelationship camera = CRenderable::ParseCameraRelationship(tokens, int32_t(scan));
    if (camera.matched)
        ++scan;

    const std::shared_ptr<NTrackbar> trackbar = NTrackbar::Create(
        name, IntegerAt(tokens, i), IntegerAt(tokens, i + 1), IntegerAt(tokens, i + 2),
        IsCmdOption(tokens[i + 3], L"horizontal"), length, tokens[i + 5], rangeStart, rangeEnd, res,
        camera.relationship.value_or(0));
    if (!trackbar)
        return CMD_ERROR;
    trackbar->SetIgnoreTrans(ignoreTrans);
    sTrackbar& state = trackbar->GetState();
    state.FindComponent<CColour>()->SetColour(EntityCreation::StartColour(info));
    state.FindComponent<CClickable>()->on_clicked_up_krw_command = ParseHandler::JoinTokens(tokens, scan);
    return EntityCreation::ReplaceAndAdd(trackbar, *old, false);
}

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
