// The reduction of a token list to one value. Operands and operators of the innermost open
// group (parentheses, brackets, an argument list, or the expression itself) wait in two
// queues; closing the group reduces them strictly from left to right.

#include "expr/VarParser.h"
#include "expr/VarParser_eval_detail.h"

#include "foundation/FailedCheck.h"
#include "foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace Calc {

namespace {

// A group reduction that succeeded without a value. EvalWith does the work of Eval (and of
// Parse, which shares its scratch lists), so the report names Eval.
void ReportMissingResult(int32_t line)
{
    // The caller passes its own line, so the report points at the reduction that came back empty
    // and not at this helper.
    krw::ReportFailedCheck("res", __FILE__, line, "Eval");
    krw::DebugBreakIfAttached();
}

// Empties the queues a reduction took over, on every way out.
struct ClearOnExit
{
    OperatorQueue& operators;
    ValueQueue& values;
    // EvalWith goes on using a group after "&&" has reduced it: the result and the "&&" are pushed
    // into the same queues. They must be empty by then, and this also drops the null pointer left
    // behind when the front value is moved out.
    ~ClearOnExit()
    {
        operators.clear();
        values.clear();
    }
};

const wchar_t* const kUnclosedGroup = L"invalid expression: unclosed group";

// Parentheses and brackets share one depth count here. Whether a closer fits its opener is checked
// by EvalWith when it handles the closer.
bool IsCloser(TokenType type) { return type == TokenType::PAREN_CLOSE || type == TokenType::BRACKET_CLOSE; }
bool IsOpener(TokenType type) { return type == TokenType::PAREN_OPEN || type == TokenType::BRACKET_OPEN; }

// The index of the token that ends the skipped part after a false left side of "&&": the
// closer of the group, or for an argument list also the next comma at the same level.
// 0 when the group never closes.
size_t FindEndOfSkip(const TokenList& tokens, size_t from, bool stopAtComma)
{
    // Counts the groups opened since the start position. In f(false && g(1, 2), 3) the scan starts
    // at g, passes the comma between 1 and 2 at depth 1, and returns the comma before 3.
    size_t depth = 0;
    for (size_t j = from; j < tokens.size(); ++j)
    {
        const TokenType type = tokens[j] ? tokens[j]->type : TokenType::INVALID;
        if (IsOpener(type))
            ++depth;
        else if (IsCloser(type))
        {
            if (depth == 0)
                return j;
            --depth;
        }
        else if (type == TokenType::COMMA && depth == 0 && stopAtComma)
            return j;
    }
    // 0 cannot be mistaken for a hit, because the search starts after the "&&" and so at index 1
    // or later.
    return 0;
}

int32_t IntegerOf(const Token& token) { return TruncateToInt32(token.number); }

} // namespace

// Names wait in the queues as IDENTIFIER tokens and are looked up only when an operator, a bracket
// or a lone result needs the value. A name in a skipped part is therefore never looked up.
TokenPtr VarParser::ResolveIdentifier(TokenPtr value)
{
    if (value->type == TokenType::IDENTIFIER)
        return EvalIdentifier(value->literal, false);
    return value;
}

VarParser::~VarParser() = default;

// The list is the callee's own, but its tokens are shared pointers, and EvalWith rewrites the type
// of some of them (a function name, a prefix operator). The same tokens must not be evaluated a
// second time.
bool VarParser::Eval(TokenList tokens, TokenPtr& out)
{
    ScratchLease scratch(*this);
    scratch->tokens = std::move(tokens);
    return EvalWith(*scratch, out);
}

