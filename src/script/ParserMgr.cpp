#include "script/ParserMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/ManagerTrace.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "resources/LogMgr.h"
#include "resources/NFilepath.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/TemporaryParseInfo.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <iterator>
#include <limits>

namespace krw {

namespace {

constexpr int32_t kMaxId = std::numeric_limits<int32_t>::max();

// What the log appends to its error pop-ups and the fatal box.
std::wstring StackDumpForLog()
{
    if (!CParserMgr::Exists())
        return {};
    const CParserMgr& parsers = CParserMgr::GetInstance();
    return parsers.GetParserCount() > 0 ? parsers.GetStackDump() : std::wstring();
}

// The file-path prefix of the parser whose turn runs; resource paths resolved meanwhile
// start with it.
std::wstring ParsingParserPathPrefix()
{
    if (!CParserMgr::Exists())
        return {};
    const CParserMgr& parsers = CParserMgr::GetInstance();
    const std::optional<int32_t> index = parsers.GetCurParsingParserIndex();
    if (!index)
        return {};
    const CParserMgr::ParserPtr parser = parsers.GetParserAtIndex_Optional(*index);
    return parser ? parser->filepath_prefix.getCurVal() : std::wstring();
}

// An object's destroy line runs later as a temporary line of the base parser, its source
// the object.
void QueueDestroyLine(const std::wstring& objName, const std::wstring& line)
{
    ParseHandler::PushTemporaryParse(-1, ParseHandler::ParseInfo(objName, line), false);
}

} // namespace

// The id after the highest one. A saved id may be the largest int32: one more would overflow
// to a negative id (none), which the next push would give a parser; it stays the largest,
// and the push refuses it.
int32_t CParserMgr::IdAfter(int32_t id) { return id == kMaxId ? kMaxId : id + 1; }

std::optional<int32_t> CParserMgr::TakeId(int32_t& counter)
{
    if (counter == kMaxId)
        return std::nullopt;
    return counter++;
}

CParserMgr::CParserMgr()
{
    ManagerTrace::Created("CParserMgr");
    CLogMgr::SetStackDumpSource(&StackDumpForLog);
    NFilepath::SetPrefixSource(&ParsingParserPathPrefix);
    NObj::SetOnDestroyLineQueue(&QueueDestroyLine);
}

CParserMgr::~CParserMgr()
{
    ManagerTrace::Destroyed("CParserMgr");
    // A replaced manager leaves only the starting screen spaces behind.
    if (!_built_aside && CoreHelper::SysVars_Exists())
    {
        LineTrackVar<std::list<SysVars::ScreenSpaceInfo>>& stack = CoreHelper::SysVars().screenSpaceStack;
        stack.setCurVal(stack.Initial());
    }
    _main_parser.reset();
    _parse_info_temporaries.clear();
    _parserDeque.clear();
    // The line being read belonged to these parsers: an engine started after this one (a new
    // game in the same process) must not name it as where its objects were made.
    if (!_built_aside)
        ParseHandler::SetCurParseLine(L"", L"");
}

// ---- Life and admission ----------------------------------------------------------------

bool CParserMgr::Init(SysVars& sysvars, const std::wstring& filepath)
{
    ManagerTrace::Called("CParserMgr::Init");
    if (!_parserDeque.empty())
    {
        KRW_FAILED_CHECK("_parserDeque.empty()", "");
        return false;
    }
    const NFilepath path = NFilepath::EvalKrwPath(L"Scripts/", filepath);
    ParserPtr parser = Parser::Create(path.filepath_from_krw_top(), path, Parser::kScriptTypeOrdinary);
    if (!parser)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"main parser could not be created. filepath: '{}'", path.filepath_from_krw_top())));
        return false;
    }
    _parserDeque.push_back(parser);
    _main_parser = parser;
    parser->stack_index = static_cast<int32_t>(_parserDeque.size()) - 1;
    parser->unique_id = 0;

    std::list<SysVars::ScreenSpaceInfo>& stack = sysvars.screenSpaceStack.pushCurVal();
    if (stack.empty())
    {
        KRW_FAILED_CHECK("!stack.empty()", "");
        return false;
    }
    stack.front().source_parser_unique_id = parser->unique_id;
    _next_parser_unique_id = 1;
    return true;
}

