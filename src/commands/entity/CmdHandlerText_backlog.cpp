// The commands that configure and feed the backlog: its textbox and view, the values that
// shape each entry, scrolling, and recording, emptying and appending lines.

#include "commands/NCommands.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "core/CoreHelper.h"
#include "expr/BoolLiterals.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "input/UIBasicRes.h"
#include "objects/ObjHelper.h"
#include "platform/MyAppAbstract.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/Backlog.h"
#include "text/NTextbox.h"

#include <cwchar>

namespace krw {

namespace {



UIBasicRes ParserResources(const ParseInfo& info)
{
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return {};
    const std::shared_ptr<Parser> parser =
        CParserMgr::GetInstance().GetParserByUniqueIdOrCur(info.source_parser_unique_id);
    return parser ? parser->ui_basic_res.getCurVal() : UIBasicRes{};
}

} // namespace

// backlogConfig textboxName
CommandResult NCommands::Execute_backlogConfig(const ParseInfo& info)
{
    const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog;
    if (!backlog)
    {
        KRW_FAILED_CHECK("CoreHelper::Entities().pBacklog", "");
        return CMD_ERROR;
    }
    const std::wstring name = EvaluatedToken(info.tokens[1]);
    const std::optional<std::shared_ptr<NObj>> found =
        CObjHelper::getObjWithName_andOfType(name, {NType::textbox, NType::sysBacklogTextbox}, true, false);
    if (!found || !*found)
        return CMD_FAILED_HANDLED;
    const std::shared_ptr<NTextbox> textbox = std::static_pointer_cast<NTextbox>(*found);
    if (!textbox->GetState().face_settings.getFont())
        return CMD_FAILED_HANDLED;
    if (!backlog->SetBacklogTextbox(textbox))
        return CMD_ERROR;
    if (!backlog->Init(UIBasicRes::WithDefaults(ParserResources(info))))
        return CMD_ERROR;
    // Scenario lines have no textbox until useTextbox names another.
    SysVars& vars = CoreHelper::SysVars();
    if (vars.GetCurUseTextareaName() == name)
        vars.curUseTextareaName.setCurVal(L"");
    return CMD_OK;
}

// backlogVoiceOffset x y
CommandResult NCommands::Execute_backlogVoiceOffset(const ParseInfo& info)
{
    if (!NHelper::checkTokensAreNumbers(info.tokens, {1, 2}))
        return CMD_INVALID_TOKENS;
    CoreHelper::SysVars().backlog_voice_button_offset.setCurVal(
        CoreMath::Vector2<int>{TruncatedIntegerOf(info.tokens[1]), TruncatedIntegerOf(info.tokens[2])});
    return CMD_OK;
}

// backlogVoiceOverwrite true|false
CommandResult NCommands::Execute_backlogVoiceOverwrite(const ParseInfo& info)
{
    if (!NHelper::checkTokensAreBools(info.tokens, {1}))
        return CMD_INVALID_TOKENS;
    CoreHelper::SysVars().backlog_overwrite_playing_voices.setCurVal(Calc::IsTrueLiteral(info.tokens[1]));
    return CMD_OK;
}

// backlogCurSpeaker name: the name also goes to the clipboard, ahead of the line it speaks.
CommandResult NCommands::Execute_backlogCurSpeaker(const ParseInfo& info)
{
    const std::wstring name = EvaluatedToken(info.tokens[1]);
    CoreHelper::SysVars().backlog_current_speaker.setCurVal(name);
    CoreHelper::App()->CopyToClipboard(NHelper::toUtf8(name));
    return CMD_OK;
}

// backlogNewPagePrefix text
CommandResult NCommands::Execute_backlogNewPagePrefix(const ParseInfo& info)
{
    CoreHelper::SysVars().backlog_new_page_prefix.setCurVal(EvaluatedToken(info.tokens[1]));
    return CMD_OK;
}

// backlog_scroll lines: only while the backlog is shown, whatever the token.
CommandResult NCommands::Execute_backlog_scroll(const ParseInfo& info)
{
    if (!CoreHelper::SysVars().backlog_showing.getCurVal())
        return CMD_FAILED_HANDLED;
    if (!NHelper::checkStringIsNumber(info.tokens[1]))
        return CMD_INVALID_TOKENS;
    // Only the backlog object shows itself, and a load that leaves the game without one
    // starts with it hidden: a shown backlog is there.
    CoreHelper::Entities().pBacklog->scrollBacklog(TruncatedIntegerOf(info.tokens[1]), true);
    return CMD_OK;
}

// backlogAddLines true|false
CommandResult NCommands::Execute_backlogAddLines(const ParseInfo& info)
{
    const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog;
    if (!backlog)
    {
        KRW_FAILED_CHECK("CoreHelper::Entities().pBacklog", "");
        return CMD_ERROR;
    }
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!NHelper::checkTokensAreBools(info.tokens, {1}))
        return CMD_INVALID_TOKENS;
    backlog->_add_lines = Calc::IsTrueLiteral(info.tokens[1]);
    return CMD_OK;
}

// backlogReset
CommandResult NCommands::Execute_backlogReset(const ParseInfo&)
{
    const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog;
    if (!backlog)
    {
        KRW_FAILED_CHECK("CoreHelper::Entities().pBacklog", "");
        return CMD_ERROR;
    }
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    backlog->Reset();
    return CMD_OK;
}

// backlogAddLineCont "text": appended to the last entry. What the backlog does not take
// (while it is shown, or while lines are not added) is simply not recorded.
CommandResult NCommands::Execute_backlogAddLineCont(const ParseInfo& info)
{
    const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog;
    if (!backlog)
    {
        KRW_FAILED_CHECK("CoreHelper::Entities().pBacklog", "");
        return CMD_ERROR;
    }
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!NHelper::checkTokensAreQuoted(info.tokens, {1}))
        return CMD_INVALID_TOKENS;
    backlog->pushNewLine(EvaluatedToken(info.tokens[1]), false);
    return CMD_OK;
}

} // namespace krw
