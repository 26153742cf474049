// Reading on and waiting:
//
//   continueRead [COMMAND...]   completes a text still being revealed, else releases the
//                               topmost script from its click wait (then runs COMMAND)
//   wait                        the click wait
//   wait MS                     a time wait
//   wait buttonSelect PREFIX | tween_finish NAME, ... | animation_finish NAME |
//        obj_destroy NAME | msgboxSelect | textDisplayFin | movieFin [userCanEnd] |
//        textInputFin | preventContinueRead | stateUpdate
//   lua FILE.lua | lua CODE...  runs Lua; a line that waits for its command holds its
//                               script until the code has run

#include "commands/CommandHelper.h"
#include "commands/CommandMgr.h"
#include "commands/CommandTable.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "commands/entity/CmdHandlerText.h"
#include "commands/script/CmdHandlerScript.h"
#include "core/CoreHelper.h"
#include "core/ScriptTextHost.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "lua/ExternScriptMgr.h"
#include "objects/NObj.h"
#include "objects/ObjHelper.h"
#include "platform/MyAppAbstract.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <vector>

namespace krw {

namespace {

using Tokens = std::vector<std::wstring>;

const std::wstring kAutoDestroyedVoiceSuffix = L"_auto_destroyed_voice";

// Whether the button group of the prefix has had its one click.
bool ButtonGroupClicked(const std::wstring& prefix)
{
    if (!CoreHelper::SysVars_Exists())
        return false;
    const SysVars::ButtonWaitGroupStates& groups = CoreHelper::SysVars().btn_wait_group_prefixes.getCurVal();
    const auto group = groups.find(prefix);
    return group != groups.end() && group->second.one_clicked;
}

bool WaitingLoadBeingApplied() { return CoreHelper::CoreVars().engineState == EngineState::loadApply; }

std::wstring CommandName(const std::shared_ptr<NCommand> CommandTable::*member, const wchar_t* fallback)
{
    if (CCommandMgr::Exists())
        if (const CommandTable* table = CCommandMgr::GetInstance().Commands(); table && table->*member)
            return (table->*member)->GetTokenName();
    return fallback;
}

// Voices of the line being left fade out: every voice object is renamed with the suffix,
// and one fadeout line for the suffix queued (also when no voice exists).
void FadeOutVoices(const SysVars::VoicePlayConfig& config)
{
    for (const std::shared_ptr<NObj>& voice : CObjHelper::getObjsWithNType(NType::sound_voice))
        voice->Rename(voice->GetName() + kAutoDestroyedVoiceSuffix);
    const std::wstring line = fmt::format(L"{} {} {}", CommandName(&CommandTable::fadeout, L"fadeout"),
                                          L".*" + kAutoDestroyedVoiceSuffix, config.fadeout_ms);
    ParseHandler::PushTemporaryParse_Default(ParseHandler::ParseInfo(line, 1));
}

// The names of "wait tween_finish": token 2, and each next token while the one before it
// ends with ","; the commas are dropped.
Parser::NameSet TweenWaitNames(const Tokens& tokens)
{
    Parser::NameSet names;
    for (size_t i = 2; i < tokens.size(); ++i)
    {
        std::wstring name = tokens[i];
        const bool more = !name.empty() && name.back() == L',';
        if (more)
            name.pop_back();
        names.insert(name);
        if (!more)
            break;
    }
    return names;
}

bool IsOption(const Tokens& tokens, int32_t index, const wchar_t* key)
{
    return IsCmdOptionAt(tokens, index, key);
}

// Each double-quoted piece of Lua source is unquoted as a script token is (an escaped quote
// becomes a quote) and its double-brace expressions substituted, then quoted again.
std::wstring LuaSource(const Tokens& tokens)
{
    CVarParserMgr& vars = CVarParserMgr::GetInstance();
    Tokens pieces = ParseHandler::Tokenize(ParseHandler::JoinTokens(tokens, 1), false, true);
    for (std::wstring& piece : pieces)
        if (NHelper::checkStringsAreQuoted({&piece, 1}))
            piece = L"\"" + vars.UnquoteAndReplaceBraces(piece) + L"\"";
    return ParseHandler::JoinTokens(pieces, 0);
}

} // namespace

void ResetTextReadMethodToNormal()
{
    SysVars& sysvars = CoreHelper::SysVars();
    sysvars.sysTextReadMethod = TextReadMethod::normal;
    SysVars::UserVars& vars = sysvars.variables.pushCurVal();
    for (const wchar_t* name : {L"vn_sysTextSkipOn", L"vn_sysTextAutoOn"})
        if (const auto found = vars.find(name); found != vars.end() && found->second.value &&
                                                found->second.value->IsBool())
            found->second.SetFromBool(false);
}

CommandResult NCommands::Execute_continueRead(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    SysVars& sysvars = CoreHelper::SysVars();
    if (sysvars.restoreReadOnContinue.getCurVal())
        TextReadNormal();

    IScriptTextHost& text = GetScriptTextHost();
    if (text.HasCurrentTextbox() && text.TextboxIsRevealing())
    {
        text.TextboxCompleteReveal();
        return CMD_OK;
    }
    // A textbox faded out holds the story, unless the backlog is shown over it.
    if (!sysvars.backlog_showing.getCurVal() && text.HasCurrentTextbox() && text.TextboxWorldAlpha() <= 0.f)
    {
        Logf(LogType::Warning, L"(Execute_ContinueGame) main-textbox:'{}' currently transparent. preventing continue",
             sysvars.curUseTextareaName.getCurVal());
        return CMD_FAILED_HANDLED;
    }

    CParserMgr& parsers = CParserMgr::GetInstance();
    const std::shared_ptr<Parser> parser = parsers.GetParserCount() > 0 ? parsers.TopMostParser() : nullptr;
    if (!parser)
        return CMD_OK;
    const bool clickWait = parser->getParserState() == ParserState::PARSE_FIN;
    if (clickWait)
    {
        const SysVars::VoicePlayConfig& voices = sysvars.sysVoicePlayConfig.getCurVal();
        if (voices.method == 0)
            FadeOutVoices(voices);
        Logf(LogType::Info, L"Execute_continueRead::TRIGGER READSCRIPT (parser idx: {})", parser->stack_index);
        parser->setParserState(ParserState::PARSE_CONT);
    }
    else if (parser->getParserState() == ParserState::WAIT_MOVIEFIN_FREE)
    {
        Log(LogType::Info, L"UpdateKeyboard::END MOVIE");
        parser->setParserState(ParserState::PARSE_CONT);
    }
    if (clickWait && info.tokens.size() >= 2)
    {
        ParseHandler::ParseInfo after(ParseHandler::JoinTokens(info.tokens, 1), 1);
        after.source = L"Execute_continueRead";
        ParseHandler::PushTemporaryParse_Default(std::move(after));
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_wait(const ParseInfo& info)
{
    if (WaitingLoadBeingApplied())
        return CMD_FAILED_HANDLED;
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_OK;
    CParserMgr& parsers = CParserMgr::GetInstance();
    const std::shared_ptr<Parser> parser = parsers.GetParserByUniqueId(info.source_parser_unique_id);
    if (!parser)
    {
        KRW_DATA_CHECK_FAILED("target_parser_p", "");
        return CMD_ERROR;
    }

    const Tokens& tokens = info.tokens;
    const size_t count = tokens.size();
    if (count == 1)
    {
        parser->setParserState(ParserState::PARSE_FIN);
        return CMD_OK;
    }
    if (count == 3 && IsOption(tokens, 1, L"buttonSelect"))
    {
        const std::shared_ptr<Parser> base = parsers.BaseParser();
        if (!base || base->unique_id != parser->unique_id)
        {
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"button clicks only affect screenspace base stack script: (id: {})",
                                              base ? base->unique_id : -1)));
            return CMD_ERROR;
        }
        // A slow frame can split the script's reading between ticks, so a button of the group
        // may take its click before the script gets here. That click found no waiting script
        // to release and the group's buttons no longer respond: waiting now would never end.
        if (ButtonGroupClicked(tokens[2]))
            return CMD_OK;
        parser->wait_btn_prefix.setCurVal(tokens[2]);
        parser->setParserState(ParserState::WAIT_BTNSEL);
    }
    else if (count >= 3 && IsOption(tokens, 1, L"tween_finish"))
    {
        parser->_wait_obj_names.setCurVal(TweenWaitNames(tokens));
        parser->setParserState(ParserState::WAIT_TWEEN_FINISH);
    }
    else if (count == 3 && IsOption(tokens, 1, L"animation_finish"))
    {
        parser->_wait_obj_names.setCurVal(Parser::NameSet{tokens[2]});
        parser->setParserState(ParserState::WAIT_ANIMATION_FINISH);
    }
    else if (count >= 3 && IsOption(tokens, 1, L"obj_destroy"))
    {
        parser->_wait_obj_names.setCurVal(Parser::NameSet{tokens[2]});
        parser->setParserState(ParserState::WAIT_OBJECT_DESTRUCTION);
    }
    else if (count == 2 && IsOption(tokens, 1, L"msgboxSelect"))
        parser->setParserState(ParserState::WAIT_MSGBOXSEL);
    else if (count == 2 && IsOption(tokens, 1, L"textDisplayFin"))
    {
        IScriptTextHost& text = GetScriptTextHost();
        if (!text.HasCurrentTextbox())
        {
            Log(LogType::Error, L"no textbox exists");
            return CMD_INVALID_TOKENS;
        }
        if (text.TextboxIsRevealing())
            parser->setParserState(ParserState::WAIT_TEXTDISPLAYFIN);
    }
    else if ((count == 2 || count == 3) && IsOption(tokens, 1, L"movieFin"))
    {
        if (!CObjHelper::getObjsWithNType(NType::movie).empty())
            parser->setParserState(IsOption(tokens, 2, L"userCanEnd") ? ParserState::WAIT_MOVIEFIN_FREE
                                                                       : ParserState::WAIT_MOVIEFIN);
    }
    else if (count == 2 && IsOption(tokens, 1, L"textInputFin"))
    {
        parser->setParserState(ParserState::WAIT_TEXTINPUT);
        if (CoreApp::MyAppAbstract* app = CoreHelper::App())
            app->StartTextInput();
    }
    else if (count == 2 && NHelper::checkStringIsNumber(tokens[1]))
    {
        int32_t ms = -1;
        try
        {
            ms = std::stoi(tokens[1]);
        }
        catch (const std::exception&)
        {
            return CMD_INVALID_TOKENS;
        }
        parser->SetScriptDelay(ms);
    }
    else if (count == 2 && IsOption(tokens, 1, L"preventContinueRead"))
        parser->setParserState(ParserState::WAIT_PREVENTCONTINUEREAD);
    else if (count == 2 && IsOption(tokens, 1, L"stateUpdate"))
        parser->setParserState(ParserState::WAIT_STATE_UPDATE);
    else
        return CMD_INVALID_TOKENS;

