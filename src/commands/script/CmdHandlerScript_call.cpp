// Script calls and the permissions around them:
//
//   script [ID] FILE|current [LABEL [ARG...]]   the caller waits until the script ends
//   parallel_script ...                         runs beside its caller
//   unique_script ...                           only while that file does not run
//   script_fin, script_fin_return_to_main       end scripts
//   pauseLowerScripts true|false                parsers below the issuing one stop reading
//   unique_script_lock true|false               only the issuing parser reads
//   scriptPrevent PATH, scriptAllow PATH, scriptAllowAll
//                                               script paths that may not start
//   macroApply true|false                       line macros for the running script

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "commands/script/CmdHandlerScript.h"
#include "core/CoreHelper.h"
#include "expr/BoolLiterals.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "lua/ExternScriptMgr.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "script/Dialog.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <vector>

namespace krw {

namespace {

// Handle_script tests token 1 for this word before it looks for an id. The word holds no dot, so
// without that test it would be taken for a script id.
const std::wstring kCurrentOption = L"current";

std::wstring Evaluated(const std::wstring& token) { return CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token); }

// A token 1 holding ".lua" anywhere names a Lua file, run as it stands instead of a
// script; the command succeeds whatever the run gave.
bool IsLuaFileToken(const std::wstring& token) { return token.find(L".lua") != std::wstring::npos; }

// The token is passed on as written, neither unquoted nor evaluated. A missing script manager also
// counts as success.
CommandResult RunLuaFile(const std::wstring& token)
{
    if (CExternScriptMgr::Exists())
        CExternScriptMgr::GetInstance().LoadFile(token);
    return CMD_OK;
}

// Null once the issuing parser is gone. Unlike the lookup in Handle_script, callers get no
// substitute and must handle the null.
std::shared_ptr<Parser> SourceParser(const ParseInfo& info)
{
    return CParserMgr::GetInstance().GetParserByUniqueId(info.source_parser_unique_id);
}

// The file and line in the log entry are those of this helper, so the function name passed in is
// what tells which command failed.
CommandResult SourceMissing(const ParseInfo& info, std::string_view function)
{
    Log(LogType::Error,
        AppendSourceLocation(fmt::format(L"source script with unique id: '{}' does not exist", info.source_parser_unique_id),
                             MakeSourceLocation(__FILE__, __LINE__, function)));
    return CMD_ERROR;
}

// "true" or "false" at token 1, else none.
std::optional<bool> BoolToken(const ParseInfo& info)
{
    // None covers both a missing word and one that is no bool literal, so callers can refuse the
    // line instead of reading it as false.
    if (info.tokens.size() < 2 || !Calc::IsBoolLiteral(info.tokens[1]))
        return std::nullopt;
    return Calc::IsTrueLiteral(info.tokens[1]);
}

// scriptPrevent and scriptAllow both build their key here, so that a path written the same way
// finds the entry it made.
std::wstring PrefixOfToken(const std::wstring& token) { return NFilepath(Evaluated(token)).filepath_from_krw_top(); }

} // namespace

FloorScreenSpace FindFloorScreenSpace()
{
    FloorScreenSpace floor;
    const auto& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
    for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry)
    {
        // Copied before the flag is tested, so the bottom entry remains the answer when every
        // entry may be ignored. With main (flag off), menu (on) and popup (on) from bottom to top,
        // the walk passes popup and menu and stops at main.
        floor.name = entry->name;
        floor.source_parser_unique_id = entry->source_parser_unique_id;
        if (!entry->can_ignore_on_return_to_main)
            break;
    }
    return floor;
}

