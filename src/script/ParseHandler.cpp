#include "script/ParseHandler.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "commands/Command.h"
#include "commands/CommandHelper.h"
#include "commands/CommandMgr.h"
#include "commands/CommandTable.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "commands/TextShapeCache.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "foundation/LogClock.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace krw::ParseHandler {

namespace {

// Core thread only, like every script line.
std::wstring g_cur_parse_line;
std::wstring g_cur_parse_source;

// What handling one line needs of the managers, looked up once per line: every lookup of a
// manager takes its lock, and a line asks for them many times.
struct LineContext
{
    // The command words; none before the command manager has started.
    const CommandTable* commands = nullptr;
    SysVars* sysvars = nullptr;
    CVarParserMgr* vars = nullptr;
    // The macro tables that apply: null when empty or switched off for the parsing parser.
    const MacroTable* macros = nullptr;
    const MacroTable* commandMacros = nullptr;
};

// The system variables of the current game state; null while there is none.
SysVars* CurrentSysVars()
{
    if (!CoreMgr::Exists())
        return nullptr;
    const auto& states = CoreMgr::GetInstance().GetVNStates();
    return !states.empty() && states.back() ? states.back()->sysvars.get() : nullptr;
}

LineContext MakeContext()
{
    LineContext context;
    if (CCommandMgr::Exists())
    {
        CCommandMgr& commands = CCommandMgr::GetInstance();
        if (commands.IsInitialised())
            context.commands = commands.Commands();
    }
    if (CVarParserMgr::Exists())
        context.vars = &CVarParserMgr::GetInstance();
    context.sysvars = CurrentSysVars();
    if (!context.sysvars)
        return context;
    const MacroTable& macros = context.sysvars->macros.getCurVal();
    const MacroTable& commandMacros = context.sysvars->commandMacros.getCurVal();
    if (macros.empty() && commandMacros.empty())
        return context;
    // The parser being parsed now may have its macros off; outside a turn they apply.
    if (CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() != 0)
        if (const std::shared_ptr<Parser> parsing = CParserMgr::GetInstance().CurParser_Parsing_Optional())
            if (!parsing->using_macros.getCurVal())
                return context;
    context.macros = macros.empty() ? nullptr : &macros;
    context.commandMacros = commandMacros.empty() ? nullptr : &commandMacros;
    return context;
}

bool NameMatches(const std::shared_ptr<NCommand>& command, std::wstring_view word)
{
    return command && command->checkNameMatch(word);
}

// The text begins with the command's current or registered name, or with "~" and one.
bool BeginsWithCommandName(std::wstring_view text, const std::shared_ptr<NCommand>& command, bool allowTilde)
{
    if (!command)
        return false;
    if (allowTilde && !text.empty() && text.front() == L'~' && BeginsWithCommandName(text.substr(1), command, false))
        return true;
    const std::wstring& token = command->GetTokenName();
    const std::wstring& registered = command->GetRegisteredName();
    return (!token.empty() && text.starts_with(token)) || (!registered.empty() && text.starts_with(registered));
}

bool IsMacroDefinition(const LineContext& context, std::wstring_view text, bool allowTilde)
{
    return context.commands && (BeginsWithCommandName(text, context.commands->macro, allowTilde) ||
                                BeginsWithCommandName(text, context.commands->commandMacro, allowTilde));
}

bool IsLuaLineIn(const LineContext& context, std::wstring_view text)
{
    return context.commands && BeginsWithCommandName(text, context.commands->lua, true);
}

// The characters before the first white space.
std::wstring_view FirstWord(std::wstring_view text)
{
    size_t end = 0;
    while (end < text.size() && !NHelper::isTrimmableSpace(text[end]))
        ++end;
    return text.substr(0, end);
}

bool NamesIfOrElseIf(const LineContext& context, std::wstring_view word)
{
    return context.commands &&
           (NameMatches(context.commands->vif, word) || NameMatches(context.commands->velseif, word));
}

// Where a "//" comment begins; npos when the line keeps all of it.
size_t CommentStart(std::wstring_view line)
{
    bool quoted = false;
    for (size_t i = 0; i + 1 < line.size(); ++i)
    {
        const wchar_t c = line[i];
        if (c == L'"')
        {
            quoted = !quoted;
            continue;
        }
        if (quoted || c != L'/' || line[i + 1] != L'/')
            continue;
        // An address ("://") ends the search for comments on this line.
        if (i > 0 && line[i - 1] == L':')
            return std::wstring_view::npos;
        return i;
    }
    return std::wstring_view::npos;
}

std::vector<std::wstring> SplitIn(const LineContext& context, std::wstring_view line)
{
    std::vector<std::wstring> segments;
    // The start trimmed as NHelper::trimStart trims it.
    std::wstring_view text = line;
    if (!text.empty() && text.front() == L'\uFEFF')
        text.remove_prefix(1);
    while (!text.empty() && NHelper::isTrimmableSpace(text.front()))
        text.remove_prefix(1);
    if (text.empty())
        return segments;
    if (text.front() == L'~')
        text.remove_prefix(1);

    const auto finishPiece = [&segments](std::wstring_view piece) {
        if (!piece.empty() && piece.back() == L'|')
        {
            piece.remove_suffix(1);
            if (!piece.empty() && NHelper::isTrimmableSpace(piece.back()))
                piece.remove_suffix(1);
        }
        while (!piece.empty() && NHelper::isTrimmableSpace(piece.front()))
            piece.remove_prefix(1);
        if (!piece.empty() && piece.front() == L'~')
            piece.remove_prefix(1);
        if (!piece.empty())
            segments.emplace_back(piece);
    };

    // Without a bar the line is one segment, whatever its first word.
    if (text.find(L'|') == std::wstring_view::npos)
    {
        finishPiece(text);
        return segments;
    }
    const std::wstring_view word = FirstWord(text);
    if (NamesIfOrElseIf(context, word) || (context.commands && NameMatches(context.commands->velse, word)))
    {
        segments.emplace_back(text);
        return segments;
    }

    bool quoted = false;
    bool parenthesised = false;
    size_t pieceStart = 0;
    for (size_t pos = 0; pos < text.size(); ++pos)
    {
        const wchar_t c = text[pos];
        if (c == L'"')
            quoted = !quoted;
        else if (!quoted && c == L'(')
            parenthesised = true;
        else if (!quoted && c == L')')
            parenthesised = false;
        else if (c == L'|' && pos != 0 && !quoted && !parenthesised && NHelper::isTrimmableSpace(text[pos - 1]) &&
                 (pos + 1 == text.size() || NHelper::isTrimmableSpace(text[pos + 1])))
        {
            finishPiece(text.substr(pieceStart, pos + 1 - pieceStart));
            pieceStart = pos + 1;
        }
    }
    if (pieceStart < text.size())
        finishPiece(text.substr(pieceStart));
    return segments;
}

std::wstring ApplyMacrosIn(const LineContext& context, const std::wstring& line)
{
    // Macro definitions are stored as written, never expanded by the macros they define.
    if (!context.macros || IsMacroDefinition(context, line, true))
        return line;
    return context.macros->ApplyAsPatterns(line);
}

std::vector<std::wstring> ApplyCommandMacrosIn(const LineContext& context, std::vector<std::wstring> tokens)
{
    if (!context.commandMacros || tokens.empty() || IsMacroDefinition(context, tokens.front(), false))
        return tokens;
    const MacroRes* macro = context.commandMacros->Find(tokens.front());
    if (!macro)
        return tokens;
    std::vector<std::wstring> expanded = Tokenize(macro->result, false, false);
    expanded.insert(expanded.end(), std::make_move_iterator(tokens.begin() + 1), std::make_move_iterator(tokens.end()));
    return expanded;
}

std::shared_ptr<Parser> FindSourceParser(int32_t sourceParserUniqueId)
{
    if (!CParserMgr::Exists())
        return nullptr;
    CParserMgr& parsers = CParserMgr::GetInstance();
    if (parsers.GetParserCount() == 0)
        return nullptr;
    return parsers.GetParserByUniqueIdOrCur(sourceParserUniqueId);
}

void ClearContinueIndex(ParseInfo& info, Parser* parser)
{
    if (info.parse_type == 0)
    {
        if (parser)
            parser->continue_parsing_command_index.reset();
    }
    else
        info.continue_parsing_command_index.reset();
}

// Scenario continuation: the line is more text for the text commands, whatever it holds.
CommandResult HandleScenarioContinuation(const LineContext& context, ParseInfo& info, Parser& parser, std::wstring line)
{
    if (context.vars && line.find(L"{{") != std::wstring::npos)
        line = context.vars->ReplaceBraceExpressions(line, true);
    ScenarioRoute route = RouteScenarioText(NHelper::trimStart(line));

    krw::ParseInfo record;
    record.line = std::move(route.text);
    record.parse_type = 0;
    record.source_parser_unique_id = -1;
    record.is_skippable_line = info.is_skippable_line;
    record.previous_command_result = CMD_OK;
    parser.continue_parsing_command_index.reset();

    SetCurParseLine(record.line, info.source);
    const CommandResult result = route.handler == ScenarioRoute::Handler::line ? NCommands::Execute_line(record)
                                                                                : NCommands::Execute_lineCont(record);
    UpdateContinueIndex(info, &parser, 0, 1, result);
    return result;
}

// The scope timer's label, made only for a line that took long enough to be reported.
std::wstring TimerLabel(const void* context)
{
    const ParseInfo& info = *static_cast<const ParseInfo*>(context);
    // Digits by hand: the standard conversion goes through the C library's wide printf.
    std::wstring type;
    uint32_t value = info.parse_type < 0 ? 0u - static_cast<uint32_t>(info.parse_type)
                                         : static_cast<uint32_t>(info.parse_type);
    do
    {
        type.insert(type.begin(), static_cast<wchar_t>(L'0' + value % 10));
        value /= 10;
    } while (value != 0);
    if (info.parse_type < 0)
        type.insert(type.begin(), L'-');
    const std::wstring& line = info.line;
    std::wstring label;
    label.reserve(18 + line.size() + 14 + type.size() + 1);
    label.append(L"ParseLine_Actual: ").append(line).append(L" (parse_type: ").append(type).append(L")");
    return label;
}

// The scope timer's label of a record, as TimerLabel makes it for a line.
std::wstring InlineRecordTimerLabel(const void* context)
{
    const krw::ParseInfo& record = *static_cast<const krw::ParseInfo*>(context);
    ParseInfo line(record.line, record.parse_type);
    return TimerLabel(&line);
}

// A token the line handler would pass through unchanged: nothing in it is cut as a comment,
// split as a segment, substituted as an expression or unquoted, and it holds no white space.
bool IsPlainInlineToken(std::wstring_view token)
{
    if (token.empty())
        return false;
    for (size_t i = 0; i < token.size(); ++i)
    {
        const wchar_t c = token[i];
        if (c == L'"' || c == L'(' || c == L')' || c == L'{' || c == L'}' || c == L'|' || c == L'\r' ||
            c == L'\uFEFF' || NHelper::isTrimmableSpace(c))
            return false;
        if (c == L'/' && i + 1 < token.size() && token[i + 1] == L'/')
            return false;
    }
    return true;
}

// What the line handler reads from a line's text alone, before any value is looked at: the
// segments left once the comment is cut and, per segment, its tokens as written and where
// expressions are. Which segments split off and which are tokenised as written also depend
// on the names of if, elseif, else and lua, so a kept shape is valid for one state of the
// command names. Expressions are substituted on every run, never kept.
struct SegmentShape
{
    // The segment without its sync mark.
    std::wstring text;
    bool sync = false;
    // A lua, if or elseif segment: tokenised as written, its expressions left to the command.
    bool raw = false;
    bool hasBraces = false;
    // The next two hold for the text as written, which is what the parenthesis pass reads
    // when no brace pass changed it.
    bool hasParenthesis = false;
    bool wrappedInParentheses = false;
    // A segment that is one parenthesised expression, run for its effect alone.
    bool expressionOnly = false;
    std::vector<std::wstring> tokens;
    // The tokens joined with single blanks.
    std::wstring joined;
    // The command record of the segment as written (its tokens, and its joined text as the
    // line and the unparsed line), lent to a run whose record would be just that; the run
    // fills in where the line comes from. A run of the same text nested in it while it is
    // lent builds its own record.
    mutable krw::ParseInfo record;
    mutable bool recordLent = false;
    // The command the first token names, for a run of the record.
    NamedCommand named;
    // The record of a run whose expressions changed the segment, refilled on each such run so
    // that its texts keep their storage; lent like the record above.
    mutable krw::ParseInfo substitutedRecord;
    mutable bool substitutedLent = false;
};

// Marks a kept record as lent for one command call; nothing when no record is lent.
class LentRecord
{
public:
    explicit LentRecord(bool* lentFlag) : _lentFlag(lentFlag)
    {
        if (_lentFlag)
            *_lentFlag = true;
    }
    ~LentRecord()
    {
        if (_lentFlag)
            *_lentFlag = false;
    }
    LentRecord(const LentRecord&) = delete;
    LentRecord& operator=(const LentRecord&) = delete;

private:
    bool* _lentFlag;
};

// The record of a command as written: its tokens, and their joined text as the line and the
// unparsed line.
void FillRecordAsWritten(krw::ParseInfo& record, const std::vector<std::wstring>& tokens)
{
    record.tokens = tokens;
    record.line = NHelper::joinWithSpaces(record.tokens);
    record.line_non_parsed = record.line;
}

struct LineShape
{
    // Nothing left once the comment is cut and white space trimmed.
    bool empty = false;
    std::vector<SegmentShape> segments;
};

std::shared_ptr<const LineShape> BuildLineShape(const LineContext& context, std::wstring_view line)
{
    auto shape = std::make_shared<LineShape>();
    if (NHelper::trimView(line).empty())
    {
        shape->empty = true;
        return shape;
    }
    std::vector<std::wstring> segments = SplitIn(context, line);
    shape->segments.reserve(segments.size());
    for (std::wstring& piece : segments)
    {
        SegmentShape& segment = shape->segments.emplace_back();
        segment.sync = piece.front() == L'.';
        segment.text = segment.sync ? piece.substr(1) : std::move(piece);
        const std::wstring& text = segment.text;
        segment.raw = IsLuaLineIn(context, text) || NamesIfOrElseIf(context, FirstWord(text));
        segment.hasBraces = text.find(L"{{") != std::wstring::npos;
        segment.hasParenthesis = text.find(L'(') != std::wstring::npos;
        segment.wrappedInParentheses = text.size() >= 3 && text.front() == L'(' && text.back() == L')';
        const std::wstring_view trimmed = NHelper::trimView(text);
        segment.expressionOnly = trimmed.starts_with(L'(') && trimmed.ends_with(L')');
        segment.tokens = Tokenize(text, false, false);
        segment.joined = NHelper::joinWithSpaces(segment.tokens);
        FillRecordAsWritten(segment.record, segment.tokens);
        if (!segment.tokens.empty())
            segment.named = FindNamedCommand(segment.tokens.front());
    }
    return shape;
}

std::wstring_view WithoutByteOrderMark(std::wstring_view text)
{
    if (!text.empty() && text.front() == L'\uFEFF')
        text.remove_prefix(1);
    return text;
}

// The line as the handler splits it: without a leading byte-order mark, its comment cut
// (outside scenario text) and one final carriage return.
std::wstring CutLine(std::wstring_view text, bool cutComment)
{
    text = WithoutByteOrderMark(text);
    if (cutComment)
        text = text.substr(0, CommentStart(text));
    if (!text.empty() && text.back() == L'\r')
        text.remove_suffix(1);
    return std::wstring(text);
}

// The shape of a line no macro changes, kept for the next run of the same text.
std::shared_ptr<const LineShape> KeptLineShape(const LineContext& context, const std::wstring& lineText)
{
    // The lines handled lately; longer lines are read afresh each time.
    thread_local TextShapeCache<LineShape> cache(4096, 1024);
    return cache.Get(context.commands, lineText,
                     [&] { return BuildLineShape(context, CutLine(lineText, true)); });
}

} // namespace

