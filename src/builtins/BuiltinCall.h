#pragma once
// The calling convention every built-in function follows, in one place.
//
// A built-in gets its evaluated arguments and the evaluating parser and returns a new
// token (or, for the ones that change their first argument, that argument itself). It
// checks the argument count first, then the kind of each argument in order; the first
// check that fails decides the failure. A failure adds one error-information text to the
// parser ("invalid input", or the family's own text) and answers a new INVALID token;
// nothing is changed before every check has passed. No built-in answers an empty pointer,
// and none logs unless its family says so.
//
//   if (!Builtins::ArgsAre(args, {Kind::List, Kind::Number}))
//       return Builtins::InvalidInput(parser);

#include "expr/Token.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace Calc {
class VarParser;
}

namespace krw::Builtins {

using Args = Calc::TokenDeque;
using Result = Calc::TokenPtr;

// The kinds an argument may have; combine with | for "either".
enum Kind : uint32_t
{
    Number = 1u << 0,  // INTEGER or FLOAT
    String = 1u << 1,
    List = 1u << 2,
    HashMap = 1u << 3,
    Undefined = 1u << 4,
    Any = 0xFFFFFFFFu, // any token at all
};

// Whether the token is one of the kinds (a List or HashMap also holds its container).
bool IsKind(const Calc::Token& token, uint32_t kinds);
// Exactly as many arguments as kinds, each of its kind.
bool ArgsAre(const Args& args, std::initializer_list<uint32_t> kinds);

// "invalid input" into the parser's error information; a new INVALID token.
Result InvalidInput(Calc::VarParser& parser);
// The family's own text into the parser's error information; a new INVALID token.
Result Fail(Calc::VarParser& parser, std::wstring text);

// The container of a token that passed IsKind as List / HashMap.
Calc::ListToken& ListOf(const Calc::TokenPtr& token);
Calc::HashMapToken& HashMapOf(const Calc::TokenPtr& token);

// A number used as an integer: truncated toward zero to 32 bits (out of range and NaN:
// INT32_MIN, which every bound check refuses).
int32_t IntOf(const Calc::Token& number);
// A STRING's text: the literal without its enclosing quotes, escaped quotes plain.
std::wstring TextOf(const Calc::Token& string);
// The text a key argument (STRING or number) names in a hash map: the same text that
// indexing and element assignment use, so m[1] and a key argument 1 meet at "1".
std::wstring KeyTextOf(const Calc::Token& key);

} // namespace krw::Builtins
