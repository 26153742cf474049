// Identifiers, indexing and function calls: where the evaluator meets variables and
// built-in functions through its resolver.

#include "expr/IVarResolver.h"
#include "expr/VarParser.h"

#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace Calc {

// The result is never null: with no resolver, or a null answer from it, a fresh UNDEFINED token
// stands in. The error is recorded for an UNDEFINED token the resolver returned itself as well.
TokenPtr VarParser::EvalIdentifier(const std::wstring& name, bool forWrite)
{
    TokenPtr value = _resolver ? _resolver->getVariableValue(name, forWrite) : nullptr;
    if (!value)
        value = Token::CreateUndefined();
    if (value->type == TokenType::UNDEFINED)
        AddErrorInfo(fmt::format(L"identifier: '{}' is undefined.", name));
    return value;
}

// Expects exactly two values, the container and then the key; only the key is resolved here. Every
// false return leaves out as the INVALID token set first.
bool VarParser::EvalIndex(ValueQueue values, TokenPtr& out)
{
    out = Token::CreateInvalid();
    if (values.size() != 2 || !values[0] || !values[1] || !IsContainer(*values[0]))
        return false;
    const TokenPtr container = values[0];
    const TokenPtr key = ResolveIdentifier(values[1]);

    if (container->type == TokenType::LIST)
    {
        if (!key->IsNumber())
            return false;
        const int32_t index = TruncateToInt32(key->number);
        const auto* list = dynamic_cast<const ListToken*>(container.get());
        const size_t count = list ? list->elements.size() : 0;
        if (index >= 0 && size_t(index) < count)
        {
            const TokenPtr& element = list->elements[size_t(index)];
            if (!element)
            {
                KRW_FAILED_CHECK("element", "");
                return false;
            }
            out = element;
            return true;
        }
        // An empty list needs its own text because count is unsigned and count - 1 would wrap
        // round. With three elements, index 3 reports [0, 2].
        if (count == 0)
            AddErrorInfo(fmt::format(L"index: '{}' out of range. list empty", index));
        else
            AddErrorInfo(fmt::format(L"index: '{}' out of range: [0, {}]", index, count - 1));
        return false;
    }

    std::wstring keyText;
    if (key->type == TokenType::STRING)
        keyText = NHelper::unquoteString(key->literal);
    else if (key->IsNumber())
        keyText = key->ToString(); // m[1] finds "1", m[2.5] finds "2.500000"
    else
        return false;
    const auto* map = dynamic_cast<const HashMapToken*>(container.get());
    if (map)
    {
        auto found = map->entries.find(keyText);
        if (found != map->entries.end() && found->second)
        {
            out = found->second;
            return true;
        }
    }
    // Unlike a bad list index, a missing key or a null entry counts as success: out is UNDEFINED
    // and no error is recorded.
    out = Token::CreateUndefined();
    return true;
}

// Sets out on every path: UNDEFINED without a resolver, INVALID after a null result. An UNDEFINED
// or INVALID result from the function is still handed over, but the answer is false.
bool VarParser::EvalFunctionOp(const std::wstring& name, TokenDeque arguments, TokenPtr& out)
{
    if (!_resolver)
    {
        out = Token::CreateUndefined();
        return false;
    }
    TokenPtr result = _resolver->getFunctionEval(name, std::move(arguments));
    if (!result)
    {
        out = Token::CreateInvalid();
        KRW_FAILED_CHECK("res", "");
        return false;
    }
    out = std::move(result);
    return out->type != TokenType::UNDEFINED && out->type != TokenType::INVALID;
}

} // namespace Calc
