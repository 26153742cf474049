// The evaluation of a text cut into tokens once. A plain text (values, names, operators and
// parentheses) is reduced by the same queue machine as EvalWith, step for step, on values
// that need no token while they are numbers or booleans; a name is looked up where EvalOp
// would look it up, and anything the value operations below do not cover goes through the
// token operations. Any other text gets fresh tokens and goes through EvalWith.

#include "expr/VarParser.h"
#include "expr/VarParser_eval_detail.h"

#include "expr/IVarResolver.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <iterator>

namespace Calc {

namespace {

using CompiledKind = CompiledValue::Kind;

const wchar_t* const kCompiledUnclosedGroup = L"invalid expression: unclosed group";

// A number as Token::CreateNumberOfType makes it (INTEGER values truncated).
CompiledValue CompiledNumberOfType(TokenType type, double value)
{
    CompiledValue out;
    out.kind = CompiledKind::Number;
    out.type = type;
    out.number = type == TokenType::INTEGER ? double(TruncateToInt32(value)) : value;
    return out;
}

CompiledValue CompiledBoolValue(bool value)
{
    CompiledValue out;
    out.kind = CompiledKind::Bool;
    out.type = value ? TokenType::BTRUE : TokenType::BFALSE;
    return out;
}

CompiledValue CompiledSharedValue(TokenPtr token)
{
    CompiledValue out;
    out.kind = CompiledKind::Shared;
    out.token = std::move(token);
    return out;
}

bool CompiledIsNumber(const CompiledValue& value)
{
    const TokenType type = value.Type();
    return type == TokenType::INTEGER || type == TokenType::FLOAT;
}

bool CompiledIsBool(const CompiledValue& value)
{
    const TokenType type = value.Type();
    return type == TokenType::BTRUE || type == TokenType::BFALSE;
}

double CompiledNumberOf(const CompiledValue& value)
{
    switch (value.kind)
    {
    case CompiledKind::Number: return value.number;
    case CompiledKind::Shared: return value.token->number;
    case CompiledKind::Literal:
    case CompiledKind::Name: return value.literal->number;
    case CompiledKind::Bool: break;
    }
    return 0.0;
}

// The literal of a value that is neither a number nor a name.
const std::wstring& CompiledLiteralOf(const CompiledValue& value)
{
    static const std::wstring s_true = L"true";
    static const std::wstring s_false = L"false";
    switch (value.kind)
    {
    case CompiledKind::Bool: return value.type == TokenType::BTRUE ? s_true : s_false;
    case CompiledKind::Shared: return value.token->literal;
    default: break;
    }
    return value.literal->literal;
}

// The token the value stands for (a name as its IDENTIFIER token).
TokenPtr CompiledMaterialize(const CompiledValue& value)
{
    switch (value.kind)
    {
    case CompiledKind::Number: return std::make_shared<Token>(value.type, std::wstring(), value.number);
    case CompiledKind::Bool: return Token::CreateBool(value.type == TokenType::BTRUE);
    case CompiledKind::Literal:
    case CompiledKind::Name:
        return std::make_shared<Token>(value.literal->type, value.literal->literal, value.literal->number);
    case CompiledKind::Shared: break;
    }
    return value.token;
}

// Appends what Token::ToString gives for a number: an INTEGER in decimal, a FLOAT with six
// decimals. Both ways write the exact decimal value correctly rounded; a FLOAT that is not
// finite is left to the formatter for its spelling.
void CompiledAppendNumber(TokenType type, double number, std::wstring& output)
{
    // The longest finite FLOAT: sign, 309 digits, point and six decimals.
    char buffer[328];
    std::to_chars_result written{};
    if (type == TokenType::INTEGER)
        written = std::to_chars(buffer, buffer + sizeof(buffer), TruncateToInt32(number));
    else if (std::isfinite(number))
        written = std::to_chars(buffer, buffer + sizeof(buffer), number, std::chars_format::fixed, 6);
    else
    {
        fmt::format_to(std::back_inserter(output), L"{:f}", number);
        return;
    }
    if (written.ec != std::errc{})
    {
        fmt::format_to(std::back_inserter(output), L"{:f}", number);
        return;
    }
    output.append(buffer, written.ptr);
}

// Appends what Token::ToString (or ToQuotedString) gives for the value.
void CompiledAppendText(const CompiledValue& value, bool quoted, std::wstring& output)
{
    if (CompiledIsNumber(value))
    {
        CompiledAppendNumber(value.Type(), CompiledNumberOf(value), output);
        return;
    }
    if (value.kind == CompiledKind::Bool)
    {
        output += CompiledLiteralOf(value);
        return;
    }
    const Token& token = value.kind == CompiledKind::Shared ? *value.token : *value.literal;
    output += quoted ? token.ToQuotedString() : token.ToString();
}

// The value of a compiled token as EvalWith pushes it.
CompiledValue CompiledValueOf(const Token& token)
{
    CompiledValue out;
    switch (token.type)
    {
    case TokenType::INTEGER:
    case TokenType::FLOAT:
        out.kind = CompiledKind::Number;
        out.type = token.type;
        out.number = token.number;
        return out;
    case TokenType::IDENTIFIER: out.kind = CompiledKind::Name; break;
    default: out.kind = CompiledKind::Literal; break;
    }
    out.literal = &token;
    return out;
}

// FindEndOfSkip of the evaluation, over compiled tokens.
size_t CompiledEndOfSkip(const std::vector<Token>& tokens, size_t from)
{
    size_t depth = 0;
    for (size_t j = from; j < tokens.size(); ++j)
    {
        const TokenType type = tokens[j].type;
        if (type == TokenType::PAREN_OPEN || type == TokenType::BRACKET_OPEN)
            ++depth;
        else if (type == TokenType::PAREN_CLOSE || type == TokenType::BRACKET_CLOSE)
        {
            if (depth == 0)
                return j;
            --depth;
        }
    }
    return 0;
}

struct CompiledClearOnExit
{
    OperatorQueue& operators;
    EvalQueue<CompiledValue>& values;
    ~CompiledClearOnExit()
    {
        operators.clear();
        values.clear();
    }
};

} // namespace

// EvalWith and EvalOp for plain texts, on compiled values.
class VarParser::CompiledRun
{
public:
    CompiledRun(VarParser& parser, const std::vector<Token>& tokens) : _parser(parser), _tokens(tokens) {}
    ~CompiledRun()
    {
        if (!_scratch)
            return;
        _scratch->Clear();
        _parser._spareCompiledScratch.push_back(std::move(_scratch));
    }
    CompiledRun(const CompiledRun&) = delete;
    CompiledRun& operator=(const CompiledRun&) = delete;