// ---- Records -------------------------------------------------------------------------------

ParseInfo::ParseInfo(std::wstring lineText, int32_t parseType) : line(std::move(lineText)), parse_type(parseType) {}

ParseInfo::ParseInfo(std::wstring_view objName, std::wstring lineText)
    : source(fmt::format(L"obj: '{}'", objName)), line(std::move(lineText)), parse_type(1)
{
}

// ---- Handling a line -----------------------------------------------------------------------

CommandResult ParseLine(int32_t sourceParserUniqueId, ParseInfo& info, int32_t previousResult)
{
    return ParseLine_Actual(info, sourceParserUniqueId, false, previousResult);
}

CommandResult ParseLine_Immediate(int32_t sourceParserUniqueId, ParseInfo& info)
{
    return ParseLine_Actual(info, sourceParserUniqueId, true, CMD_OK);
}

InlineCommand::InlineCommand(std::vector<std::wstring> commandTokens) : tokens(std::move(commandTokens))
{
    plain = !tokens.empty() && tokens.front().front() != L'.' && tokens.front().front() != L'~' &&
            std::all_of(tokens.begin(), tokens.end(), [](const std::wstring& token) { return IsPlainInlineToken(token); });
    if (!plain)
        return;
    // The record ParseLine_Actual builds for the one segment of the joined text.
    FillRecordAsWritten(record, tokens);
    named = FindNamedCommand(tokens.front());
}

