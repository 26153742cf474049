// The assignment commands var, temp_globalvar, datavar, globalvar and systemvar: one
// routine, ExecuteVarSet, for the five ranges.
//
//   var NAME = EXPRESSION            also += -= *= /= %=
//   var NAME[KEY]... = EXPRESSION    one element of a list or hash-map value, in place
//
// TEMP_LOCAL variables live in the issuing parser's table, every other range in the user
// variable table of the game state. A name keeps the range it was created with.

#include "commands/CommandMgr.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "commands/TextShapeCache.h"
#include "foundation/CommandResult.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "expr/Token.h"
#include "expr/VNVar.h"
#include "expr/VarParser.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "script/CreatedAt.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cmath>
#include <string_view>
#include <typeinfo>


namespace krw {

namespace {

using Calc::Token;
using Calc::TokenPtr;
using Calc::TokenType;

// The longest text a variable holds.
constexpr size_t kMaxTextValueLength = size_t{1} << 20;

bool IsOperatorChar(wchar_t c) { return c == L'+' || c == L'-' || c == L'*' || c == L'/' || c == L'%'; }

TokenType OperatorType(wchar_t c)
{
    switch (c)
    {
    case L'+': return TokenType::PLUS;
    case L'-': return TokenType::MINUS;
    case L'*': return TokenType::MULTIPLY;
    case L'/': return TokenType::DIVIDE;
    default: return TokenType::MODULO;
    }
}

// An error line whose location names the assignment routine, whichever helper found it.
void LogLocatedAt(const std::wstring& message, const char* file, int32_t line)
{
    Log(LogType::Error, AppendSourceLocation(message, MakeSourceLocation(file, line, "ExecuteVarSet")));
}
#define LOG_VAR_SET_ERROR(message) LogLocatedAt((message), __FILE__, __LINE__)

// NHelper::trim on a view of the text: one leading byte-order mark, the leading spaces, one
// final carriage return, the trailing spaces.
std::wstring_view TrimmedAssignmentPart(std::wstring_view text)
{
    constexpr wchar_t kByteOrderMark = 0xFEFF;
    if (!text.empty() && text.front() == kByteOrderMark)
        text.remove_prefix(1);
    while (!text.empty() && NHelper::isTrimmableSpace(text.front()))
        text.remove_prefix(1);
    if (!text.empty() && text.back() == L'\r')
        text.remove_suffix(1);
    while (!text.empty() && NHelper::isTrimmableSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The segment after the command word, taken apart at its first "=". The parts are views of
// the line.
struct Assignment
{
    // Everything before the operator: the name and any index part.
    std::wstring_view target;
    // The target up to its first "[".
    std::wstring_view name;
    // 0 for "=", else the operator character of a compound form.
    wchar_t op = 0;
    std::wstring_view rhs;
};

Assignment SplitAssignment(std::wstring_view text)
{
    Assignment out;
    const size_t equals = text.find(L'=');
    // Without an "=" target and name are the whole text, untrimmed: the name keeps the blank
    // after the command word, so it fails the name check.
    if (equals == std::wstring_view::npos)
    {
        out.target = text;
        out.name = text;
        return out;
    }
    out.target = text.substr(0, equals);
    out.name = out.target.substr(0, out.target.find(L'['));
    out.rhs = text.substr(equals + 1);
    if (!out.target.empty() && IsOperatorChar(out.target.back()))
    {
        out.op = out.target.back();
        out.target.remove_suffix(1);
        if (!out.name.empty() && IsOperatorChar(out.name.back()))
            out.name.remove_suffix(1);
    }
    out.target = TrimmedAssignmentPart(out.target);
    out.name = TrimmedAssignmentPart(out.name);
    return out;
}

// What a var line's text alone gives: the parts of its assignment and whether its name is
// one a variable may have. The name test reads the type words of the command configuration,
// so the shapes are kept for one state of the command names, as TextShapeCache keeps them.
struct VarLineShape
{
    // The command word's length the parts were taken after.
    size_t wordLength = 0;
    // The parts as positions in the line.
    size_t targetAt = 0;
    size_t targetLength = 0;
    size_t nameAt = 0;
    size_t nameLength = 0;
    size_t rhsAt = 0;
    size_t rhsLength = 0;
    wchar_t op = 0;
    bool validName = false;
    // The target is the name alone, and the name read as an expression is only that name
    // looked up in the variable tables.
    bool targetIsTableName = false;
    // The right-hand side holds no call, index, string or brace: evaluating it only reads
    // variables, so a variable found before it stays where it was.
    bool rhsOnlyReads = false;
    // The tables' key.
    std::wstring name;

    std::wstring_view Target(std::wstring_view line) const { return line.substr(targetAt, targetLength); }
    std::wstring_view Name(std::wstring_view line) const { return line.substr(nameAt, nameLength); }
    std::wstring_view Rhs(std::wstring_view line) const { return line.substr(rhsAt, rhsLength); }
};

size_t OffsetInLine(std::wstring_view line, std::wstring_view part)
{
    return part.data() ? static_cast<size_t>(part.data() - line.data()) : 0;
}

std::shared_ptr<const VarLineShape> BuildVarLineShape(std::wstring_view line, size_t wordLength)
{
    auto shape = std::make_shared<VarLineShape>();
    shape->wordLength = wordLength;
    const Assignment assignment = SplitAssignment(line.substr(wordLength));
    shape->targetAt = OffsetInLine(line, assignment.target);
    shape->targetLength = assignment.target.size();
    shape->nameAt = OffsetInLine(line, assignment.name);
    shape->nameLength = assignment.name.size();
    shape->rhsAt = OffsetInLine(line, assignment.rhs);
    shape->rhsLength = assignment.rhs.size();
    shape->op = assignment.op;
    shape->validName = IsValidVarName(assignment.name);
    shape->name = std::wstring(assignment.name);
    shape->targetIsTableName = assignment.target == assignment.name && Calc::VarParser::IsPlainName(assignment.name) &&
                               CVarParserMgr::NameIsLookedUpInTables(assignment.name);
    shape->rhsOnlyReads = assignment.rhs.find_first_of(L"([,\"{") == std::wstring_view::npos;
    return shape;
}

// The shape of the var line, kept by its exact text for the next run of the same line.
std::shared_ptr<const VarLineShape> KeptVarLineShape(const ParseInfo& info)
{
    thread_local TextShapeCache<VarLineShape> cache(1024, 1024);
    const std::wstring& line = info.line_non_parsed;
    const size_t wordLength = info.tokens[0].size();
    const CommandTable* commands = CCommandMgr::Exists() ? CCommandMgr::GetInstance().Commands() : nullptr;
    std::shared_ptr<const VarLineShape> shape =
        cache.Get(commands, line, [&line, wordLength] { return BuildVarLineShape(line, wordLength); });
    // The same text cut after a command word of another length (a macro's doing) is cut anew.
    return shape->wordLength == wordLength ? shape : BuildVarLineShape(line, wordLength);
}

// The arithmetic of a compound assignment on two numbers, as the evaluator's infix
// operation gives it: INTEGER when both are INTEGER (the value truncated), else FLOAT.
void CompoundNumber(const Token& lhs, wchar_t op, TokenType rhsType, double r, TokenType& type, double& number)
{
    type = lhs.type == TokenType::INTEGER && rhsType == TokenType::INTEGER ? TokenType::INTEGER : TokenType::FLOAT;
    const double l = lhs.number;
    switch (op)
    {
    case L'+': number = l + r; break;
    case L'-': number = l - r; break;
    case L'*': number = l * r; break;
    case L'/': number = l / r; break;
    default: number = std::fmod(l, r); break;
    }
    if (type == TokenType::INTEGER)
        number = double(Calc::TruncateToInt32(number));
}

// The range a found record has clashes with the command's: logged, true.
bool RangeClashes(const VNVar& found, VNVarRange wanted)
{
    if (found.range == wanted)
        return false;
    LOG_VAR_SET_ERROR(fmt::format(L"[ExecuteVarSet] existing var range: {} != wanted range: {}", found.GetRangeString(),
                           GetVNVarRangeString(wanted)));
    return true;
}

// Writes one element of the container the target's prefix names. False (logged) when the
// container, the key or the index does not fit; nothing changes then.
bool StoreElement(const ParseInfo& info, std::wstring_view target, const TokenPtr& result)
{
    Calc::VarParser& parser = CVarParserMgr::GetInstance().GetVarParser();
    const size_t bracket = target.rfind(L'[');
    const TokenPtr container = parser.Parse(target.substr(0, bracket), true);
    if (!container)
    {
        // Reported as the assignment routine's check, like its error lines.
        ReportFailedCheck("lhs_parent", __FILE__, __LINE__, "ExecuteVarSet");
        DebugBreakIfAttached();
        return false;
    }
    if (container->type != TokenType::LIST && container->type != TokenType::HASH_MAP)
    {
        LOG_VAR_SET_ERROR(fmt::format(L"invalid calc: {}", info.line_non_parsed));
        return false;
    }
    std::wstring keyText(target.substr(bracket + 1));
    if (keyText.size() < 2 || keyText.back() != L']')
    {
        LOG_VAR_SET_ERROR(fmt::format(L"invalid token. lhs_token:{}", target));
        return false;
    }
    keyText.pop_back();
    keyText = NHelper::trim(keyText);
    const TokenPtr key = parser.Parse(keyText, true);
    if (container->type == TokenType::HASH_MAP)
    {
        if (!key || (!key->IsNumber() && key->type != TokenType::STRING))
        {
            LOG_VAR_SET_ERROR(fmt::format(L"invalid child_key: '{}', value: '{}'", keyText, key ? key->literal : L""));
            return false;
        }
        static_cast<Calc::HashMapToken&>(*container).entries[key->ToString()] = result;
        return true;
    }
    if (!key || !key->IsNumber())
    {
        LOG_VAR_SET_ERROR(fmt::format(L"invalid child_key: '{}', value: '{}'", keyText, key ? key->literal : L""));
        return false;
    }
    auto& elements = static_cast<Calc::ListToken&>(*container).elements;
    const int32_t index = Calc::TruncateToInt32(key->number);
    if (index < 0 || static_cast<size_t>(index) >= elements.size())
    {
        LOG_VAR_SET_ERROR(fmt::format(L"child_key_value: {} out of list bounds: [0, {}]", index,
                               static_cast<int64_t>(elements.size()) - 1));
        return false;
    }
    elements[static_cast<size_t>(index)] = result;
    return true;
}

} // namespace

static CommandResult ExecuteVarSet(const ParseInfo& info, VNVarRange range)
{
    SysVars::UserVars& userVars = CoreHelper::SysVars().variables.pushCurVal();

    CParserMgr& parsers = CParserMgr::GetInstance();
    Parser::Vars* writableLocals = nullptr;
    std::shared_ptr<Parser> parser;
    if (info.source_parser_unique_id < 0)
    {
        // A line of a key binding, a button or an event has no script-local table.
        if (range == VNVarRange::TEMP_LOCAL)
        {
            KRW_DATA_CHECK_FAILED("source.source_parser_unique_id >= 0", "");
            return CMD_ERROR;
        }
        parser = parsers.GetParserCount() > 0 ? parsers.CurParser() : nullptr;
    }
    else
    {
        parser = parsers.GetParserByUniqueId(info.source_parser_unique_id);
        if (!parser)
            return CMD_FAILED_HANDLED;
        writableLocals = &parser->variables.pushCurVal();
    }

    if (info.tokens.empty() || info.line_non_parsed.size() <= info.tokens[0].size())
    {
        KRW_DATA_CHECK_FAILED("source.line_non_parsed.length() > source.tokens[0].length()", "");
        return CMD_INVALID_TOKENS;
    }

    const std::shared_ptr<const VarLineShape> shape = KeptVarLineShape(info);
    const std::wstring_view line(info.line_non_parsed);
    Assignment assignment;
    assignment.target = shape->Target(line);
    assignment.name = shape->Name(line);
    assignment.op = shape->op;
    assignment.rhs = shape->Rhs(line);
    if (!shape->validName)
    {
        LOG_VAR_SET_ERROR(fmt::format(L"variable name is of invalid format. name: {}", assignment.name));
        return CMD_ERROR;
    }
    // The tables' key.
    const std::wstring& name = shape->name;

    // Reading the target as an expression gives the variable's own token when the target is
    // a name that only the tables answer and getVariableValue would read the table where the
    // variable was found: the current parser's locals, or, with no local of that name, the
    // global table.
    const bool readsFoundVariable = shape->targetIsTableName && CoreMgr::Exists();
    const auto isCurrentParser = [&parsers, &parser] {
        // Only an index in range: an index out of range leaves the reading to Parse, which
        // reports it.
        const int32_t index = parsers.GetCurParserIndex();
        return index >= 0 && static_cast<size_t>(index) < parsers.GetParserCount() &&
               parsers.GetParsers()[static_cast<size_t>(index)].get() == parser.get();
    };

    // The target's value when the name is a variable of the issuing parser or of the user
    // table (looked up in that order), else UNDEFINED.
    Calc::VarParser& evaluator = CVarParserMgr::GetInstance().GetVarParser();
    TokenPtr current;
    bool foundLocal = false;
    // The found variable when it lies in the table the assignment writes.
    VNVar* foundWritableLocal = nullptr;
    VNVar* foundGlobal = nullptr;
    if (parser)
    {
        Parser::Vars& locals = parser->variables.getCurVal();
        if (const auto found = locals.find(name); found != locals.end())
        {
            foundLocal = true;
            if (&locals == writableLocals)
                foundWritableLocal = &found->second;
            if (RangeClashes(found->second, range))
                return CMD_ERROR;
            if (readsFoundVariable && found->second.value && isCurrentParser())
                current = found->second.value;
            else
                current = evaluator.Parse(assignment.target, true);
            if (!current)
            {
                KRW_FAILED_CHECK("lhs_value", "");
                return CMD_ERROR;
            }
        }
    }
    if (!current || current->literal == L"undefined")
    {
        if (const auto found = userVars.find(name); found != userVars.end())
        {
            foundGlobal = &found->second;
            if (RangeClashes(found->second, range))
                return CMD_ERROR;
            if (readsFoundVariable && !foundLocal && found->second.value &&
                (!parser || isCurrentParser()) && &CoreHelper::SysVars().variables.getCurVal() == &userVars)
                current = found->second.value;
            else
                current = evaluator.Parse(assignment.target, true);
            if (!current)
            {
                KRW_FAILED_CHECK("lhs_value", "");
                return CMD_ERROR;
            }
        }
    }
    if (!current)
        current = Token::CreateUndefined();

    // A number the right-hand side makes gets a token only where one is needed.
    TokenType numberType = TokenType::INTEGER;
    double number = 0.0;
    TokenPtr value;
    const bool numeric = evaluator.ParseNumber(assignment.rhs, true, numberType, number, value);
    if (!numeric && !value)
    {
        KRW_FAILED_CHECK("rhs", "");
        return CMD_ERROR;
    }
    if (!numeric && (value->type == TokenType::UNDEFINED || value->type == TokenType::INVALID))
    {
        LOG_VAR_SET_ERROR(fmt::format(L"[ExecuteVarSet] rhs type:'{}'", value->GetTypeString()));
        return CMD_ERROR;
    }

    const bool local = range == VNVarRange::TEMP_LOCAL;
    if (assignment.op != 0 && current->IsNumber() && numeric && assignment.target == assignment.name)
    {
        // A number changed by a number: the variable's own token takes the new value when
        // nothing but the table holds it (no token handed out earlier can tell), else a new
        // token replaces it, as for any other assignment.
        TokenType type;
        double changed;
        CompoundNumber(*current, assignment.op, numberType, number, type, changed);
        VNVar* const found = shape->rhsOnlyReads ? (local ? foundWritableLocal : foundGlobal) : nullptr;
        VNVar& record = found ? *found : local ? (*writableLocals)[name] : userVars[name];
        Token* own = record.value.get();
        if (own == current.get() && current.use_count() == 2 && typeid(*own) == typeid(Token))
        {
            own->type = type;
            own->number = changed;
            own->literal.clear();
        }
        else
            record.value = std::make_shared<Token>(type, std::wstring(), changed);
        record.range = range;
        record.created_at = GetCurCreatedAtText();
        return CMD_OK;
    }
    if (!value)
        value = std::make_shared<Token>(numberType, std::wstring(), number);

    TokenPtr result;
    if (assignment.op == 0)
    {
        const bool bothNumbers = current->IsNumber() && value->IsNumber();
        if (current->type != TokenType::UNDEFINED && current->type != TokenType::BLANK && !bothNumbers &&
            !current->IsSameType(*value))
        {
            LOG_VAR_SET_ERROR(fmt::format(L"[ExecuteVarSet] lhs type:'{}' != rhs type:'{}'", current->GetTypeString(),
                                   value->GetTypeString()));
            return CMD_ERROR;
        }
        result = value->Clone();
        // The copy is promoted, never the right-hand token: a bare name yields the other
        // variable's own token, which keeps its type.
        if (bothNumbers && (current->type == TokenType::FLOAT || value->type == TokenType::FLOAT))
            result->type = TokenType::FLOAT;
    }
    else
    {
        Calc::TokenList operands;
        operands.push_back(current);
        operands.push_back(std::make_shared<Token>(OperatorType(assignment.op), std::wstring(1, assignment.op)));
        operands.push_back(value);
        evaluator.Eval(std::move(operands), result);
        if (!result)
        {
            KRW_FAILED_CHECK("lhs", "");
            return CMD_ERROR;
        }
        if (result->type == TokenType::INVALID)
        {
            Log(LogType::Error, L"[ExecuteVarSet] invalid operation");
            return CMD_ERROR;
        }
    }

    // A text doubled in a loop would take all memory within some thirty lines, and a failed
    // allocation ends the program: a value above the bound is refused (its literal holds the
    // two quotes besides).
    if (result->type == TokenType::STRING && result->literal.size() > kMaxTextValueLength + 2)
    {
        LOG_VAR_SET_ERROR(fmt::format(L"[ExecuteVarSet] the text of '{}' would be {} characters long, above the bound "
                                      L"of {} characters for a text value",
                                      assignment.name, result->literal.size() - 2, kMaxTextValueLength));
        return CMD_ERROR;
    }

    VNVar* written = nullptr;
    if (assignment.target == assignment.name)
    {
        written = &(local ? (*writableLocals)[name] : userVars[name]);
        written->value = result;
        written->range = range;
    }
    else if (!StoreElement(info, assignment.target, result))
        return CMD_ERROR;

    VNVar& record = written ? *written : local ? (*writableLocals)[name] : userVars[name];
    record.created_at = GetCurCreatedAtText();
    return CMD_OK;
}

CommandResult NCommands::Execute_var(const ParseInfo& info) { return ExecuteVarSet(info, VNVarRange::TEMP_LOCAL); }

CommandResult NCommands::Execute_temp_globalvar(const ParseInfo& info)
{
    return ExecuteVarSet(info, VNVarRange::TEMP_GLOBAL);
}

CommandResult NCommands::Execute_datavar(const ParseInfo& info) { return ExecuteVarSet(info, VNVarRange::DATA); }

CommandResult NCommands::Execute_globalvar(const ParseInfo& info) { return ExecuteVarSet(info, VNVarRange::GLOBAL); }

CommandResult NCommands::Execute_systemvar(const ParseInfo& info)
{
    // Only changes what the settings created: the name is looked up as written.
    const SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
    const auto found = vars.find(info.tokens.at(1));
    if (found == vars.end() || found->second.range != VNVarRange::SYSTEM)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"{} is not a system variable", info.tokens.at(1))));
        return CMD_ERROR;
    }
    return ExecuteVarSet(info, VNVarRange::SYSTEM);
}

} // namespace krw