bool CParserMgr::CanLoadScript(const std::wstring& script_id)
{
    return CanLoadScriptWith(CoreHelper::SysVars_Exists() ? &CoreHelper::SysVars() : nullptr, script_id);
}

bool CParserMgr::CanLoadScriptWith(const SysVars* sysvars, const std::wstring& script_id) const
{
    for (const ParserPtr& parser : _parserDeque)
        if (parser->GetCustomId() == script_id)
        {
            Logf(LogType::Warning, L"script id: '{}' already exists + running. prevent load", script_id);
            return false;
        }
    if (!sysvars)
        return true;
    // Both sides normalised: a prefix matches whatever case the script call was written in.
    const std::wstring scriptText = NFilepath(script_id).filepath_from_krw_top();
    for (const std::wstring& entry : sysvars->scripts_to_prevent_load.getCurVal())
    {
        const std::wstring prefix = NFilepath(entry).filepath_from_krw_top();
        if (scriptText.starts_with(prefix))
        {
            Logf(LogType::Warning, L"script path: '{}' prevented by pattern: '{}'", script_id, entry);
            return false;
        }
    }
    return true;
}

// ---- The per-frame step ----------------------------------------------------------------

void CParserMgr::Continue(double deltaMs)
{
    ManagerTrace::Called("CParserMgr::Continue");
    RemoveFinishedParsers();
    RemoveTemporaries(0);
    UpdateNextUniqueIds();
    if (_parserDeque.empty())
    {
        KRW_FAILED_CHECK("!_parserDeque.empty()", "");
        return;
    }
    UpdateBaseParserIndex();

    if (_suspend_parsers_for_temporaries == 0)
    {
        int32_t floor = -1;
        if (CoreHelper::SysVars_Exists())
        {
            LineTrackVar<int32_t>& prevent = CoreHelper::SysVars().prevent_scripts_under_unique_id;
            floor = prevent.getCurVal();
            // The floor parser has left the stack: the pause ends.
            if (floor >= 0 && !GetParserByUniqueId(floor))
            {
                prevent.setCurVal(-1);
                floor = -1;
            }
        }
        bool reached = floor < 0;
        // Handlers push and pop during a turn: the count is fixed before the turns begin,
        // and each parser is taken by its index at its turn.
        const size_t count = _parserDeque.size();
        for (size_t i = 0; i < count && i < _parserDeque.size(); ++i)
        {
            _cur_parser_index = static_cast<int32_t>(i);
            _cur_parsing_parser_index = _cur_parser_index;
            ResetReadLineCount();
            const ParserPtr parser = _parserDeque[i];
            if (!reached && parser->unique_id != floor)
                continue;
            if (_unique_script_locked && parser->unique_id != *_unique_script_locked)
                continue;
            parser->Continue(deltaMs);
            reached = true;
        }
    }
    SetCurParserToTop();
    Continue_temporary();
}