    bool Evaluate(const Compiled& compiled, CompiledValue& out);

private:
    bool Reduce(OperatorQueue& operators, EvalQueue<CompiledValue>& values, CompiledValue& out);
    CompiledValue Resolve(CompiledValue value);
    bool Prefix(TokenType op, const CompiledValue& operand, CompiledValue& out);
    bool Infix(const CompiledValue& lhs, TokenType op, const CompiledValue& rhs, CompiledValue& out);

    VarParser& _parser;
    const std::vector<Token>& _tokens;
    std::unique_ptr<CompiledScratch> _scratch;
};

CompiledValue VarParser::CompiledRun::Resolve(CompiledValue value)
{
    if (value.kind == CompiledKind::Name)
        return CompiledSharedValue(_parser.EvalIdentifier(value.literal->literal, false));
    return value;
}

bool VarParser::CompiledRun::Prefix(TokenType op, const CompiledValue& operand, CompiledValue& out)
{
    switch (op)
    {
    case TokenType::UNARY_PLUS:
        if (!CompiledIsNumber(operand))
            return false;
        // A copy of the operand's token: a number token from elsewhere may carry a literal.
        if (operand.kind == CompiledKind::Shared && !operand.token->literal.empty())
            out = CompiledSharedValue(std::make_shared<Token>(*operand.token));
        else
        {
            out = CompiledValue{};
            out.type = operand.Type();
            out.number = CompiledNumberOf(operand);
        }
        return true;
    case TokenType::UNARY_MINUS:
        if (!CompiledIsNumber(operand))
            return false;
        out = CompiledNumberOfType(operand.Type(), -CompiledNumberOf(operand));
        return true;
    case TokenType::UNARY_NOT:
        if (!CompiledIsBool(operand))
            return false;
        out = CompiledBoolValue(operand.Type() == TokenType::BFALSE);
        return true;
    default:
        return false;
    }
}

bool VarParser::CompiledRun::Infix(const CompiledValue& lhs, TokenType op, const CompiledValue& rhs,
                                   CompiledValue& out)
{
    const TokenType lt = lhs.Type();
    const TokenType rt = rhs.Type();
    if (CompiledIsNumber(lhs) && CompiledIsNumber(rhs))
    {
        // As EvalInfixOp on two numbers.
        const double l = CompiledNumberOf(lhs);
        const double r = CompiledNumberOf(rhs);
        const bool integers = lt == TokenType::INTEGER && rt == TokenType::INTEGER;
        const TokenType arithmeticType = integers ? TokenType::INTEGER : TokenType::FLOAT;
        const auto integer = [&out](int32_t value) {
            out = CompiledNumberOfType(TokenType::INTEGER, double(value));
            return true;
        };
        switch (op)
        {
        case TokenType::PLUS: out = CompiledNumberOfType(arithmeticType, l + r); return true;
        case TokenType::MINUS: out = CompiledNumberOfType(arithmeticType, l - r); return true;
        case TokenType::MULTIPLY: out = CompiledNumberOfType(arithmeticType, l * r); return true;
        case TokenType::DIVIDE: out = CompiledNumberOfType(arithmeticType, l / r); return true;
        case TokenType::MODULO: out = CompiledNumberOfType(arithmeticType, std::fmod(l, r)); return true;
        case TokenType::POWER: out = CompiledNumberOfType(TokenType::INTEGER, std::pow(l, r)); return true;
        case TokenType::LESS: out = CompiledBoolValue(l < r); return true;
        case TokenType::GREATER: out = CompiledBoolValue(l > r); return true;
        case TokenType::LESS_EQUAL: out = CompiledBoolValue(l <= r); return true;
        case TokenType::GREATER_EQUAL: out = CompiledBoolValue(l >= r); return true;
        case TokenType::EQUAL: out = CompiledBoolValue(l == r); return true;
        case TokenType::NOT_EQUAL: out = CompiledBoolValue(!(l == r)); return true;
        case TokenType::BIT_OR:
            return integers && integer(TruncateToInt32(l) | TruncateToInt32(r));
        case TokenType::BIT_AND:
            return integers && integer(TruncateToInt32(l) & TruncateToInt32(r));
        case TokenType::SHIFT_LEFT:
            return integers &&
                   integer(static_cast<int32_t>(uint32_t(TruncateToInt32(l)) << (uint32_t(TruncateToInt32(r)) & 31u)));
        case TokenType::SHIFT_RIGHT:
            return integers && integer(TruncateToInt32(l) >> (uint32_t(TruncateToInt32(r)) & 31u));
        default: return false;
        }
    }
    const bool containers = lt == TokenType::LIST || lt == TokenType::HASH_MAP;
    if ((op == TokenType::AND || op == TokenType::OR) && CompiledIsBool(lhs) && CompiledIsBool(rhs))
    {
        const bool l = lt == TokenType::BTRUE;
        const bool r = rt == TokenType::BTRUE;
        out = CompiledBoolValue(op == TokenType::AND ? (l && r) : (l || r));
        return true;
    }
    if ((op == TokenType::EQUAL || op == TokenType::NOT_EQUAL) && !containers)
    {
        // Token::IsValueEqual: not both numbers, so the kinds and then the literals decide.
        const bool equal = lt == rt && CompiledLiteralOf(lhs) == CompiledLiteralOf(rhs);
        out = CompiledBoolValue(op == TokenType::EQUAL ? equal : !equal);
        return true;
    }
    TokenPtr result;
    const bool evaluated = _parser.EvalInfixOp(CompiledMaterialize(lhs), op, CompiledMaterialize(rhs), result);
    out = CompiledSharedValue(std::move(result));
    return evaluated;
}

bool VarParser::CompiledRun::Reduce(OperatorQueue& operators, EvalQueue<CompiledValue>& values, CompiledValue& out)
{
    CompiledClearOnExit clearOnExit{operators, values};

    if (!values.empty() && values.front().Type() == TokenType::FUNCTION)
    {
        // A call is left to the token machine as it stands.
        ValueQueue tokens;
        for (size_t i = 0; i < values.size(); ++i)
            tokens.push_back(CompiledMaterialize(values[i]));
        TokenPtr result;
        const bool reduced = _parser.EvalOp(operators, tokens, result);
        out = CompiledSharedValue(std::move(result));
        return reduced;
    }

    if (operators.empty())
    {
        if (values.size() == 1)
        {
            out = Resolve(std::move(values.front()));
            return true;
        }
        if (values.empty())
        {
            out = CompiledSharedValue(Token::CreateBlank());
            return true;
        }
        const TokenType front = values.front().Type();
        if (!((front == TokenType::LIST || front == TokenType::HASH_MAP) && values.size() >= 3))
            krw::Log(krw::LogType::Info, L"invalid expression: no ops, but 2+ values");
        return false;
    }

    while (!operators.empty())
    {
        const TokenType op = operators.pop_front();
        if (op == TokenType::COMMA)
        {
            // Without a call the gathered argument is never used.
            if (values.empty())
                return false;
            values.pop_front();
        }
        else if (IsPrefixOperator(op))
        {
            if (values.empty())
                return false;
            CompiledValue result;
            if (!Prefix(op, Resolve(values.pop_front()), result))
                return false;
            values.push_front(std::move(result));
        }
        else
        {
            if (values.size() < 2)
            {
                krw::Log(krw::LogType::Info, L"invalid expression: lack of values");
                return false;
            }
            CompiledValue lhs = values.pop_front();
            CompiledValue rhs = values.pop_front();
            lhs = Resolve(std::move(lhs));
            rhs = Resolve(std::move(rhs));
            if (!operators.empty() && IsPrefixOperator(operators.front()))
            {
                CompiledValue prefixed;
                if (!Prefix(operators.pop_front(), rhs, prefixed))
                    return false;
                rhs = std::move(prefixed);
            }
            CompiledValue result;
            if (!Infix(lhs, op, rhs, result))
                return false;
            values.push_front(std::move(result));
        }
    }

    if (values.size() != 1)
        return false;
    out = std::move(values.front());
    return true;
}

bool VarParser::CompiledRun::Evaluate(const Compiled& compiled, CompiledValue& out)
{
    // The machine's steps for these shapes: the lone value looked up; or values and binary
    // operators taking turns folded from the left (no operator is a prefix there).
    if (compiled.shape == Compiled::Shape::Single)
    {
        out = Resolve(CompiledValueOf(_tokens[compiled.first]));
        return true;
    }
    if (compiled.shape == Compiled::Shape::Chain)
    {
        // The queue machine on these tokens: no operator reads as a prefix (each follows a
        // value), the values wait unresolved until their operator is applied, and at an
        // "&&" the left part is reduced and must be a boolean.
        const size_t end = _tokens.size() - compiled.first;
        CompiledValue left = Resolve(CompiledValueOf(_tokens[compiled.first]));
        for (size_t i = compiled.first + 1; i + 1 < end; i += 2)
        {
            const TokenType op = _tokens[i].type;
            if (op == TokenType::AND)
            {
                const TokenType leftType = left.Type();
                // Inside enclosing parentheses the rest of the group is skipped and the
                // group's value is that false, as the whole text's is.
                if (leftType == TokenType::BFALSE)
                {
                    out = CompiledBoolValue(false);
                    return true;
                }
                if (leftType != TokenType::BTRUE)
                    return false;
            }
            const CompiledValue right = Resolve(CompiledValueOf(_tokens[i + 1]));
            CompiledValue result;
            if (!Infix(left, op, right, result))
                return false;
            left = std::move(result);
        }
        out = std::move(left);
        return true;
    }

    // The group stack: a spare one (evaluations nest through calls), else a new one.
    if (_parser._spareCompiledScratch.empty())
        _scratch = std::make_unique<CompiledScratch>();
    else
    {
        _scratch = std::move(_parser._spareCompiledScratch.back());
        _parser._spareCompiledScratch.pop_back();
    }
    CompiledScratch& groups = *_scratch;
    groups.Push(GroupKind::Outer);

    const size_t count = _tokens.size();
    TokenType previousType = TokenType::INVALID;
    for (size_t i = 0; i < count; ++i)
    {
        TokenType type = _tokens[i].type;
        CompiledGroup& group = groups.Top();

        switch (type)
        {
        case TokenType::PAREN_OPEN:
            // A plain text has no name right before "(": never a call.
            groups.Push(GroupKind::Paren);
            break;

        case TokenType::PAREN_CLOSE: {
            CompiledValue value;
            if (!Reduce(group.operators, group.values, value) || groups.size < 2)
                return false;
            groups.Pop();
            groups.Top().values.push_back(std::move(value));
            break;
        }

        default: {
            const bool prefix = ReadsAsPrefix(
                type, i, count, group.values.empty(),
                group.values.size() == 1 && group.values.front().Type() == TokenType::FUNCTION, previousType);
            if (prefix)
            {
                type = static_cast<TokenType>(static_cast<int32_t>(type) + 6);
                group.operators.push_back(type);
            }
            else if (!IsBinaryOperator(type))
                group.values.push_back(CompiledValueOf(_tokens[i]));
            else if (type != TokenType::AND)
                group.operators.push_back(type);
            else
            {
                CompiledValue left;
                if (!Reduce(group.operators, group.values, left))
                    return false;
                const TokenType leftType = left.Type();
                if (leftType == TokenType::BTRUE)
                {
                    group.values.push_back(std::move(left));
                    group.operators.push_back(TokenType::AND);
                }
                else if (leftType == TokenType::BFALSE)
                {
                    if (group.kind == GroupKind::Outer)
                    {
                        out = CompiledBoolValue(false);
                        return true;
                    }
                    const size_t end = CompiledEndOfSkip(_tokens, i + 1);
                    if (end == 0)
                    {
                        _parser.AddErrorInfo(kCompiledUnclosedGroup);
                        return false;
                    }
                    group.values.push_back(std::move(left));
                    previousType = _tokens[end - 1].type;
                    i = end - 1;
                    continue;
                }
                else
                    return false;
            }
            break;
        }
        }
        previousType = type;
    }

    if (groups.size > 1)
    {
        _parser.AddErrorInfo(kCompiledUnclosedGroup);
        return false;
    }
    return Reduce(groups.Top().operators, groups.Top().values, out);
}

bool VarParser::SubstitutesStrings(const Compiled& compiled) const
{
    return compiled.hasStrings && _resolver && (compiled.bracedStrings || !_resolver->KeepsTextWithoutBraces());
}

bool VarParser::ParseNumber(std::wstring_view text, bool logErrors, TokenType& type, double& number, TokenPtr& token)
{
    _errorInfos.clear();
    const std::shared_ptr<const Compiled> compiled = FindOrCompile(text);
    if (!compiled || compiled->tokens.empty() || !compiled->plain || SubstitutesStrings(*compiled))
    {
        token = ParseKept(compiled.get(), text, logErrors);
        if (!token->IsNumber())
            return false;
        type = token->type;
        number = token->number;
        return true;
    }

    // As EvalCompiled, with a number kept as it is.
    CompiledValue value;
    bool evaluated;
    {
        CompiledRun run(*this, compiled->tokens);
        evaluated = run.Evaluate(*compiled, value);
    }
    if (!evaluated)
    {
        if (logErrors)
            LogInvalidExpression(text);
        token = Token::CreateInvalid();
        return false;
    }
    if (!CompiledIsNumber(value))
    {
        token = CompiledMaterialize(value);
        return false;
    }
    type = value.Type();
    number = CompiledNumberOf(value);
    // Numbers other than shared ones materialize with an empty literal (number tokens are
    // made that way, compiled literals included).
    if (value.kind == CompiledKind::Shared)
        token = std::move(value.token);
    else
        token.reset();
    return true;
}

bool VarParser::EvalCompiled(const Compiled& compiled, TokenPtr* token, std::wstring* output, bool quoted)
{
    if (compiled.tokens.empty())
    {
        // Token::CreateBlank: an empty literal, an empty text.
        if (token)
            *token = Token::CreateBlank();
        return true;
    }

    if (compiled.plain && !SubstitutesStrings(compiled))
    {
        CompiledValue value;
        bool evaluated;
        {
            CompiledRun run(*this, compiled.tokens);
            evaluated = run.Evaluate(compiled, value);
        }
        if (!evaluated)
            return false;
        if (token)
            *token = CompiledMaterialize(value);
        else
            CompiledAppendText(value, quoted, *output);
        return true;
    }

    // Fresh tokens, string literals substituted in order, as cutting the text anew gives them.
    ScratchLease scratch(*this);
    TokenList& tokens = scratch->tokens;
    tokens.reserve(compiled.tokens.size());
    for (const Token& source : compiled.tokens)
    {
        if (source.type == TokenType::STRING && _resolver)
        {
            const std::wstring content = source.literal.substr(1, source.literal.size() - 2);
            tokens.push_back(std::make_shared<Token>(
                TokenType::STRING, NHelper::quoteString(_resolver->ReplaceBraceExpressions(content, true))));
        }
        else
            tokens.push_back(std::make_shared<Token>(source.type, source.literal, source.number));
    }
    TokenPtr result;
    if (!EvalWith(*scratch, result))
        return false;
    if (token)
        *token = std::move(result);
    else
        *output += quoted ? result->ToQuotedString() : result->ToString();
    return true;
}

} // namespace Calc