std::optional<CommandResult> RunPlainTokens_Immediate(int32_t sourceParserUniqueId, InlineCommand& command,
                                                      bool noSourceParser)
{
    if (!command.plain)
        return std::nullopt;
    const LineContext context = MakeContext();
    if (context.macros || context.commandMacros)
        return std::nullopt;

    const bool lend = !command.recordLent;
    krw::ParseInfo built;
    krw::ParseInfo& record = lend ? command.record : built;
    if (!lend)
        FillRecordAsWritten(record, command.tokens);
    record.parse_type = 1;
    record.source_parser_unique_id = sourceParserUniqueId;
    record.no_source_parser = noSourceParser;
    record.is_skippable_line = false;
    record.previous_command_result = CMD_OK;

    LogClock clock(&InlineRecordTimerLabel, &record, 0.5f);
    SetCurParseLine(record.line, {});
    const std::shared_ptr<Parser> parserPtr = FindSourceParser(sourceParserUniqueId);
    CommandResult result = CMD_OK;
    {
        const LentRecord lent(lend ? &command.recordLent : nullptr);
        result = ExecuteLine(record, command.named);
    }
    if (parserPtr && parserPtr->getParserState() == ParserState::TRY_WAIT_CMDFIN)
        parserPtr->setParserState(ParserState::PARSE_CONT);
    return result;
}

