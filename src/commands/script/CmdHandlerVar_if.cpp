// The conditional commands, one line each:
//
//   if CONDITION COMMAND... [else COMMAND...]
//   elseif CONDITION COMMAND...
//   else COMMAND...
//
// CONDITION is one token once double braces and parentheses are substituted: "true" or
// "false". The chosen command runs as a temporary line of the issuing parser: at once when
// the parser's turn allows it, else queued, with the parser waiting for it. The chain goes
// from line to line through the previous command result: 2 a branch was taken, 3 no branch
// yet.

#include "commands/Command.h"
#include "commands/CommandMgr.h"
#include "commands/CommandTable.h"
#include "commands/TextShapeCache.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "expr/BoolLiterals.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "script/ParseHandler.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace krw {

namespace {

using Tokens = std::vector<std::wstring>;

// The line with its expressions substituted, read as far as a condition needs: the token
// count up to three, and the condition, the second token.
class IfSubstitutedCondition
{
public:
    explicit IfSubstitutedCondition(const std::wstring& line)
    {
        CVarParserMgr& vars = CVarParserMgr::GetInstance();
        // Without a double brace the brace pass would hand back a copy of the line as it is.
        _text = line.find(L"{{") == std::wstring::npos
                    ? vars.ReplaceParenthesisExpressions(line, true)
                    : vars.ReplaceParenthesisExpressions(vars.ReplaceBraceExpressions(line, true), true);
        _count = ParseHandler::LeadingTokens(_text, _first);
    }
    IfSubstitutedCondition(const IfSubstitutedCondition&) = delete;
    IfSubstitutedCondition& operator=(const IfSubstitutedCondition&) = delete;

    // At least the command word, the condition and one more token.
    bool HasThreeTokens() const { return _count >= 3; }
    std::wstring_view Condition() const { return _first[1]; }
    // The first token after the condition: the command's first word as substituted.
    std::wstring_view CommandWord() const { return _first[2]; }

private:
    std::wstring _text;
    std::wstring_view _first[3];
    size_t _count = 0;
};

Tokens RawTokens(const std::wstring& line) { return ParseHandler::Tokenize(line, false, false); }

// Where the command starts: the first raw token equal to the first substituted token after
// the condition. Token 0 is the command word itself and never the start: a line whose
// command is another if would queue the whole line again and never end.
std::optional<size_t> CommandStart(const Tokens& raw, std::wstring_view commandWord)
{
    for (size_t i = 1; i < raw.size(); ++i)
        if (raw[i] == commandWord)
            return i;
    return std::nullopt;
}

bool IsElseWord(const std::wstring& token)
{
    if (!CCommandMgr::Exists())
        return token == L"else";
    const CommandTable* table = CCommandMgr::GetInstance().Commands();
    return table && table->velse ? table->velse->checkNameMatch(token) : token == L"else";
}

// What an if line's text says once its command word is known: how many raw tokens it has,
// where its command starts, where its else stands and the two parts. The else word is a
// command name, so the kept shapes hold for one state of the command names.
struct IfLineShape
{
    size_t rawCount = 0;
    std::optional<size_t> start;
    std::optional<size_t> elseAt;
    // The two parts as the commands they run; each is lent to its run.
    mutable ParseHandler::InlineCommand thenCommand;
    mutable ParseHandler::InlineCommand elseCommand;
};

// A part as the command it runs: a part of one quoted token is unquoted first.
ParseHandler::InlineCommand IfCommandOfPart(Tokens part)
{
    if (part.size() == 1)
        part[0] = NHelper::unquoteString(part[0]);
    return ParseHandler::InlineCommand(std::move(part));
}

std::shared_ptr<const IfLineShape> BuildIfLineShape(const std::wstring& line, std::wstring_view commandWord)
{
    auto shape = std::make_shared<IfLineShape>();
    const Tokens raw = RawTokens(line);
    shape->rawCount = raw.size();
    if (raw.size() < 3)
        return shape;
    // The else word is looked for from the first token on; the then-part runs from the
    // command start up to it.
    for (size_t i = 0; i < raw.size(); ++i)
        if (IsElseWord(raw[i]))
        {
            shape->elseAt = i;
            break;
        }
    shape->start = CommandStart(raw, commandWord);
    if (!shape->start)
        return shape;
    const auto start = raw.begin() + static_cast<std::ptrdiff_t>(*shape->start);
    const auto end = shape->elseAt ? raw.begin() + static_cast<std::ptrdiff_t>(*shape->elseAt) : raw.end();
    shape->thenCommand = IfCommandOfPart(start < end ? Tokens(start, end) : Tokens());
    if (shape->elseAt)
        shape->elseCommand = IfCommandOfPart(Tokens(end + 1, raw.end()));
    return shape;
}

// The shape of the if line, kept by its exact text and command word for the next run of
// the same line (the command word, which has no blank, leads the key).
std::shared_ptr<const IfLineShape> KeptIfLineShape(const std::wstring& line, std::wstring_view commandWord)
{
    thread_local TextShapeCache<IfLineShape> cache(1024, 1024);
    const CommandTable* commands = CCommandMgr::Exists() ? CCommandMgr::GetInstance().Commands() : nullptr;
    std::wstring key(commandWord);
    key += L' ';
    key += line;
    return cache.Get(commands, key, [&line, commandWord] { return BuildIfLineShape(line, commandWord); });
}

// Runs the command as a temporary line of the issuing parser, which waits for it while it
// stays queued.
void RunIfCommand(ParseHandler::InlineCommand& command, const ParseInfo& info)
{
    if (CParserMgr::Exists())
        CParserMgr::GetInstance().PushInlineCommand(info.source_parser_unique_id, command, info.no_source_parser);
}

// Runs the part as RunIfCommand runs its command.
void RunPart(Tokens part, const ParseInfo& info)
{
    ParseHandler::InlineCommand command = IfCommandOfPart(std::move(part));
    RunIfCommand(command, info);
}

// An error line whose location names the handler.
void LogInAt(std::string_view handler, const std::wstring& message, const char* file, int32_t line)
{
    Log(LogType::Error, AppendSourceLocation(message, MakeSourceLocation(file, line, handler)));
}
#define LOG_HANDLER_ERROR(handler, message) LogInAt((handler), (message), __FILE__, __LINE__)

bool ConditionIsBoolean(const IfSubstitutedCondition& substituted, std::string_view handler)
{
    if (Calc::IsBoolLiteral(substituted.Condition()))
        return true;
    LOG_HANDLER_ERROR(handler, fmt::format(L"condition expression: '{}' is not a boolean.",
                                           substituted.Condition()));
    return false;
}

CommandResult NotAfterIf(const ParseInfo& info, std::string_view handler)
{
    LOG_HANDLER_ERROR(handler, fmt::format(L"previous command not an 'if' or 'elseif'. value: '{}' ",
                               static_cast<int32_t>(info.previous_command_result)));
    return CMD_ERROR;
}

} // namespace