// Reads the tokens once, giving each open group its own pair of queues. For 2 * (1 + 3) the outer
// group holds 2 and "*", the inner one reduces to 4 at ")", that 4 joins the outer values, and the
// last reduction gives 8. Operands are moved out of the token list, so its slots are null
// afterwards.
bool VarParser::EvalWith(Scratch& scratch, TokenPtr& out)
{
    // Every way out below sets out: the value, BFALSE, or INVALID on failure.
    const auto fail = [&out] {
        out = Token::CreateInvalid();
        return false;
    };

    TokenList& tokens = scratch.tokens;
    GroupStack& groups = scratch.groups;
    // This group stays at the bottom for the whole run. A ")" with no opener finds fewer than two
    // groups and fails instead of popping it.
    groups.Push(GroupKind::Outer);

    const size_t count = tokens.size();
    TokenType previousType = TokenType::INVALID;
    for (size_t i = 0; i < count; ++i)
    {
        TokenType type = tokens[i]->type;
        // Taken anew for each token, since openers and closers change the top. Whatever is needed
        // from the old group is moved out before a push or pop.
        Group& group = groups.Top();

        switch (type)
        {
        // A comma waits among the operators and takes effect in EvalOp, where it ends an argument.
        case TokenType::COMMA:
            group.operators.push_back(TokenType::COMMA);
            if (group.kind == GroupKind::Call)
            {
                // Marks where the next argument begins, so that "&&" can reduce that argument
                // alone. In f(1, 2 < 3 && x) the comma records operator position 1 and value
                // position 2, just past f and 1.
                group.argumentOperatorStart = group.operators.size();
                group.argumentValueStart = group.values.size();
            }
            break;

        case TokenType::PAREN_OPEN:
            // The token directly before must be the name itself: after a closer, as in (a)(1), the
            // parenthesis opens a plain group.
            if (i > 0 && previousType == TokenType::IDENTIFIER && !group.values.empty())
            {
                // The identifier just read names the function of an argument list.
                TokenPtr function = group.values.pop_back();
                // EvalOp recognises a call by a FUNCTION token at the front of the values, so the
                // name must be the first value of the new group.
                function->type = TokenType::FUNCTION;
                groups.Push(GroupKind::Call).values.push_back(std::move(function));
            }
            else
                groups.Push(GroupKind::Paren);
            break;

        case TokenType::PAREN_CLOSE: {
            if (group.kind == GroupKind::Bracket)
                return fail();
            TokenPtr value;
            if (!EvalOp(group.operators, group.values, value) || groups.Size() < 2)
                return fail();
            // A reduction can report success and still hand back null, from a name lookup or a
            // call. It is stopped here because later steps dereference the queued values.
            if (!value)
            {
                ReportMissingResult(__LINE__);
                return fail();
            }
            groups.Pop();
            groups.Top().values.push_back(std::move(value));
            break;
        }

        case TokenType::BRACKET_OPEN: {
            if (group.values.empty())
                return fail();
            // The value just before "[" is taken back out of the queue. This makes a[0][1] work:
            // the first element has returned to the values when the second "[" arrives.
            TokenPtr container = ResolveIdentifier(group.values.pop_back());
            if (!IsContainer(*container))
                return fail();
            groups.Push(GroupKind::Bracket).container = std::move(container);
            break;
        }

        case TokenType::BRACKET_CLOSE: {
            if (group.kind != GroupKind::Bracket)
                return fail();
            // The index is an expression of its own: a[i + 1] and a[-1] work as written.
            TokenPtr index;
            // Empty brackets do not fail at this step: with nothing queued, EvalOp yields a blank
            // token, which goes to EvalIndex as the index.
            if (!EvalOp(group.operators, group.values, index))
                return fail();
            if (!index)
            {
                ReportMissingResult(__LINE__);
                return fail();
            }
            // EvalIndex gets the container first and the index second. The container is moved out
            // of the group before the group is popped.
            ValueQueue indexValues;
            indexValues.push_back(std::move(group.container));
            indexValues.push_back(std::move(index));
            TokenPtr value;
            if (!EvalIndex(std::move(indexValues), value))
                return fail();
            groups.Pop();
            groups.Top().values.push_back(std::move(value));
            break;
        }

        default: {
            // In f(-1) the queue already holds f when "-" is read, though f is no operand. That
            // case is passed separately from the empty group.
            const bool prefix = ReadsAsPrefix(
                type, i, count, group.values.empty(),
                group.values.size() == 1 && group.values.front()->type == TokenType::FUNCTION, previousType);
            if (prefix)
            {
                // Turns an operator into its unary form by its distance in the TokenType enum, so
                // reordering the enum breaks this line and its twin in CompiledRun::Evaluate.
                type = static_cast<TokenType>(static_cast<int32_t>(type) + 6);
                tokens[i]->type = type;
                group.operators.push_back(type);
            }
            else if (!IsBinaryOperator(type))
                group.values.push_back(std::move(tokens[i]));
            else if (type != TokenType::AND)
                group.operators.push_back(type);
            else
            {
                // "&&" reduces its left side at once; a false left side ends the innermost
                // group (the whole expression at the outer level) without reading further.
                TokenPtr left;
                bool reduced;
                // Only the current argument may be reduced in a call; the function name and the
                // earlier arguments with their commas must stay queued. In any other group
                // everything read so far is the left side.
                if (group.kind == GroupKind::Call)
                {
                    // A bracket right after a comma takes its container from before the
                    // comma, so the argument may start below its recorded position.
                    const size_t operatorStart = std::min(group.argumentOperatorStart, group.operators.size());
                    const size_t valueStart = std::min(group.argumentValueStart, group.values.size());
                    OperatorQueue argumentOperators;
                    ValueQueue argumentValues;
                    for (size_t k = operatorStart; k < group.operators.size(); ++k)
                        argumentOperators.push_back(group.operators[k]);
                    for (size_t k = valueStart; k < group.values.size(); ++k)
                        argumentValues.push_back(group.values[k]);
                    // Removes what was copied out, so that the reduced value takes its place. In
                    // f(1, 2 < 3 && x) the values go from f, 1, 2, 3 to f, 1, true, and the
                    // operators from "," and "<" to "," and "&&".
                    group.operators.truncate(operatorStart);
                    group.values.truncate(valueStart);
                    reduced = EvalOp(argumentOperators, argumentValues, left);
                }
                else
                    reduced = EvalOp(group.operators, group.values, left);
                if (!reduced)
                    return fail();
                if (!left)
                {
                    ReportMissingResult(__LINE__);
                    return fail();
                }
                if (left->type == TokenType::BTRUE)
                {
                    // The right side is not reduced on its own first. Operators apply from left to
                    // right, so true && 2 < 3 would pair true with 2 and fail, while true && (2 <
                    // 3) gives true.
                    group.values.push_back(std::move(left));
                    group.operators.push_back(TokenType::AND);
                }
                else if (left->type == TokenType::BFALSE)
                {
                    if (group.kind == GroupKind::Outer)
                    {
                        // Nothing after this point is examined: false && (1 yields false, whereas
                        // true && (1 ends as an unclosed group.
                        out = Token::CreateFalse();
                        return true;
                    }
                    const size_t end = FindEndOfSkip(tokens, i + 1, group.kind == GroupKind::Call);
                    if (end == 0)
                    {
                        AddErrorInfo(kUnclosedGroup);
                        return fail();
                    }
                    // The false value is queued without its "&&", since there will be no right
                    // side to combine it with.
                    group.values.push_back(std::move(left));
                    // Resume at the closer (or comma), which the loop then handles as usual.
                    previousType = tokens[end - 1] ? tokens[end - 1]->type : TokenType::INVALID;
                    // One before the end, because the loop still increments. In (false && a) ||
                    // true the "&&" is token 2 and the closer token 4, so i becomes 3 and the next
                    // pass reads 4. The continue also keeps previousType from being overwritten
                    // with the "&&".
                    i = end - 1;
                    continue;
                }
                else
                    return fail();
            }
            break;
        }
        }
        previousType = type;
    }

    if (groups.Size() > 1)
    {
        AddErrorInfo(kUnclosedGroup);
        return fail();
    }
    TokenPtr value;
    if (!EvalOp(groups.Top().operators, groups.Top().values, value))
        return fail();
    if (!value)
    {
        ReportMissingResult(__LINE__);
        return fail();
    }
    out = std::move(value);
    return true;
}