namespace {

// How long a line may take before its run is reported, in milliseconds.
constexpr float kParseLineSlowMs = 0.5f;

// The line's scope timer. A caller that reads the clock at the edges of its lines gives its
// reading: the line started then, and the reading that ends the line is handed back.
class ParseLineScopeTimer
{
public:
    ParseLineScopeTimer(const ParseInfo& info, int64_t* callerClockNs)
        : _info(info), _callerClockNs(callerClockNs), _startNs(callerClockNs ? *callerClockNs : LogClock::NowNs())
    {
    }
    ~ParseLineScopeTimer()
    {
        const int64_t endNs = LogClock::NowNs();
        if (_callerClockNs)
            *_callerClockNs = endNs;
        LogClock::ReportIfSlow(&TimerLabel, &_info, kParseLineSlowMs, _startNs, endNs);
    }
    ParseLineScopeTimer(const ParseLineScopeTimer&) = delete;
    ParseLineScopeTimer& operator=(const ParseLineScopeTimer&) = delete;

private:
    const ParseInfo& _info;
    int64_t* _callerClockNs;
    int64_t _startNs;
};

// The line handler, timed by its own readings of the clock or by the caller's.
CommandResult ParseLine_Actual(ParseInfo& info, int32_t sourceParserUniqueId, bool forced, int32_t previousResult,
                               int64_t* callerClockNs)
{
    const ParseLineScopeTimer timer(info, callerClockNs);
    SetCurParseLine(info.line, info.source);

    if (previousResult == CMD_IN_BLOCK_COMMENT)
    {
        const std::wstring_view trimmed = NHelper::trimView(WithoutByteOrderMark(info.line));
        return trimmed.size() >= 2 && trimmed.ends_with(L"*/") ? CMD_OK : CMD_IN_BLOCK_COMMENT;
    }

    const std::shared_ptr<Parser> parserPtr = FindSourceParser(sourceParserUniqueId);
    Parser* const parser = parserPtr.get();
    const LineContext context = MakeContext();

    bool scenario = false;
    if (info.parse_type == 0 && parser)
    {
        const std::wstring_view line = WithoutByteOrderMark(info.line);
        if (!line.empty() && NHelper::firstNonSpaceChar(line) == L'~')
            parser->parsing_scenario.setCurVal(false);
        scenario = !forced && !parser->parsing_scenario.History().empty() && parser->parsing_scenario.getCurVal();
    }
    if (scenario)
        return HandleScenarioContinuation(context, info, *parser, CutLine(info.line, false));

    std::shared_ptr<const LineShape> shape;
    if (context.macros)
    {
        std::wstring line = CutLine(info.line, true);
        const std::wstring trimmed(NHelper::trimView(line));
        if (!IsLuaLineIn(context, trimmed))
        {
            std::wstring expanded = ApplyMacrosIn(context, trimmed);
            if (expanded != trimmed)
            {
                line = std::move(expanded);
                SetCurParseLine(line, info.source);
            }
        }
        shape = BuildLineShape(context, line);
    }
    else
        shape = KeptLineShape(context, info.line);
    if (shape->empty)
    {
        ClearContinueIndex(info, parser);
        return CMD_EMPTY_LINE;
    }

    const auto count = static_cast<int32_t>(shape->segments.size());
    const std::optional<int32_t> continueIndex =
        info.parse_type == 0 ? (parser ? parser->continue_parsing_command_index : std::nullopt)
                             : info.continue_parsing_command_index;
    const int32_t start = continueIndex.value_or(0);
    if (start < 0)
    {
        KRW_FAILED_CHECK("start_parsing_command_index >= 0", "");
        return CMD_BROKEN_CONTINUE_INDEX;
    }

    CommandResult lastResult = CMD_OK;
    int32_t previousForRecord = previousResult;
    bool stopped = false;
    for (int32_t i = start; i < count && !stopped; ++i)
    {
        const SegmentShape& segment = shape->segments[static_cast<size_t>(i)];

        // The sync prefix: the script waits for this command.
        if (segment.sync)
        {
            if (info.parse_type != 0)
            {
                Log(LogType::Error, L"sync command cannot be from non-script source");
                ClearContinueIndex(info, parser);
                return CMD_ERROR;
            }
            if (parser)
                parser->setParserState(ParserState::TRY_WAIT_CMDFIN);
        }

        // W: the segment with its expressions substituted (braces, then parentheses);
        // tokens0: its tokens before the parenthesis pass, the kept ones unless a brace pass
        // changed the text.
        std::wstring substituted;
        const std::wstring* w = &segment.text;
        bool parenthesesReplaced = false;
        const std::vector<std::wstring>* tokens0 = &segment.tokens;
        std::vector<std::wstring> substitutedTokens0;
        if (!segment.raw)
        {
            const bool braces = context.vars && segment.hasBraces;
            if (braces)
            {
                substituted = context.vars->ReplaceBraceExpressions(segment.text, true);
                w = &substituted;
                substitutedTokens0 = Tokenize(*w, false, false);
                tokens0 = &substitutedTokens0;
            }
            const bool wrapped =
                braces ? w->size() >= 3 && w->front() == L'(' && w->back() == L')' : segment.wrappedInParentheses;
            if (wrapped)
            {
                // The expression may write variables: their tables get a writable entry at
                // this line first.
                if (info.parse_type == 0 && parser)
                    parser->variables.pushCurVal();
                if (context.sysvars)
                    context.sysvars->variables.pushCurVal();
            }
            const bool parenthesis = braces ? w->find(L'(') != std::wstring::npos : segment.hasParenthesis;
            if (context.vars && parenthesis)
            {
                substituted = context.vars->ReplaceParenthesisExpressions(*w, true);
                w = &substituted;
                parenthesesReplaced = true;
            }
        }

        if (tokens0->empty() && parser && parser->getParserState() == ParserState::TRY_WAIT_CMDFIN)
        {
            Log(LogType::Error, L"command line starts with sync identifier '.' but no command given");
            continue;
        }

        // A segment that is one parenthesised expression was evaluated for its effect.
        if (segment.expressionOnly)
            continue;

        // The kept tokens joined are the kept text, unless a command macro changes them.
        const bool keptTokens = tokens0 == &segment.tokens && !context.commandMacros;
        // A segment run as written takes the kept record, unless a run of it is under way.
        const bool lend = keptTokens && !parenthesesReplaced && !segment.recordLent;
        // Without command macros the tokens go into the record as they are: the segment's
        // record for substituted runs takes them, unless a run of it is under way.
        const bool refill = !lend && !context.commandMacros && !segment.substitutedLent;
        krw::ParseInfo built;
        krw::ParseInfo& record = lend ? segment.record : refill ? segment.substitutedRecord : built;
        // A lent record already holds the tokens as written and their joined text.
        if (refill && parenthesesReplaced)
        {
            TokenizeInto(*w, record.tokens);
            NHelper::joinWithSpacesInto(record.tokens, record.line);
            if (keptTokens)
                record.line_non_parsed.assign(segment.joined);
            else
                NHelper::joinWithSpacesInto(*tokens0, record.line_non_parsed);
        }
        else if (refill)
        {
            record.tokens = *tokens0;
            if (keptTokens)
                record.line.assign(segment.joined);
            else
                NHelper::joinWithSpacesInto(record.tokens, record.line);
            record.line_non_parsed.assign(record.line);
        }
        else if (!lend && parenthesesReplaced)
        {
            record.tokens = ApplyCommandMacrosIn(context, Tokenize(*w, false, false));
            record.line = NHelper::joinWithSpaces(record.tokens);
            record.line_non_parsed = keptTokens ? segment.joined
                                                : NHelper::joinWithSpaces(ApplyCommandMacrosIn(context, *tokens0));
        }
        else if (!lend)
        {
            // Nothing changed after the brace pass: both token lists are the same.
            record.tokens = ApplyCommandMacrosIn(context, *tokens0);
            record.line = keptTokens ? segment.joined : NHelper::joinWithSpaces(record.tokens);
            record.line_non_parsed = record.line;
        }
        record.parse_type = info.parse_type;
        record.source_parser_unique_id = sourceParserUniqueId;
        record.no_source_parser = info.no_source_parser;
        record.is_skippable_line = info.is_skippable_line;
        record.previous_command_result = previousForRecord;

        SetCurParseLine(record.line, info.source);
        {
            const LentRecord lent(lend ? &segment.recordLent : refill ? &segment.substitutedLent : nullptr);
            lastResult = lend ? ExecuteLine(record, segment.named) : ExecuteLine(record);
        }
        previousForRecord = lastResult;
        stopped = UpdateContinueIndex(info, parser, i, count, lastResult);
    }

    // Segments that ran out (or none left to run) leave no index from an earlier run.
    if (!stopped)
        ClearContinueIndex(info, parser);
    if (parser && parser->getParserState() == ParserState::TRY_WAIT_CMDFIN)
        parser->setParserState(ParserState::PARSE_CONT);
    return lastResult;
}

} // namespace