void CParserMgr::RemoveFinishedParsers()
{
    if (_parserDeque.size() < 2)
        return;
    const int32_t currentId = (_cur_parser_index >= 0 && static_cast<size_t>(_cur_parser_index) < _parserDeque.size())
                                  ? _parserDeque[static_cast<size_t>(_cur_parser_index)]->unique_id
                                  : -1;
    std::vector<BranchWait> waits;
    bool removed = false;
    // The main parser is never examined: it stays when its script has run out.
    for (size_t i = 1; i < _parserDeque.size();)
    {
        const ParserPtr& parser = _parserDeque[i];
        if (!parser->IsFinished())
        {
            ++i;
            continue;
        }
        if (parser->source_script_id >= 0)
            waits.emplace_back(parser->source_script_id, parser->unique_id);
        parser->stack_index = -1;
        _parserDeque.erase(_parserDeque.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
    }
    ReleaseBranchWaits(waits);
    if (!removed)
        return;
    if (_parserDeque.size() == 1)
        _next_parser_unique_id = 1;
    _cur_parser_index = 0;
    for (size_t i = 0; i < _parserDeque.size(); ++i)
    {
        _parserDeque[i]->stack_index = static_cast<int32_t>(i);
        if (currentId >= 0 && _parserDeque[i]->unique_id == currentId)
            _cur_parser_index = static_cast<int32_t>(i);
    }
    _cur_parsing_parser_index = _cur_parser_index;
}

void CParserMgr::UpdateNextUniqueIds()
{
    // The counters follow the live ids: the id of a removed top parser is given again.
    int32_t highest = -1;
    for (const ParserPtr& parser : _parserDeque)
        highest = std::max(highest, parser->unique_id);
    _next_parser_unique_id = highest >= 0 ? IdAfter(highest) : 0;

    int32_t highestTemporary = -1;
    for (const TemporaryParseInfo& line : _parse_info_temporaries)
        highestTemporary = std::max(highestTemporary, line.unique_id);
    _next_temporary_unique_id = highestTemporary >= 0 ? IdAfter(highestTemporary) : 0;
}

// ---- Stack changes ---------------------------------------------------------------------

bool CParserMgr::PushParser(ParserPtr parser)
{
    if (!parser)
    {
        Log(LogType::Error, L"attempting to push null parser");
        return false;
    }
    if (!CanLoadScript(parser->GetCustomId()))
        return false;
    // A started script reads its first lines inside the command that started it, one level
    // deeper in the engine's own stack for each script it starts in turn: a script that
    // starts itself under a new id each time overflowed that stack after about 4,986 nested
    // starts. Scripts started one after another are never refused.
    if (_read_nesting > kMaxNestedStarts)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"script: '{}' (id: '{}') is not started: {} scripts started one inside "
                                          L"another already, the most that may nest",
                                          parser->GetFilepath().filepath_from_krw_top(), parser->GetCustomId(),
                                          kMaxNestedStarts)));
        return false;
    }
    if (_parserDeque.empty())
    {
        if (!CoreHelper::SysVars_Exists() || CoreHelper::SysVars().screenSpaceStack.getCurVal().size() != 1)
            Log(LogType::Error, L"attempting to push parser despite invalid screenspace stack state");
        _main_parser = parser;
        _next_parser_unique_id = 0;
    }
    else if (_next_parser_unique_id == kMaxId)
    {
        Log(LogType::Error, L"we have reached the maximum possible parsers.");
        return false;
    }
    _parserDeque.push_back(parser);
    parser->stack_index = static_cast<int32_t>(_parserDeque.size()) - 1;
    // A loaded parser keeps its id; the next step's count goes above it.
    if (parser->unique_id < 0)
        parser->unique_id = _next_parser_unique_id++;
    if (parser == _main_parser && CoreHelper::SysVars_Exists())
    {
        std::list<SysVars::ScreenSpaceInfo>& stack = CoreHelper::SysVars().screenSpaceStack.pushCurVal();
        if (!stack.empty())
            stack.front().source_parser_unique_id = parser->unique_id;
    }
    return true;
}

bool CParserMgr::PopParser()
{
    if (_parserDeque.size() < 2)
    {
        KRW_FAILED_CHECK("_parserDeque.size() >= 2", "");
        return false;
    }
    if (static_cast<int32_t>(_parserDeque.size()) - 1 == _base_parser_index)
    {
        std::wstring name;
        if (CoreHelper::SysVars_Exists() && !CoreHelper::SysVars().screenSpaceStack.getCurVal().empty())
            name = CoreHelper::SysVars().screenSpaceStack.getCurVal().back().name;
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(
                                L"attempting to pop parser that is the base of the current screenspace: '{}'. likely FATAL ERROR",
                                name)));
        return false;
    }
    const ParserPtr top = _parserDeque.back();
    if (top->source_script_id >= 0)
        ReleaseBranchWaits({{top->source_script_id, top->unique_id}});
    top->stack_index = -1;
    _parserDeque.pop_back();
    return true;
}

