#include "script/ParserMgr.h"

#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "commands/Command.h"
#include "commands/CommandMgr.h"
#include "commands/CommandTable.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/LineTrackVar.h"
#include "gamestate/SysVars.h"
#include "objects/ObjMgr.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/TemporaryParseInfo.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

bool IsSaveCommandLine(const std::wstring& line)
{
    if (!CCommandMgr::Exists() || !CCommandMgr::GetInstance().IsInitialised())
        return false;
    const CommandTable* commands = CCommandMgr::GetInstance().Commands();
    if (!commands)
        return false;
    const std::vector<std::wstring> tokens = ParseHandler::Tokenize(line, false, false);
    return (commands->quickSave && commands->quickSave->checkCommandMatch(tokens)) ||
           (commands->save && commands->save->checkCommandMatch(tokens));
}

// A moment at which a temporary line must not run inside the caller: a render or fixed-update
// frame is due, no parser turn runs (input, events, object updates), or the object tree is
// being walked.
bool MustDefer()
{
    if (CTimeMgr::Exists() && CTimeMgr::GetInstance().IsTimeToRenderOrFixedUpdate())
        return true;
    if (!CParserMgr::GetInstance().CurParser_Parsing_Optional())
        return true;
    return !CObjMgr::IsLockFree();
}

} // namespace

std::optional<int32_t> CParserMgr::PushParseInfo_temporary(TemporaryParseInfo info, bool runAtOnce)
{
    if (info.line.empty() || _unique_script_locked)
        return std::nullopt;

    info.parse_type = 1;
    if (!info.continue_parsing_command_index)
        info.continue_parsing_command_index = 0;

    // A line given no running parser (a key binding, an event, a button whose script has
    // ended) runs for the base parser, and its commands know that no script issued it.
    if (!GetParserByUniqueId(info.source_parser_unique_id))
        info.no_source_parser = true;
    if (info.source_parser_unique_id < 0)
        if (const ParserPtr base = BaseParser())
            info.source_parser_unique_id = base->unique_id;
    // A parser that has left the stack (the script that made a button ended before the
    // click) hands its line to the base parser; it is no source a blocking line can hold.
    // Such a line was refused when it had to wait for a due frame: a click on a menu button
    // made by a script that had ended (the quick menu's) played its sound and never ran its
    // command on a busy machine, where a frame is due at almost every click. Nothing is left
    // to hold, so the line is queued as one that holds no parser and runs all the same.
    const ParserPtr source = GetParserByUniqueId(info.source_parser_unique_id);
    if (!source)
    {
        if (const ParserPtr base = BaseParser())
            info.source_parser_unique_id = base->unique_id;
        info.block_source_parser_until_finished = false;
    }

    if (!(IsGameplayMode() && !runAtOnce && MustDefer()))
    {
        RunTemporary(info);
        if (!info.continue_parsing_command_index)
            return std::nullopt;
    }
    return QueueTemporary(std::move(info), source);
}

std::optional<int32_t> CParserMgr::QueueTemporary(TemporaryParseInfo info, const ParserPtr& source)
{
    // The count stops at the largest int (a line loaded with that id): one more overflowed,
    // and two new lines got the same id, then a negative one.
    const std::optional<int32_t> uniqueId = TakeId(_next_temporary_unique_id);
    if (!uniqueId)
    {
        Log(LogType::Error, kNoTemporaryIdLeft);
        return std::nullopt;
    }
    if (info.suspend_parsers_until_started)
        _suspend_parsers_for_temporaries = 1;
    info.unique_id = *uniqueId;
    info.is_save_command = IsSaveCommandLine(info.line);

    if (info.block_source_parser_until_finished)
    {
        if (!source)
            return std::nullopt;
        source->waiting_for_temp_parse_ids.insert(info.unique_id);
    }

    const int32_t id = info.unique_id;
    _parse_info_temporaries.push_back(std::move(info));
    return id;
}

