// The jumps. A jump moves a running parser in place (no parser is pushed):
//
//   jump LABEL [ARG...]                   a bookmark of the parser's own script
//   jump FILE.txt [LABEL [ARG...]]        another script file, from its top or a bookmark
//   jump current [LABEL [ARG...]]         the parser's own script read anew
//   finaljump ...                         the same for the base parser of the floor screen
//                                         space, after ending every parser above it
//   srcScriptJump INDEX FILE.txt|LABEL [LABEL]
//                                         the parser at a stack index; binds no arguments
//
// File and current forms, and every finaljump, empty the script-local variables first.

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "commands/script/CmdHandlerScript.h"
#include "core/CoreHelper.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <vector>

namespace krw {

namespace {

using Tokens = std::vector<std::wstring>;

std::wstring JumpEvaluated(const std::wstring& token) { return CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token); }

// The first word of a jump as JumpEvaluated gives it. A word without a quote or a brace is
// its own value and is handed back without a copy: a loop jumps thousands of times a second.
const std::wstring& JumpFirstWord(const std::wstring& token, std::wstring& evaluated)
{
    if (token.find_first_of(L"\"{") == std::wstring::npos)
        return token;
    evaluated = JumpEvaluated(token);
    return evaluated;
}

// The option key of the "current" form, made once.
const std::wstring& JumpCurrentOptionKey()
{
    static const std::wstring key = L"current";
    return key;
}

Tokens From(const Tokens& tokens, size_t first)
{
    return first < tokens.size() ? Tokens(tokens.begin() + static_cast<std::ptrdiff_t>(first), tokens.end()) : Tokens{};
}

bool IsLoadBeingApplied() { return CoreHelper::CoreVars().engineState == EngineState::loadApply; }

CommandResult RefuseStateUpdateWait(const Parser& target)
{
    if (target.getParserState() != ParserState::WAIT_STATE_UPDATE)
        return CMD_OK;
    Log(LogType::Error, L"cannot execute jump on a script waiting for stateUpdate");
    return CMD_ERROR;
}

// Before a jump into another file: the fetch of the file, then, with a single parser and a
// memory-management type of 2 or 3, the release of unused resources. A present result ends
// the command.
std::optional<CommandResult> PrepareFileJump(const Parser& target, const NFilepath& path)
{
    if (const std::optional<CommandResult> fetch =
            CommandTriggerFetchStreams_IfNeeded({path}, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR))
        return fetch;
    const uint8_t memoryType = CoreHelper::CoreVars().sysMemoryManagementType;
    if ((memoryType == 2 || memoryType == 3) && CParserMgr::GetInstance().GetParserCount() == 1 &&
        !(target.GetFilepath() == path))
    {
        Log(LogType::Info, L"\nReleaseUnusedMemory: 2 (on jump).");
        NCommands::Execute_releaseUnusedMemory(ParseInfo());
    }
    return std::nullopt;
}

// The target of a finaljump: the base parser of the floor screen space, and that space's
// name; none after a failed check.
std::optional<std::pair<std::shared_ptr<Parser>, std::wstring>> FinalJumpTarget()
{
    CParserMgr& parsers = CParserMgr::GetInstance();
    std::shared_ptr<Parser> target;
    std::wstring floor;
    const auto& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
    for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry)
    {
        target = parsers.GetParserByUniqueId(entry->source_parser_unique_id);
        if (!target)
        {
            ReportFailedCheck("target_parser", __FILE__, __LINE__, "HandleJump");
            DebugBreakIfAttached();
            return std::nullopt;
        }
        floor = entry->name;
        if (!entry->can_ignore_on_return_to_main)
            break;
    }
    if (floor.empty())
    {
        ReportFailedCheck("!finaljump_floor_screenspace.empty()", __FILE__, __LINE__, "HandleJump");
        DebugBreakIfAttached();
        return std::nullopt;
    }
    return std::make_pair(target, floor);
}