bool CParserMgr::pop_all_parsers_above_screenspace(const std::wstring& screenspace_name)
{
    if (screenspace_name.empty())
    {
        KRW_FAILED_CHECK("!screenspace_name.empty()", "");
        return false;
    }
    int32_t floor_parser_unique_id = -1;
    std::list<SysVars::ScreenSpaceInfo>* stack = nullptr;
    if (CoreHelper::SysVars_Exists())
    {
        stack = &CoreHelper::SysVars().screenSpaceStack.pushCurVal();
        // The upper of two entries of the same name.
        for (const SysVars::ScreenSpaceInfo& entry : *stack)
            if (entry.name == screenspace_name)
                floor_parser_unique_id = entry.source_parser_unique_id;
    }
    if (floor_parser_unique_id < 0)
    {
        KRW_FAILED_CHECK("floor_parser_unique_id >= 0", "");
        return false;
    }
    while (stack->size() >= 2 && stack->back().name != screenspace_name)
        stack->pop_back();

    // Ended, not removed: the parsers leave at the start of the next step, which also
    // releases the branch waits of their callers.
    bool found = false;
    for (const ParserPtr& parser : _parserDeque)
    {
        if (found)
            parser->setParserState(ParserState::PARSE_SCRIPT_FIN);
        else if (parser->unique_id == floor_parser_unique_id)
            found = true;
    }
    if (!found)
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"floor_parser_unique_id: {} not found. invalid state.",
                                                          floor_parser_unique_id)));
    RebaseOnScreenspaces();
    return found;
}

void CParserMgr::SetCurParserToTop()
{
    _cur_parser_index = static_cast<int32_t>(_parserDeque.size()) - 1;
    _cur_parsing_parser_index.reset();
    UpdateBaseParserIndex();
}

void CParserMgr::RebaseOnScreenspaces()
{
    if (CoreHelper::SysVars_Exists())
    {
        const std::list<SysVars::ScreenSpaceInfo>& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
        for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry)
        {
            const ParserPtr parser = GetParserByUniqueId(entry->source_parser_unique_id);
            if (parser && parser->getParserState() != ParserState::PARSE_SCRIPT_FIN)
            {
                _base_parser_index = parser->stack_index;
                break;
            }
        }
    }
    // Mode 1 also takes every dropped blocking line out of its parser's wait.
    RemoveTemporaries(1);
    if (CoreMgr::Exists())
        CoreMgr::GetInstance().ClearEventFunctionsExcept({});
}

void CParserMgr::ReleaseBranchWaits(const std::vector<BranchWait>& waits)
{
    for (const auto& [sourceId, uniqueId] : waits)
        if (const ParserPtr caller = GetParserByUniqueId(sourceId))
            caller->waiting_for_branch_script_ids.erase(uniqueId);
}

// ---- Lookups ---------------------------------------------------------------------------

CParserMgr::ParserPtr CParserMgr::MainParser()
{
    if (_parserDeque.empty())
    {
        KRW_FAILED_CHECK("!_parserDeque.empty()", "");
        return nullptr;
    }
    if (!_main_parser)
        KRW_FAILED_CHECK("_main_parser", "");
    return _main_parser;
}

CParserMgr::ParserPtr CParserMgr::CurParser()
{
    if (_parserDeque.empty())
    {
        KRW_FAILED_CHECK("!_parserDeque.empty()", "");
        return nullptr;
    }
    if (_cur_parser_index < 0 || static_cast<size_t>(_cur_parser_index) >= _parserDeque.size())
    {
        KRW_FAILED_CHECK("_parserDeque.size() > _cur_parser_index", "");
        return nullptr;
    }
    return _parserDeque[static_cast<size_t>(_cur_parser_index)];
}

CParserMgr::ParserPtr CParserMgr::CurParser_Parsing_Optional()
{
    if (_parserDeque.empty())
    {
        KRW_FAILED_CHECK("!_parserDeque.empty()", "");
        return nullptr;
    }
    if (!_cur_parsing_parser_index)
        return nullptr;
    if (*_cur_parsing_parser_index < 0 || static_cast<size_t>(*_cur_parsing_parser_index) >= _parserDeque.size())
    {
        KRW_FAILED_CHECK("_parserDeque.size() > _cur_parsing_parser_index", "");
        return nullptr;
    }
    return _parserDeque[static_cast<size_t>(*_cur_parsing_parser_index)];
}

CParserMgr::ParserPtr CParserMgr::CurParser_Parsing()
{
    ParserPtr parser = CurParser_Parsing_Optional();
    if (!parser)
        KRW_FAILED_CHECK("parser", "");
    return parser;
}

CParserMgr::ParserPtr CParserMgr::GetParserAtIndex_Optional(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= _parserDeque.size())
        return nullptr;
    return _parserDeque[static_cast<size_t>(index)];
}