// All checks and the file fetch come before the push, so a refusal or a wait leaves the parser
// stack as it was. Only then is the parser created, warped to its label, linked to its caller and
// read.
std::pair<CommandResult, int32_t> Handle_script(const ParseInfo& info, uint8_t scriptType)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (tokens.size() < 2)
        return {CMD_INVALID_TOKENS, -1};
    // Decided before the caller lookup and the lock test, so a Lua file runs without a calling
    // parser and while another script holds the unique lock.
    if (IsLuaFileToken(tokens[1]))
        return {RunLuaFile(tokens[1]), -1};

    const bool current = IsCmdOption(tokens[1], kCurrentOption);
    // The raw word decides, before any evaluation. "script menu a.txt start x" has no dot in token
    // 1, so menu is the id, the file is token 2, the label token 3 and the arguments begin at
    // token 4. "script a.txt start x" has its file at token 1 and everything else one place
    // earlier.
    const bool explicitId = tokens[1].find(L'.') == std::wstring::npos && !current;
    const size_t fileIndex = explicitId ? 2 : 1;
    // An id with no file after it ends here: "script menu" has two tokens and a file index of 2.
    if (fileIndex >= tokens.size())
        return {CMD_INVALID_TOKENS, -1};

    CParserMgr& parsers = CParserMgr::GetInstance();
    const std::shared_ptr<Parser> caller = parsers.GetParserByUniqueIdOrBase(info.source_parser_unique_id);
    if (!caller)
    {
        KRW_FAILED_CHECK("caller", "");
        return {CMD_ERROR, -1};
    }
    // The holder of the lock may still start scripts. The comparison uses the id of the caller
    // found above, which need not be the id the segment carries.
    if (const std::optional<int32_t> locked = parsers.UniqueScriptLock(); locked && *locked != caller->unique_id)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"unique_script_locked at id: {}. attempting script from id: {}. invalid",
                                          *locked, caller->unique_id)));
        return {CMD_ERROR, -1};
    }

    const NFilepath path =
        current ? caller->GetFilepath() : NFilepath::EvalKrwPath(L"Scripts/", Evaluated(tokens[fileIndex]));
    const std::wstring label = fileIndex + 1 < tokens.size() ? Evaluated(tokens[fileIndex + 1]) : std::wstring();
    // The arguments stay as written, while the label is evaluated; they go to MakeCustomId and
    // PushScriptVarValues in that form.
    const std::vector<std::wstring> arguments =
        fileIndex + 2 < tokens.size()
            ? std::vector<std::wstring>(tokens.begin() + static_cast<std::ptrdiff_t>(fileIndex + 2), tokens.end())
            : std::vector<std::wstring>{};

    // The message box script is refused while a dialog is active, so one dialog cannot start a
    // second one over itself.
    if (NDialog::Exists() && NDialog::GetInstance().IsActive() &&
        path == CoreHelper::SysVars().sysMsgboxScript.getCurVal())
    {
        Log(LogType::Error, L"dialog script attempting to be created when already active");
        return {CMD_ERROR, -1};
    }

    // Without an explicit id this text is also the parser's id, so the same file called with
    // another label or other arguments can get a different id.
    const std::wstring callString = Parser::MakeCustomId(path, label, arguments);
    // The id is unquoted: the engine quotes the names it builds into a call (a state loop's
    // parent name), and a quoted id with a blank would never match its loop, which would
    // start its script again on every frame.
    const std::wstring customId = explicitId ? NHelper::unquoteString(tokens[1]) : callString;
    // Asked before the fetch, so a script that may not load does not cause its file to be fetched.
    if (!parsers.CanLoadScript(customId))
        return {CMD_FAILED_HANDLED, -1};
    // A result of 19 makes the segment run again from the top, which works because nothing has
    // been pushed yet.
    if (const std::optional<CommandResult> fetch =
            CommandTriggerFetchStreams_IfNeeded({path}, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR))
        return {*fetch, -1};

    const std::shared_ptr<Parser> started = Parser::Create(customId, path, scriptType);
    if (!started || !parsers.PushParser(started))
        return {CMD_ERROR, -1};
    Logf(LogType::Info, L"[Execute_Script] loading new script:{}", path.filepath_from_krw_top());

    // With an empty label the script starts at its top and no arguments are bound.
    if (!label.empty())
    {
        if (!started->warp_to_bookmark(label))
        {
            // Takes back the push made above; it relies on the new parser still being on top, so
            // nothing may be pushed in between.
            parsers.PopParser();
            return {CMD_ERROR, -1};
        }
        started->PushScriptVarValues(arguments);
    }
    started->starting_point = callString;
    // The link is made in both directions, and only after the warp has succeeded, so a failed
    // start leaves no id in the caller's waiting set. A parallel script gets neither half and does
    // not hold its caller.
    if (scriptType != Parser::kScriptTypeParallel)
    {
        started->source_script_id = caller->unique_id;
        caller->waiting_for_branch_script_ids.insert(started->unique_id);
    }

    // The new script's first lines run inside this command, up to its first stop.
    const bool parsing = parsers.CurParser_Parsing_Optional() != nullptr;
    // The parser chosen to read need not be the one just started, and it is the reader's id that
    // the function returns.
    const std::shared_ptr<Parser> reader = parsers.TopMostParserForRead();
    const int32_t readerId = reader->unique_id;
    reader->setParserState(ParserState::PARSE_CONT);
    reader->ReadScript(-1);
    // Reading moved the manager away from the caller. Its stack index is put back so that a parse
    // already under way goes on in the calling script.
    if (parsing)
        parsers.SetParserIndex(caller->stack_index);
    else
    {
        parsers.SetCurParserToTop();
        parsers.SetCurParserIndex(caller->stack_index);
    }
    return {CMD_OK, readerId};
}