CommandResult ParseLine_Actual(ParseInfo& info, int32_t sourceParserUniqueId, bool forced, int32_t previousResult)
{
    return ParseLine_Actual(info, sourceParserUniqueId, forced, previousResult, nullptr);
}

CommandResult ParseLine_ClockedByCaller(int32_t sourceParserUniqueId, ParseInfo& info, int32_t previousResult,
                                        int64_t& clockNs)
{
    return ParseLine_Actual(info, sourceParserUniqueId, false, previousResult, &clockNs);
}

// ---- The pieces of line handling -----------------------------------------------------------

std::wstring StripLineComment(std::wstring_view line)
{
    return std::wstring(line.substr(0, CommentStart(line)));
}

std::vector<std::wstring> SplitCommandSegments(std::wstring_view line) { return SplitIn(MakeContext(), line); }

bool IsLuaLine(std::wstring_view text) { return IsLuaLineIn(MakeContext(), text); }

bool NamesCommand(std::wstring_view word, std::wstring_view registeredName)
{
    if (!CCommandMgr::Exists() || !CCommandMgr::GetInstance().IsInitialised())
        return word == registeredName;
    const CCommandMgr::Data& data = CCommandMgr::GetInstance().GetData();
    const auto named = data.cmdNameMap.find(std::wstring(word));
    const auto registered = data.cmdMap.find(std::wstring(registeredName));
    return named != data.cmdNameMap.end() && registered != data.cmdMap.end() && named->second == registered->second;
}