CParserMgr::ParserPtr CParserMgr::GetParserAtIndex(int32_t index) const
{
    ParserPtr parser = GetParserAtIndex_Optional(index);
    if (!parser)
        KRW_FAILED_CHECK("parser", "");
    return parser;
}

CParserMgr::ParserPtr CParserMgr::GetParserByUniqueId(int32_t uniqueId) const
{
    if (uniqueId < 0)
        return nullptr;
    for (const ParserPtr& parser : _parserDeque)
        if (parser->unique_id == uniqueId)
            return parser;
    return nullptr;
}

Parser* CParserMgr::FindParserByUniqueId(int32_t uniqueId) const
{
    if (uniqueId < 0)
        return nullptr;
    for (const ParserPtr& parser : _parserDeque)
        if (parser->unique_id == uniqueId)
            return parser.get();
    return nullptr;
}

CParserMgr::ParserPtr CParserMgr::GetParserByUniqueIdOrBase(int32_t uniqueId)
{
    if (ParserPtr parser = GetParserByUniqueId(uniqueId))
        return parser;
    return BaseParser();
}

CParserMgr::ParserPtr CParserMgr::GetParserByUniqueIdOrCur(int32_t uniqueId)
{
    if (ParserPtr parser = GetParserByUniqueId(uniqueId))
        return parser;
    return CurParser();
}

CParserMgr::ParserPtr CParserMgr::GetParserByCustomId(const std::wstring& customId) const
{
    for (const ParserPtr& parser : _parserDeque)
        if (parser->GetCustomId() == customId)
            return parser;
    return nullptr;
}

CParserMgr::ParserPtr CParserMgr::TopMostParser()
{
    if (_parserDeque.empty())
    {
        KRW_FAILED_CHECK("!_parserDeque.empty()", "");
        return nullptr;
    }
    for (auto iter = _parserDeque.rbegin(); iter != _parserDeque.rend(); ++iter)
        if ((*iter)->script_type == Parser::kScriptTypeOrdinary)
            return *iter;
    KRW_FAILED_CHECK("false", "");
    return _main_parser;
}

CParserMgr::ParserPtr CParserMgr::TopMostParserForRead()
{
    if (_parserDeque.empty())
    {
        KRW_FAILED_CHECK("!_parserDeque.empty()", "");
        return nullptr;
    }
    _cur_parser_index = static_cast<int32_t>(_parserDeque.size()) - 1;
    _cur_parsing_parser_index = _cur_parser_index;
    return CurParser();
}

CParserMgr::ParserPtr CParserMgr::BaseParser()
{
    if (_parserDeque.empty())
    {
        KRW_FAILED_CHECK("!_parserDeque.empty()", "");
        return nullptr;
    }
    if (_base_parser_index < 0 || static_cast<size_t>(_base_parser_index) >= _parserDeque.size())
    {
        ParserPtr parser;
        if (CoreHelper::SysVars_Exists() && !CoreHelper::SysVars().screenSpaceStack.getCurVal().empty())
            parser = GetParserByUniqueId(CoreHelper::SysVars().screenSpaceStack.getCurVal().back().source_parser_unique_id);
        if (!parser)
        {
            KRW_FAILED_CHECK("parser", "");
            return CurParser();
        }
        _base_parser_index = parser->stack_index;
    }
    return _parserDeque[static_cast<size_t>(_base_parser_index)];
}

void CParserMgr::SetCurParserIndex(int32_t index)
{
    // Compared unsigned: a negative index is past the end too.
    if (static_cast<uint32_t>(index) >= _parserDeque.size())
    {
        KRW_FAILED_CHECK("_parserDeque.size() > idx", "");
        return;
    }
    _cur_parser_index = index;
}

void CParserMgr::SetParserIndex(int32_t index)
{
    if (!_cur_parsing_parser_index)
    {
        KRW_FAILED_CHECK("_cur_parsing_parser_index", "");
        return;
    }
    SetCurParserIndex(index);
    _cur_parsing_parser_index = _cur_parser_index;
}