CommandResult NCommands::Execute_script(const ParseInfo& info)
{
    return Handle_script(info, Parser::kScriptTypeOrdinary).first;
}

CommandResult NCommands::Execute_parallel_script(const ParseInfo& info)
{
    return Handle_script(info, Parser::kScriptTypeParallel).first;
}

// Compares the files of the parsers, not their ids, so a running copy counts whatever id it was
// started with.
CommandResult NCommands::Execute_unique_script(const ParseInfo& info)
{
    const NFilepath wanted(info.tokens.at(1));
    for (const std::shared_ptr<Parser>& parser : CParserMgr::GetInstance().GetParsers())
        if (parser->GetFilepath() == wanted)
        {
            Logf(LogType::Info, L"Execute_unique_script. preventing load of already existing script: {}", info.tokens[1]);
            return CMD_FAILED_HANDLED;
        }
    // 0 whatever the script command gave, but for a fetch still running (19): answered 0,
    // the segment would not run again once the file is there, and the script would never
    // start.
    return Execute_script(info) == CMD_WAIT_FETCH ? CMD_WAIT_FETCH : CMD_OK;
}

// Only sets the state that ends the parser; nothing is popped from the stack here.
CommandResult NCommands::Execute_script_fin(const ParseInfo& info)
{
    const std::shared_ptr<Parser> source = SourceParser(info);
    if (!source)
        return SourceMissing(info, "Execute_script_fin");
    const auto& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
    // The base script of the top screen space may not end itself while another space lies below.
    // With a single entry on the stack this test does not apply.
    if (stack.size() >= 2 && stack.back().source_parser_unique_id == source->unique_id)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"attempting to script_fin screenspace: '{}' base script. \nlogical error.....",
                                          stack.back().name)));
        return CMD_ERROR;
    }
    return source->setParserState(ParserState::PARSE_SCRIPT_FIN) ? CMD_OK : CMD_ERROR;
}

// The issuing parser only has to exist. What ends is decided by the floor screen space alone, so
// the outcome is the same whichever script asks.
CommandResult NCommands::Execute_script_fin_return_to_main(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!SourceParser(info))
        return SourceMissing(info, "Execute_script_fin_return_to_main");
    const FloorScreenSpace floor = FindFloorScreenSpace();
    if (floor.name.empty())
    {
        KRW_FAILED_CHECK("!floor_screenspace.empty()", "");
        return CMD_ERROR;
    }
    CParserMgr::GetInstance().pop_all_parsers_above_screenspace(floor.name);
    return CMD_OK;
}