// Each result returns to the front of the values, where the next operator finds it as its left
// operand: 1 + 2 * 3 becomes 3 * 3 and gives 9. There is no precedence. The queues are consumed
// whether the reduction succeeds or fails.
bool VarParser::EvalOp(OperatorQueue& operators, ValueQueue& values, TokenPtr& out)
{
    ClearOnExit clearOnExit{operators, values};
    const auto fail = [&out] {
        out = Token::CreateInvalid();
        return false;
    };

    for (size_t i = 0; i < values.size(); ++i)
    {
        if (!values[i])
        {
            KRW_FAILED_CHECK("val", "");
            return fail();
        }
    }

    bool isCall = false;
    std::wstring functionName;
    if (!values.empty() && values.front()->type == TokenType::FUNCTION)
    {
        isCall = true;
        // Taken off the front so that the operators below see arguments only.
        functionName = values.pop_front()->literal;
    }
    // Built only when a call or a comma needs it: a deque allocates as soon as it exists.
    std::optional<TokenDeque> argumentStore;
    const auto arguments = [&argumentStore]() -> TokenDeque& {
        if (!argumentStore)
            argumentStore.emplace();
        return *argumentStore;
    };

    if (operators.empty())
    {
        if (isCall)
        {
            // Arguments are handed over as they stand: a bare name in f(x) reaches EvalFunctionOp
            // as an IDENTIFIER token, not as its value. For f() the list is created empty.
            while (!values.empty())
                arguments().push_back(values.pop_front());
            return EvalFunctionOp(functionName, std::move(arguments()), out) || fail();
        }
        if (values.size() == 1)
        {
            out = ResolveIdentifier(std::move(values.front()));
            return true;
        }
        if (values.empty())
        {
            out = Token::CreateBlank();
            return true;
        }
        // Both cases fail; the condition only decides whether the failure is logged.
        if (!(IsContainer(*values.front()) && values.size() >= 3))
            krw::Log(krw::LogType::Info, L"invalid expression: no ops, but 2+ values");
        return fail();
    }

    while (!operators.empty())
    {
        const TokenType op = operators.pop_front();
        if (op == TokenType::COMMA)
        {
            if (values.empty())
                return fail();
            // All operators before the comma have been folded into the front value by now, so it
            // is the finished argument. Without a call the gathered values are dropped, and (1, 2)
            // gives 2.
            arguments().push_back(values.pop_front());
        }
        else if (IsPrefixOperator(op))
        {
            if (values.empty())
                return fail();
            TokenPtr result;
            if (!EvalPrefixOp(op, ResolveIdentifier(values.pop_front()), result))
                return fail();
            values.push_front(std::move(result));
        }
        else
        {
            if (values.size() < 2)
            {
                krw::Log(krw::LogType::Info, L"invalid expression: lack of values");
                return fail();
            }
            // Both operands leave the queue before either is looked up, and the left name is
            // looked up first.
            TokenPtr lhs = values.pop_front();
            TokenPtr rhs = values.pop_front();
            lhs = ResolveIdentifier(std::move(lhs));
            rhs = ResolveIdentifier(std::move(rhs));
            // A prefix operator right after an infix one belongs to the right operand.
            if (!operators.empty() && IsPrefixOperator(operators.front()))
            {
                // For 1 - -2 the operators are "-" and the unary minus. Negating 2 first gives 1 -
                // (-2) = 3; left to the next round, the unary minus would negate 1 - 2 and give 1.
                TokenPtr prefixed;
                if (!EvalPrefixOp(operators.pop_front(), rhs, prefixed))
                    return fail();
                rhs = std::move(prefixed);
            }
            TokenPtr result;
            if (!EvalInfixOp(lhs, op, rhs, result))
                return fail();
            values.push_front(std::move(result));
        }
    }

    // Values left over mean that an operator was missing between them, as in 1 2 + 3.
    if (values.size() != 1)
        return fail();
    if (isCall)
    {
        // No comma follows the last argument, so it is still in the queue.
        arguments().push_back(values.pop_front());
        return EvalFunctionOp(functionName, std::move(arguments()), out) || fail();
    }
    out = std::move(values.front());
    return true;
}