void CParserMgr::PushInlineCommand(int32_t sourceParserUniqueId, ParseHandler::InlineCommand& command,
                                   bool noSourceParser)
{
    const std::vector<std::wstring>& tokens = command.tokens;
    // The common case, a jump or a plain command of a script's own turn: run now, as the
    // temporary line would run at once, with the source parser as the current one meanwhile.
    if (!tokens.empty() && !_unique_script_locked && !_parserDeque.empty() && sourceParserUniqueId >= 0)
    {
        const Parser* const source = FindParserByUniqueId(sourceParserUniqueId);
        if (source && !(IsGameplayMode() && MustDefer()))
        {
            const int32_t savedIndex = _cur_parser_index;
            _cur_parser_index = source->stack_index;
            const std::optional<CommandResult> result =
                ParseHandler::RunPlainTokens_Immediate(sourceParserUniqueId, command, noSourceParser);
            // A command of the line may have changed the stack.
            _cur_parser_index = std::min(savedIndex, static_cast<int32_t>(_parserDeque.size()) - 1);
            if (result)
            {
                if (*result != CMD_RETRY && *result != CMD_WAIT_FETCH)
                    return;
                // Asked to run again: queued from its first segment, its parser waiting.
                TemporaryParseInfo line(ParseHandler::ParseInfo(ParseHandler::JoinTokens(tokens, 0), 1));
                line.continue_parsing_command_index = 0;
                line.source_parser_unique_id = sourceParserUniqueId;
                line.no_source_parser = noSourceParser;
                line.block_source_parser_until_finished = true;
                QueueTemporary(std::move(line), GetParserByUniqueId(sourceParserUniqueId));
                return;
            }
        }
    }
    ParseHandler::ParseInfo line(ParseHandler::JoinTokens(tokens, 0), 1);
    line.no_source_parser = noSourceParser;
    ParseHandler::PushTemporaryParse(sourceParserUniqueId, std::move(line), true);
}

bool CParserMgr::unique_script_lock(int32_t uniqueId)
{
    if (!CoreHelper::SysVars_Exists())
        return false;
    const std::list<SysVars::ScreenSpaceInfo>& current_screenspace_stack =
        CoreHelper::SysVars().screenSpaceStack.getCurVal();
    if (current_screenspace_stack.empty())
    {
        KRW_FAILED_CHECK("!current_screenspace_stack.empty()", "");
        return false;
    }
    const SysVars::ScreenSpaceInfo& top = current_screenspace_stack.back();
    if (uniqueId != top.source_parser_unique_id)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"unique_script_lock attempted for id: {}, but not screenspace base script",
                                          uniqueId)));
        return false;
    }

    _unique_script_locked = uniqueId;
    // The stop changes the screen-space list: keep the name apart.
    const std::wstring name = top.name;
    if (!pop_all_parsers_above_screenspace(name))
        return false;
    RemoveTemporaries(1);
    _suspend_parsers_for_temporaries = 0;
    return true;
}

bool CParserMgr::unique_script_unlock()
{
    if (!_unique_script_locked)
    {
        KRW_FAILED_CHECK("_unique_script_locked", "");
        return false;
    }
    _unique_script_locked.reset();
    return true;
}

namespace ParseHandler {

std::optional<int32_t> PushTemporaryParse(int32_t sourceParserUniqueId, ParseInfo info, bool block)
{
    if (!CParserMgr::Exists())
        return std::nullopt;
    TemporaryParseInfo temporary(std::move(info));
    temporary.source_parser_unique_id = sourceParserUniqueId;
    temporary.unique_id = -1;
    temporary.block_source_parser_until_finished = block;
    temporary.is_save_command = false;
    return CParserMgr::GetInstance().PushParseInfo_temporary(std::move(temporary), false);
}

std::optional<int32_t> PushTemporaryParse_Default(ParseInfo info)
{
    return PushTemporaryParse(-1, std::move(info), false);
}

} // namespace ParseHandler

} // namespace krw