    Logf(LogType::Info, L"wait for: {}", info.line);
    return CMD_OK;
}

CommandResult NCommands::Execute_lua(const ParseInfo& info)
{
    CParserMgr& parsers = CParserMgr::GetInstance();
    const std::wstring name = CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(info.tokens.at(1));
    // A file name is refused before any parser is made to wait: nothing would ever signal
    // the end of a command that did not run, and the script would hang.
    if (name.ends_with(L".txt"))
        return CMD_INVALID_TOKENS;

    std::shared_ptr<Parser> waiting = parsers.CurParser_Parsing_Optional();
    if (waiting && waiting->getParserState() != ParserState::TRY_WAIT_CMDFIN)
        waiting.reset();
    if (waiting)
        waiting->setParserState(ParserState::WAIT_EXTERNAL_SCRIPT_FINISH);
    const auto releaseWaiting = [&waiting] {
        if (waiting && waiting->getParserState() == ParserState::WAIT_EXTERNAL_SCRIPT_FINISH)
            waiting->setParserState(ParserState::PARSE_CONT);
    };

    if (!CExternScriptMgr::Exists())
    {
        releaseWaiting();
        return CMD_ERROR;
    }
    CExternScriptMgr& lua = CExternScriptMgr::GetInstance();
    if (name.ends_with(L".lua"))
    {
        Logf(LogType::Info, L"Execute_lua: {}", name);
        const bool ran = lua.LoadFile(name);
        // A file is not handed the wait id, so it cannot signal its end: the script reads on
        // once the file has run, where waiting for the signal would hang it.
        releaseWaiting();
        return ran ? CMD_OK : CMD_ERROR;
    }
    const std::wstring source = LuaSource(info.tokens);
    Logf(LogType::Info, L"Execute_lua: {}", source);
    if (lua.Load(waiting ? waiting->unique_id : -1, source))
        return CMD_OK;
    releaseWaiting();
    return CMD_ERROR;
}

} // namespace krw