CommandResult HandleJump(const ParseInfo& info, bool final)
{
    if (IsLoadBeingApplied())
        return CMD_FAILED_HANDLED;
    CParserMgr& parsers = CParserMgr::GetInstance();
    if (const std::optional<int32_t> locked = parsers.UniqueScriptLock();
        locked && *locked != info.source_parser_unique_id)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"unique_script_locked at id: {}. attempting jump from id: {}. invalid",
                                          *locked, info.source_parser_unique_id)));
        return CMD_ERROR;
    }
    if (info.source_parser_unique_id < 0)
        return CMD_INVALID_SOURCE;

    std::shared_ptr<Parser> target;
    std::wstring floor;
    if (final)
    {
        const auto found = FinalJumpTarget();
        if (!found)
            return CMD_ERROR;
        target = found->first;
        floor = found->second;
    }
    else
    {
        target = parsers.GetParserByUniqueId(info.source_parser_unique_id);
        if (!target)
        {
            Logf(LogType::Warning, L"jump wanted for parser id: {}. parser doesn't exist.", info.source_parser_unique_id);
            return CMD_ERROR;
        }
    }
    if (RefuseStateUpdateWait(*target) != CMD_OK)
        return CMD_ERROR;

    const Tokens& tokens = info.tokens;
    std::wstring evaluatedFirst;
    const std::wstring& first = JumpFirstWord(tokens.at(1), evaluatedFirst);
    const bool current = IsCmdOption(first, JumpCurrentOptionKey());
    const bool fileForm = !current && first.find(L".txt") != std::wstring::npos;

    NFilepath path = target->GetFilepath();
    std::wstring label;
    Tokens arguments;
    if (fileForm)
    {
        path = NFilepath::EvalKrwPath(L"Scripts/", first);
        if (const std::optional<CommandResult> stop = PrepareFileJump(*target, path))
            return *stop;
    }
    if (fileForm || current)
    {
        label = tokens.size() >= 3 ? JumpEvaluated(tokens[2]) : std::wstring();
        arguments = From(tokens, 3);
    }
    else
    {
        label = first;
        arguments = From(tokens, 2);
    }
    // Only a finaljump names the parser anew: made before the arguments are bound.
    const std::wstring callString = final ? Parser::MakeCustomId(path, label, arguments) : std::wstring();

    target->ResetForJump(fileForm || current || final);
    if (fileForm || current)
    {
        if (!target->warp_to_script(path, label))
            return CMD_ERROR;
    }
    else if (!target->warp_to_bookmark(label))
    {
        target->setParserState(ParserState::PARSE_CONT);
        return CMD_ERROR;
    }
    if (!target->PushScriptVarValues(arguments))
        return CMD_ERROR;
    if (final)
    {
        parsers.pop_all_parsers_above_screenspace(floor);
        target->SetCustomId(callString);
    }
    target->setParserState(ParserState::PARSE_CONT);
    return CMD_OK;
}

} // namespace

CommandResult NCommands::Execute_jump(const ParseInfo& info) { return HandleJump(info, false); }

CommandResult NCommands::Execute_finaljump(const ParseInfo& info) { return HandleJump(info, true); }

CommandResult NCommands::Execute_srcScriptJump(const ParseInfo& info)
{
    if (IsLoadBeingApplied())
        return CMD_FAILED_HANDLED;
    const Tokens& tokens = info.tokens;
    // The place to jump to is token 2: a line with the index alone names none.
    if (!NHelper::checkTokensAreNumbers(tokens, {1}) || tokens.size() < 3)
        return CMD_INVALID_TOKENS;
    int32_t index = 0;
    try
    {
        index = std::stoi(tokens[1]);
    }
    catch (const std::exception&)
    {
        return CMD_INVALID_TOKENS;
    }
    const std::shared_ptr<Parser> target = CParserMgr::GetInstance().GetParserAtIndex_Optional(index);
    if (!target)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"script with source idx: {} doesn't exist.", index)));
        return CMD_ERROR;
    }
    if (RefuseStateUpdateWait(*target) != CMD_OK)
        return CMD_ERROR;

    const std::wstring place = JumpEvaluated(tokens[2]);
    const NFilepath path = NFilepath::EvalKrwPath(L"Scripts/", place);
    const bool fileForm = place.find(L".txt") != std::wstring::npos;
    if (fileForm)
        if (const std::optional<CommandResult> stop = PrepareFileJump(*target, path))
            return *stop;

    target->ResetForJump(fileForm);
    // The warp's answer is not looked at: a failed warp leaves the parser where the failure
    // left it, and it reads on from there.
    if (fileForm)
        target->warp_to_script(path, tokens.size() == 4 ? JumpEvaluated(tokens[3]) : std::wstring());
    else
        target->warp_to_bookmark(place);
    target->setParserState(ParserState::PARSE_CONT);
    return CMD_OK;
}

} // namespace krw