CommandResult NCommands::Execute_vif(const ParseInfo& info)
{
    const IfSubstitutedCondition substituted(info.line_non_parsed);
    if (!substituted.HasThreeTokens())
        return CMD_INVALID_TOKENS;
    const std::shared_ptr<const IfLineShape> shape =
        KeptIfLineShape(info.line_non_parsed, substituted.CommandWord());
    if (shape->rawCount < 3)
        return CMD_INVALID_TOKENS;

    if (!shape->start)
    {
        Log(LogType::Error, L"no true command");
        return CMD_ERROR;
    }

    if (!ConditionIsBoolean(substituted, "Execute_vif"))
        return CMD_ERROR;

    if (Calc::IsTrueLiteral(substituted.Condition()))
    {
        if (shape->thenCommand.tokens.empty())
            return CMD_OK;
        RunIfCommand(shape->thenCommand, info);
        return shape->elseAt ? CMD_OK : CMD_CHAIN_TAKEN;
    }
    if (shape->elseCommand.tokens.empty())
        return shape->elseAt ? CMD_OK : CMD_CHAIN_OPEN;
    RunIfCommand(shape->elseCommand, info);
    return CMD_OK;
}

CommandResult NCommands::Execute_velseif(const ParseInfo& info)
{
    const int32_t previous = info.previous_command_result;
    if (previous == CMD_CHAIN_TAKEN)
        return CMD_CHAIN_TAKEN;
    if (previous != CMD_CHAIN_OPEN && previous != CMD_RETRY)
        return NotAfterIf(info, "Execute_velseif");

    const IfSubstitutedCondition substituted(info.line_non_parsed);
    if (!substituted.HasThreeTokens())
        return CMD_INVALID_TOKENS;
    if (!ConditionIsBoolean(substituted, "Execute_velseif"))
        return CMD_ERROR;
    const Tokens raw = RawTokens(info.line_non_parsed);
    const std::optional<size_t> start = CommandStart(raw, substituted.CommandWord());
    if (!start)
    {
        KRW_DATA_CHECK_FAILED("posCmdIdx >= 0", "");
        return CMD_ERROR;
    }
    if (!Calc::IsTrueLiteral(substituted.Condition()))
        return CMD_CHAIN_OPEN;
    RunPart(Tokens(raw.begin() + static_cast<std::ptrdiff_t>(*start), raw.end()), info);
    return CMD_CHAIN_TAKEN;
}

CommandResult NCommands::Execute_velse(const ParseInfo& info)
{
    const int32_t previous = info.previous_command_result;
    if (previous == CMD_CHAIN_TAKEN)
        return CMD_CHAIN_TAKEN;
    if (previous != CMD_CHAIN_OPEN && previous != CMD_RETRY)
        return NotAfterIf(info, "Execute_velse");
    const Tokens raw = RawTokens(info.line_non_parsed);
    if (raw.size() > 1)
        RunPart(Tokens(raw.begin() + 1, raw.end()), info);
    return CMD_OK;
}

} // namespace krw