CommandResult NCommands::Execute_pauseLowerScripts(const ParseInfo& info)
{
    const std::optional<bool> pause = BoolToken(info);
    if (!pause)
        return CMD_INVALID_TOKENS;
    LineTrackVar<int32_t>& floor = CoreHelper::SysVars().prevent_scripts_under_unique_id;
    // Any id from 0 up means a pause is active, and -1 means none. A second "true" is refused so
    // that it cannot overwrite the id of the first, while "false" is accepted from any script,
    // even with no pause active.
    if (*pause && floor.getCurVal() >= 0)
    {
        Log(LogType::Error, L"pauseLowerScripts currently active. cannot redo.");
        return CMD_ERROR;
    }
    floor.setCurVal(*pause ? info.source_parser_unique_id : -1);
    return CMD_OK;
}

// Lock and unlock must pair up on one parser. If parser 7 holds the lock, a "true" from any parser
// fails, a "false" from parser 9 fails, and only a "false" from 7 releases it. Handle_script and
// the jumps consult the same lock.
CommandResult NCommands::Execute_unique_script_lock(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!SourceParser(info))
        return CMD_INVALID_SOURCE;
    const std::optional<bool> lock = BoolToken(info);
    if (!lock)
        return CMD_INVALID_TOKENS;
    CParserMgr& parsers = CParserMgr::GetInstance();
    const std::optional<int32_t> locked = parsers.UniqueScriptLock();
    if (*lock)
    {
        if (locked)
        {
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"unique_script_lock already in progress at id: {}", *locked)));
            return CMD_ERROR;
        }
        return parsers.unique_script_lock(info.source_parser_unique_id) ? CMD_OK : CMD_ERROR;
    }
    if (!locked)
    {
        Log(LogType::Error, L"unique_script_lock not in progress.");
        return CMD_ERROR;
    }
    if (*locked != info.source_parser_unique_id)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"unique_script_lock in progress on id: {}. but attempted on id: {}",
                                                          *locked, info.source_parser_unique_id)));
        return CMD_ERROR;
    }
    parsers.unique_script_unlock();
    return CMD_OK;
}

// Preventing a path twice still needs only one scriptAllow, since the erase there works by key.
CommandResult NCommands::Execute_scriptPrevent(const ParseInfo& info)
{
    CoreHelper::SysVars().scripts_to_prevent_load.pushCurVal().insert(PrefixOfToken(info.tokens.at(1)));
    return CMD_OK;
}

CommandResult NCommands::Execute_scriptAllow(const ParseInfo& info)
{
    const std::wstring prefix = PrefixOfToken(info.tokens.at(1));
    auto& prevented = CoreHelper::SysVars().scripts_to_prevent_load;
    // Only an exact key can be allowed again: with a folder prevented, allowing one file inside it
    // fails. The test reads the current value first, so a refusal does not push a new one.
    if (prevented.getCurVal().count(prefix) == 0)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"prefix did not previously exist. '{}'", prefix)));
        return CMD_ERROR;
    }
    prevented.pushCurVal().erase(prefix);
    return CMD_OK;
}

// Unlike scriptAllow, this succeeds when nothing was prevented.
CommandResult NCommands::Execute_scriptAllowAll(const ParseInfo&)
{
    CoreHelper::SysVars().scripts_to_prevent_load.setCurVal({});
    return CMD_OK;
}

CommandResult NCommands::Execute_macroApply(const ParseInfo& info)
{
    // Acts on the parser being read at this moment, not on the source id the segment carries, so
    // it is refused when no script is being parsed.
    const std::shared_ptr<Parser> parser = CParserMgr::GetInstance().CurParser_Parsing_Optional();
    if (!parser)
        return CMD_SCRIPT_ONLY;
    const std::optional<bool> apply = BoolToken(info);
    if (!apply)
        return CMD_INVALID_TOKENS;
    parser->using_macros.setCurVal(*apply);
    return CMD_OK;
}

} // namespace krw