void CParserMgr::UpdateBaseParserIndex()
{
    if (!CoreHelper::SysVars_Exists() || CoreHelper::SysVars().screenSpaceStack.getCurVal().empty())
        return;
    const ParserPtr parser =
        GetParserByUniqueId(CoreHelper::SysVars().screenSpaceStack.getCurVal().back().source_parser_unique_id);
    if (!parser)
    {
        KRW_FAILED_CHECK("parser", "");
        return;
    }
    _base_parser_index = parser->stack_index;
}

std::wstring CParserMgr::GetStackDump() const
{
    std::wstring dump = L"[Stack]\n";
    dump += ParseHandler::GetCurParseDebugText();
    dump += L"\n\n";
    for (auto iter = _parserDeque.rbegin(); iter != _parserDeque.rend(); ++iter)
    {
        const Parser& parser = **iter;
        // Every error box of a line's failing segments holds the dump: the whole line in each
        // would make the boxes of one line grow with its length times its segments (a line of
        // 400 KB and 100,000 failing segments: 40 GB held until the tick's end).
        dump += fmt::format(L"Script {}: {} (id: {}, source id: {}) line: {}\ncmd: {}\nstart: {}\n\n",
                            parser.stack_index, parser.GetFilepath().filepath_from_krw_top(), parser.unique_id,
                            parser.source_script_id, parser.readlineno, NHelper::clipForLog(parser.GetCurrentLineText()),
                            parser.starting_point);
    }
    return dump;
}

// ---- Temporary lines: drop and run -----------------------------------------------------

void CParserMgr::RemoveTemporaries(int mode)
{
    std::deque<TemporaryParseInfo> kept;
    for (TemporaryParseInfo& line : _parse_info_temporaries)
    {
        const ParserPtr source = GetParserByUniqueId(line.source_parser_unique_id);
        // An unfinished line stays while its parser can still run it; one whose parser has
        // left the stack could never finish and would hold a clickable area for ever.
        if (line.continue_parsing_command_index && source && mode != 1)
        {
            kept.push_back(std::move(line));
            continue;
        }
        if (line.suspend_parsers_until_started)
            _suspend_parsers_for_temporaries = 0;
        if (source && line.block_source_parser_until_finished)
            source->waiting_for_temp_parse_ids.erase(line.unique_id);
    }
    _parse_info_temporaries = std::move(kept);
}

void CParserMgr::Continue_temporary()
{
    if (_unique_script_locked || _parse_info_temporaries.empty())
        return;
    // Lines pushed by the running commands collect in the emptied queue meanwhile.
    std::deque<TemporaryParseInfo> parse_info_temporaries_temp;
    parse_info_temporaries_temp.swap(_parse_info_temporaries);
    const size_t n = parse_info_temporaries_temp.size();
    for (TemporaryParseInfo& line : parse_info_temporaries_temp)
    {
        if (_suspend_parsers_for_temporaries != 0 && !line.suspend_parsers_until_started)
            continue;
        if (RunTemporary(line) && _unique_script_locked)
            break;
    }
    if (parse_info_temporaries_temp.size() != n)
    {
        KRW_FAILED_CHECK("parse_info_temporaries_temp.size() == n", "");
        return;
    }
    parse_info_temporaries_temp.insert(parse_info_temporaries_temp.end(),
                                       std::make_move_iterator(_parse_info_temporaries.begin()),
                                       std::make_move_iterator(_parse_info_temporaries.end()));
    _parse_info_temporaries = std::move(parse_info_temporaries_temp);
    if (_unique_script_locked)
        RemoveTemporaries(1);
}

bool CParserMgr::RunTemporary(TemporaryParseInfo& info)
{
    const ParserPtr source = GetParserByUniqueId(info.source_parser_unique_id);
    if (!source)
        return false;
    const int32_t savedIndex = _cur_parser_index;
    _cur_parser_index = source->stack_index;
    ParseHandler::ParseLine_Immediate(info.source_parser_unique_id, info);
    // A command of the line may have changed the stack.
    _cur_parser_index = std::min(savedIndex, static_cast<int32_t>(_parserDeque.size()) - 1);
    return true;
}

bool CParserMgr::HasParseInfoTemporary(int32_t temporaryId) const
{
    return std::any_of(_parse_info_temporaries.begin(), _parse_info_temporaries.end(),
                       [temporaryId](const TemporaryParseInfo& line) { return line.unique_id == temporaryId; });
}

} // namespace krw