std::wstring ApplyMacros(const std::wstring& line) { return ApplyMacrosIn(MakeContext(), line); }

std::vector<std::wstring> ApplyCommandMacros(std::vector<std::wstring> tokens)
{
    return ApplyCommandMacrosIn(MakeContext(), std::move(tokens));
}

bool UpdateContinueIndex(ParseInfo& info, Parser* parser, int32_t index, int32_t count, int32_t result)
{
    if (result == CMD_RETRY || result == CMD_WAIT_FETCH)
    {
        if (info.parse_type == 0)
        {
            if (parser)
                parser->continue_parsing_command_index = index;
        }
        else
            info.continue_parsing_command_index = index;
        return true;
    }
    if (info.parse_type == 0 && parser && index < count - 1 && parser->IsWaiting())
    {
        parser->continue_parsing_command_index = index + 1;
        return true;
    }
    ClearContinueIndex(info, parser);
    return false;
}

std::wstring JoinTokens(const std::vector<std::wstring>& tokens, size_t first)
{
    std::wstring joined;
    for (size_t i = first; i < tokens.size(); ++i)
    {
        if (i != first)
            joined += L' ';
        joined += tokens[i];
    }
    return joined;
}

ScenarioRoute RouteScenarioText(std::wstring_view trimmedStart)
{
    if (trimmedStart.starts_with(L'"'))
        return {ScenarioRoute::Handler::line, std::wstring(trimmedStart)};
    if (trimmedStart.starts_with(L"-\""))
        return {ScenarioRoute::Handler::lineCont, std::wstring(trimmedStart)};
    return {ScenarioRoute::Handler::lineCont, L"-\"" + std::wstring(trimmedStart)};
}