bool VarParser::EvalPrefixOp(TokenType op, const TokenPtr& operand, TokenPtr& out)
{
    // Set first, so that every failing return below leaves an INVALID token.
    out = Token::CreateInvalid();
    if (!operand)
    {
        KRW_FAILED_CHECK("val_", "");
        return false;
    }
    switch (op)
    {
    case TokenType::UNARY_PLUS:
        if (!operand->IsNumber())
            return false;
        // A copy, so that the result is a token of its own and not the operand's, which other
        // holders may share.
        out = std::make_shared<Token>(*operand);
        return true;
    case TokenType::UNARY_MINUS:
        if (!operand->IsNumber())
            return false;
        out = Token::CreateNumberOfType(operand->type, -operand->number);
        return true;
    case TokenType::UNARY_NOT:
        if (!operand->IsBool())
            return false;
        out = Token::CreateBool(operand->type == TokenType::BFALSE);
        return true;
    default:
        return false;
    }
}

bool VarParser::EvalInfixOp(const TokenPtr& lhs_, TokenType op, const TokenPtr& rhs_, TokenPtr& out)
{
    if (!(lhs_ && rhs_))
    {
        out = Token::CreateInvalid();
        KRW_FAILED_CHECK("lhs_ && rhs_", "");
        return false;
    }
    const Token& lhs = *lhs_;
    const Token& rhs = *rhs_;
    const bool numbers = lhs.IsNumber() && rhs.IsNumber();
    const bool integers = lhs.type == TokenType::INTEGER && rhs.type == TokenType::INTEGER;
    const bool bools = lhs.IsBool() && rhs.IsBool();
    const double l = lhs.number;
    const double r = rhs.number;
    // The calculation runs in double and the result type is applied afterwards: with two INTEGER
    // operands 7 / 2 is 3.5 and becomes 3, while 7 / 2.0 stays 3.5.
    const auto arithmetic = [&](double value) {
        out = Token::CreateNumberOfType(Token::ResultNumberType(lhs, rhs), value);
        return true;
    };
    const auto integer = [&](int32_t value) {
        out = Token::CreateNumberOfType(TokenType::INTEGER, double(value));
        return true;
    };
    const auto boolean = [&](bool value) {
        out = Token::CreateBool(value);
        return true;
    };

    switch (op)
    {
    case TokenType::PLUS:
        if (numbers)
            return arithmetic(l + r);
        if (lhs.type == TokenType::STRING && rhs.type == TokenType::STRING)
        {
            // The left closing quote and the right opening quote go; the outer pair stays.
            std::wstring literal = lhs.literal;
            // Both empty checks matter: pop_back on an empty string is undefined, and substr(1) on
            // an empty view throws.
            if (!literal.empty())
                literal.pop_back();
            literal.append(rhs.literal.empty() ? std::wstring_view() : std::wstring_view(rhs.literal).substr(1));
            out = std::make_shared<Token>(TokenType::STRING, std::move(literal));
            return true;
        }
        break;
    case TokenType::MINUS:
        if (numbers)
            return arithmetic(l - r);
        break;
    case TokenType::MULTIPLY:
        if (numbers)
            return arithmetic(l * r);
        break;
    case TokenType::DIVIDE:
        if (numbers)
            return arithmetic(l / r);
        break;
    case TokenType::MODULO:
        // The result of fmod takes the sign of the left operand: -7 and 3 give -1.
        if (numbers)
            return arithmetic(std::fmod(l, r));
        break;
    case TokenType::POWER:
        if (numbers)
        {
            // The result is an INTEGER even for FLOAT operands, so 2.5 to the power 2 is 6.25 and
            // becomes 6.
            out = Token::CreateNumberOfType(TokenType::INTEGER, std::pow(l, r));
            return true;
        }
        break;
    case TokenType::LESS:
        if (numbers)
            return boolean(l < r);
        break;
    case TokenType::GREATER:
        if (numbers)
            return boolean(l > r);
        break;
    case TokenType::LESS_EQUAL:
        if (numbers)
            return boolean(l <= r);
        break;
    case TokenType::GREATER_EQUAL:
        if (numbers)
            return boolean(l >= r);
        break;
    case TokenType::BIT_OR:
        // A FLOAT operand makes the bit operators and shifts fail; it is not truncated to fit.
        if (integers)
            return integer(IntegerOf(lhs) | IntegerOf(rhs));
        break;
    case TokenType::BIT_AND:
        if (integers)
            return integer(IntegerOf(lhs) & IntegerOf(rhs));
        break;
    case TokenType::SHIFT_LEFT:
        if (integers)
        {
            // Shifting as unsigned avoids signed overflow, and the mask keeps the count within 0
            // to 31, since a shift by 32 or more is undefined. A count of 33 shifts by 1, so 1
            // becomes 2.
            const uint32_t shifted = uint32_t(IntegerOf(lhs)) << (uint32_t(IntegerOf(rhs)) & 31u);
            return integer(static_cast<int32_t>(shifted));
        }
        break;
    case TokenType::SHIFT_RIGHT:
        if (integers)
            return integer(IntegerOf(lhs) >> (uint32_t(IntegerOf(rhs)) & 31u));
        break;
    case TokenType::OR:
        // Unlike "&&", this has no shortcut: the right side has been evaluated even when the left
        // is true.
        if (bools)
            return boolean(lhs.type == TokenType::BTRUE || rhs.type == TokenType::BTRUE);
        break;
    case TokenType::AND:
        // EvalWith queues "&&" only after finding its left side true, so on that path the right
        // operand decides.
        if (bools)
            return boolean(lhs.type == TokenType::BTRUE && rhs.type == TokenType::BTRUE);
        break;
    case TokenType::EQUAL:
        // Equality takes operands of any type, so unlike the other operators it does not fail on a
        // mismatch.
        return boolean(Token::IsValueEqual(lhs, rhs));
    case TokenType::NOT_EQUAL:
        return boolean(!Token::IsValueEqual(lhs, rhs));
    default:
        break;
    }
    // Reached when the operator does not accept these operand types, such as a string plus a
    // number.
    out = Token::CreateInvalid();
    return false;
}

} // namespace Calc
