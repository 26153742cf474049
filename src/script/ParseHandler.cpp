#include "script/ParseHandler.h"

#include "app/CoreHelper.h"
#include "commands/CommandHelper.h"
#include "commands/CommandMgr.h"
#include "commands/CommandTable.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "foundation/LogClock.h"
#include "gamestate/SysVars.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw::ParseHandler {

namespace {

// Core thread only, like every script line.
std::wstring g_cur_parse_line;
std::wstring g_cur_parse_source;

// The command words come from the table; before the command manager has started there
// are none.
CommandTable* Commands()
{
    if (!CCommandMgr::Exists() || !CCommandMgr::GetInstance().IsInitialised())
        return nullptr;
    return CCommandMgr::GetInstance().Commands();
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
    if (allowTilde && !text.empty() && text.front() == L'~')
    {
        if (BeginsWithCommandName(text.substr(1), command, false))
            return true;
    }
    const std::wstring& token = command->GetTokenName();
    const std::wstring& registered = command->GetRegisteredName();
    return (!token.empty() && text.starts_with(token)) || (!registered.empty() && text.starts_with(registered));
}

// The characters before the first white space.
std::wstring_view FirstWord(std::wstring_view text)
{
    size_t end = 0;
    while (end < text.size() && !NHelper::isTrimmableSpace(text[end]))
        ++end;
    return text.substr(0, end);
}

bool IsIfOrElseIfWord(std::wstring_view word)
{
    CommandTable* commands = Commands();
    return commands && (NameMatches(commands->vif, word) || NameMatches(commands->velseif, word));
}

// The parser being parsed now has its macros off; no parser manager or no turn running
// leaves them on.
bool MacrosSwitchedOff()
{
    if (!CParserMgr::Exists())
        return false;
    CParserMgr& parsers = CParserMgr::GetInstance();
    if (parsers.GetParserCount() == 0)
        return false;
    const std::shared_ptr<Parser> parsing = parsers.CurParser_Parsing_Optional();
    return parsing && !parsing->using_macros.getCurVal();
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

std::wstring ReplaceBraces(const std::wstring& text)
{
    if (!CVarParserMgr::Exists() || text.find(L"{{") == std::wstring::npos)
        return text;
    return CVarParserMgr::GetInstance().ReplaceBraceExpressions(text, true);
}

// Scenario continuation: the line is more text for the text commands, whatever it holds.
CommandResult HandleScenarioContinuation(ParseInfo& info, Parser& parser, std::wstring line)
{
    line = ReplaceBraces(line);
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

CommandResult ParseLine_Actual(ParseInfo& info, int32_t sourceParserUniqueId, bool forced, int32_t previousResult)
{
    LogClock clock(fmt::format(L"ParseLine_Actual: {} (parse_type: {})", info.line, info.parse_type), 0.5f);
    SetCurParseLine(info.line, info.source);

    std::wstring line = info.line;
    if (!line.empty() && line.front() == L'\uFEFF')
        line.erase(0, 1);

    if (previousResult == CMD_IN_BLOCK_COMMENT)
    {
        const std::wstring trimmed = NHelper::trim(line);
        return trimmed.size() >= 2 && trimmed.ends_with(L"*/") ? CMD_OK : CMD_IN_BLOCK_COMMENT;
    }

    const std::shared_ptr<Parser> parserPtr = FindSourceParser(sourceParserUniqueId);
    Parser* const parser = parserPtr.get();

    bool scenario = false;
    if (info.parse_type == 0 && parser)
    {
        if (!line.empty() && NHelper::firstNonSpaceChar(line) == L'~')
            parser->parsing_scenario.setCurVal(false);
        scenario = !forced && !parser->parsing_scenario.History().empty() && parser->parsing_scenario.getCurVal();
    }
    if (!scenario)
        line = StripLineComment(line);
    if (!line.empty() && line.back() == L'\r')
        line.pop_back();
    if (scenario)
        return HandleScenarioContinuation(info, *parser, std::move(line));

    {
        const std::wstring trimmed = NHelper::trim(line);
        if (!IsLuaLine(trimmed))
        {
            std::wstring expanded = ApplyMacros(trimmed);
            if (expanded != trimmed)
            {
                line = std::move(expanded);
                SetCurParseLine(line, info.source);
            }
        }
        if (NHelper::trim(line).empty())
        {
            ClearContinueIndex(info, parser);
            return CMD_EMPTY_LINE;
        }
    }

    const std::vector<std::wstring> segments = SplitCommandSegments(line);
    const auto count = static_cast<int32_t>(segments.size());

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
        std::wstring segment = segments[static_cast<size_t>(i)];

        // The sync prefix: the script waits for this command.
        if (segment.front() == L'.')
        {
            if (info.parse_type != 0)
            {
                Log(LogType::Error, KRW_WITH_LOCATION(std::wstring(L"sync command cannot be from non-script source")));
                ClearContinueIndex(info, parser);
                return CMD_ERROR;
            }
            segment.erase(0, 1);
            if (parser)
                parser->setParserState(ParserState::TRY_WAIT_CMDFIN);
        }

        std::wstring substituted = segment;
        std::vector<std::wstring> tokens0;
        bool expressionOnly = false;
        if (IsLuaLine(substituted) || IsIfOrElseIfWord(FirstWord(segment)))
            tokens0 = Tokenize(segment, false, false);
        else
        {
            substituted = ReplaceBraces(substituted);
            tokens0 = Tokenize(substituted, false, false);
            if (substituted.size() >= 3 && substituted.front() == L'(' && substituted.back() == L')')
            {
                // The expression may write variables: their tables get a writable entry at
                // this line first.
                if (info.parse_type == 0 && parser)
                    parser->variables.pushCurVal();
                if (CoreHelper::SysVars_Exists())
                    CoreHelper::SysVars().variables.pushCurVal();
            }
            if (CVarParserMgr::Exists() && substituted.find(L'(') != std::wstring::npos)
                substituted = CVarParserMgr::GetInstance().ReplaceParenthesisExpressions(substituted, true);
        }

        if (tokens0.empty() && parser && parser->getParserState() == ParserState::TRY_WAIT_CMDFIN)
        {
            Log(LogType::Error,
                KRW_WITH_LOCATION(std::wstring(L"command line starts with sync identifier '.' but no command given")));
            continue;
        }

        {
            const std::wstring trimmedSegment = NHelper::trim(segment);
            expressionOnly = trimmedSegment.starts_with(L'(') && trimmedSegment.ends_with(L')');
        }
        // A segment that is one parenthesised expression was evaluated for its effect.
        if (expressionOnly)
            continue;

        krw::ParseInfo record;
        record.tokens = ApplyCommandMacros(Tokenize(substituted, false, false));
        record.line = NHelper::joinWithSpaces(record.tokens);
        record.line_non_parsed = NHelper::joinWithSpaces(ApplyCommandMacros(std::move(tokens0)));
        record.parse_type = info.parse_type;
        record.source_parser_unique_id = sourceParserUniqueId;
        record.is_skippable_line = info.is_skippable_line;
        record.previous_command_result = previousForRecord;

        SetCurParseLine(record.line, info.source);
        lastResult = ExecuteLine(record);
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

// ---- The pieces of line handling -----------------------------------------------------------

std::wstring StripLineComment(std::wstring_view line)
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
        if (i == 0)
            return {};
        if (line[i - 1] == L':')
            return std::wstring(line);
        return std::wstring(line.substr(0, i));
    }
    return std::wstring(line);
}

std::vector<std::wstring> SplitCommandSegments(std::wstring_view line)
{
    std::vector<std::wstring> segments;
    std::wstring text = NHelper::trimStart(line);
    if (text.empty())
        return segments;
    if (text.front() == L'~')
        text.erase(0, 1);

    if (CommandTable* commands = Commands())
    {
        const std::wstring_view word = FirstWord(text);
        if (NameMatches(commands->vif, word) || NameMatches(commands->velseif, word) ||
            NameMatches(commands->velse, word))
        {
            if (!text.empty())
                segments.push_back(std::move(text));
            return segments;
        }
    }

    const auto finishPiece = [&segments](std::wstring piece) {
        if (!piece.empty() && piece.back() == L'|')
        {
            piece.pop_back();
            if (!piece.empty() && NHelper::isTrimmableSpace(piece.back()))
                piece.pop_back();
        }
        size_t first = 0;
        while (first < piece.size() && NHelper::isTrimmableSpace(piece[first]))
            ++first;
        if (first < piece.size() && piece[first] == L'~')
            ++first;
        if (first < piece.size())
            segments.push_back(first == 0 ? std::move(piece) : piece.substr(first));
    };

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

bool IsLuaLine(std::wstring_view text)
{
    CommandTable* commands = Commands();
    return commands && BeginsWithCommandName(text, commands->lua, true);
}

std::wstring ApplyMacros(const std::wstring& line)
{
    if (!CoreHelper::SysVars_Exists())
        return line;
    const MacroTable& macros = CoreHelper::SysVars().Macros.getCurVal();
    if (macros.empty() || MacrosSwitchedOff())
        return line;
    if (CommandTable* commands = Commands())
    {
        // Macro definitions are stored as written, never expanded by the macros they define.
        if (BeginsWithCommandName(line, commands->macro, true) ||
            BeginsWithCommandName(line, commands->commandMacro, true))
            return line;
    }
    return macros.ApplyAsPatterns(line);
}

std::vector<std::wstring> ApplyCommandMacros(std::vector<std::wstring> tokens)
{
    if (tokens.empty() || !CoreHelper::SysVars_Exists())
        return tokens;
    const MacroTable& commandMacros = CoreHelper::SysVars().CommandMacros.getCurVal();
    if (commandMacros.empty() || MacrosSwitchedOff())
        return tokens;
    if (CommandTable* commands = Commands())
    {
        if (BeginsWithCommandName(tokens.front(), commands->macro, false) ||
            BeginsWithCommandName(tokens.front(), commands->commandMacro, false))
            return tokens;
    }
    const MacroRes* macro = commandMacros.Find(tokens.front());
    if (!macro)
        return tokens;
    std::vector<std::wstring> expanded = Tokenize(macro->result, false, false);
    expanded.insert(expanded.end(), std::make_move_iterator(tokens.begin() + 1), std::make_move_iterator(tokens.end()));
    return expanded;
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
    std::wstring info = fmt::format(L"line: {}", g_cur_parse_line);
    if (!g_cur_parse_source.empty())
        info += fmt::format(L", source: {}", g_cur_parse_source);
    return info;
}

std::wstring GetCurParseDebugText()
{
    int32_t index = -1;
    if (CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() != 0)
        if (const std::shared_ptr<Parser> parser = CParserMgr::GetInstance().CurParser())
            index = parser->stack_index;
    std::wstring text = fmt::format(L"cur parse line: {}\nscript index: {}", g_cur_parse_line, index);
    if (!g_cur_parse_source.empty())
        text += fmt::format(L"\nsource: {}", g_cur_parse_source);
    return text;
}

} // namespace krw::ParseHandler