// ---- Module state --------------------------------------------------------------------------

void SetCurParseLine(std::wstring_view line, std::wstring_view source)
{
    g_cur_parse_line.assign(line);
    g_cur_parse_source.assign(source);
}

const std::wstring& GetCurParseLine() { return g_cur_parse_line; }

const std::wstring& GetCurParseSource() { return g_cur_parse_source; }

std::wstring GetCurParseLineInfo()
{
    // Appended, not formatted: every assignment outside a script's turn records it.
    const std::wstring& line = g_cur_parse_line;
    std::wstring info;
    info.reserve(6 + line.size() + (g_cur_parse_source.empty() ? 0 : 10 + g_cur_parse_source.size()));
    info.append(L"line: ").append(line);
    if (!g_cur_parse_source.empty())
        info.append(L", source: ").append(g_cur_parse_source);
    return info;
}

std::wstring GetCurParseDebugText()
{
    int32_t index = -1;
    if (CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() != 0)
        if (const std::shared_ptr<Parser> parser = CParserMgr::GetInstance().CurParser())
            index = parser->stack_index;
    std::wstring text =
        fmt::format(L"cur parse line: {}\nscript index: {}", g_cur_parse_line, index);
    if (!g_cur_parse_source.empty())
        text += fmt::format(L"\nsource: {}", g_cur_parse_source);
    return text;
}

} // namespace krw::ParseHandler
