/*
 * Implements the argument checks, failure answers and token access that the built-in functions
 * share. A built-in runs ArgsAre first and only then reads its arguments through the accessors,
 * which check nothing themselves.
 */
#include "builtins/BuiltinCall.h"

#include "expr/VarParser.h"
#include "foundation/Helper.h"

namespace krw::Builtins {

using Calc::Token;
using Calc::TokenType;

bool IsKind(const Token& token, uint32_t kinds)
{
    switch (token.type)
    {
    case TokenType::INTEGER:
    case TokenType::FLOAT: return (kinds & Number) != 0;
    case TokenType::STRING: return (kinds & String) != 0;
    case TokenType::LIST: return (kinds & List) != 0 && dynamic_cast<const Calc::ListToken*>(&token);
    case TokenType::HASH_MAP: return (kinds & HashMap) != 0 && dynamic_cast<const Calc::HashMapToken*>(&token);
    case TokenType::UNDEFINED: return (kinds & Undefined) != 0;
    // Token types without a case of their own pass only for the exact Any mask; String | List, for
    // instance, refuses an INVALID token.
    default: return kinds == Any;
    }
}

bool ArgsAre(const Args& args, std::initializer_list<uint32_t> kinds)
{
    // Comparing the sizes first keeps args[i] in range below.
    if (args.size() != kinds.size())
        return false;
    size_t i = 0;
    for (uint32_t kind : kinds)
    {
        if (!args[i] || !IsKind(*args[i], kind))
            return false;
        ++i;
    }
    return true;
}

Result InvalidInput(Calc::VarParser& parser)
{
    parser.AddInvalidInputError();
    return Token::CreateInvalid();
}

Result Fail(Calc::VarParser& parser, std::wstring text)
{
    parser.AddErrorInfo(std::move(text));
    return Token::CreateInvalid();
}

// The static_cast relies on the dynamic_cast in IsKind having confirmed the token's class.
Calc::ListToken& ListOf(const Calc::TokenPtr& token) { return static_cast<Calc::ListToken&>(*token); }

Calc::HashMapToken& HashMapOf(const Calc::TokenPtr& token) { return static_cast<Calc::HashMapToken&>(*token); }

int32_t IntOf(const Token& number) { return Calc::TruncateToInt32(number.number); }

std::wstring TextOf(const Token& string) { return NHelper::unquoteString(string.literal); }

std::wstring KeyTextOf(const Token& key)
{
    // Only a STRING has quotes to strip, so the literal "1" and the INTEGER 1 both give the key 1.
    return key.type == TokenType::STRING ? TextOf(key) : key.ToString();
}

} // namespace krw::Builtins
