#pragma once
// Calc::Token: the value of every expression and script variable, and every lexical
// element of an expression. Always held by std::shared_ptr; containers hold their
// elements the same way.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Calc {

// The numbers are written into save data: never renumber, never reuse a gap.
enum class TokenType : int32_t
{
    UNDEFINED = 0,
    INVALID = 1,
    BLANK = 2,
    OBJECT = 3,
    INTEGER = 4,
    FLOAT = 5,
    STRING = 6,
    IDENTIFIER = 7,
    FUNCTION = 8,
    LIST = 9,
    HASH_MAP = 10,
    ASSIGN = 11,
    PLUS = 12,
    MINUS = 13,
    NOT = 14,
    MULTIPLY = 15,
    DIVIDE = 16,
    MODULO = 17,
    UNARY_PLUS = 18,
    UNARY_MINUS = 19,
    UNARY_NOT = 20,
    LESS = 25,
    GREATER = 26,
    LESS_EQUAL = 27,
    GREATER_EQUAL = 28,
    POWER = 29,
    BIT_OR = 30,
    BIT_AND = 31,
    OR = 32,
    AND = 33,
    SHIFT_LEFT = 34,
    SHIFT_RIGHT = 35,
    EQUAL = 36,
    NOT_EQUAL = 37,
    COMMA = 38,
    PAREN_OPEN = 39,
    PAREN_CLOSE = 40,
    BRACKET_OPEN = 43,
    BRACKET_CLOSE = 44,
    LET = 45,
    BTRUE = 46,
    BFALSE = 47,
};

// How many containers may nest inside one another before a recursive container operation
// (copy, equality, saving) gives up. A list can end up holding itself (variables hand out
// their own token), and unbounded recursion would overflow the stack.
inline constexpr int32_t MaxContainerNesting = 100;

// The value truncated toward zero to 32 bits; NaN, infinities and values outside the
// 32-bit range give -2147483648 (what the hardware's truncating conversion yields, without
// the undefined behaviour of a C++ cast).
int32_t TruncateToInt32(double value);

// The value of a number word (optional sign, digits, optional point and digits) read at
// single precision and widened to double; nothing when it does not read or when a
// non-zero word underflows the normal single-precision range.
std::optional<double> SinglePrecisionValue(std::wstring_view word);

struct Token;
using TokenPtr = std::shared_ptr<Token>;
using TokenDeque = std::deque<TokenPtr>;

struct Token
{
    TokenType type = TokenType::UNDEFINED;
    std::wstring literal;
    // The value of INTEGER and FLOAT tokens; 0 on every other kind, so saved data is stable.
    double number = 0.0;

    Token() = default;
    Token(TokenType type, std::wstring literal, double number = 0.0);
    Token(const Token&) = default;
    Token& operator=(const Token&) = default;
    virtual ~Token() = default;

    // A deep copy that shares no token with this one. Containers nested deeper than
    // MaxContainerNesting give one error line and INVALID.
    std::shared_ptr<Token> Clone() const;
    // Kind and literal (numbers: kind and value); containers element by element. Past
    // MaxContainerNesting: one error line and false.
    bool IsEqual(const Token& other) const;

    // The recursive workers behind Clone and IsEqual; containers override them. depth is
    // the number of containers above this token. A null copy / TooDeep means the walk
    // went past MaxContainerNesting.
    enum class Comparison { Equal, Unequal, TooDeep };
    virtual std::shared_ptr<Token> CloneNested(int32_t depth) const;
    virtual Comparison IsEqualNested(const Token& other, int32_t depth) const;

    static TokenPtr CreateUndefined();
    static TokenPtr CreateInvalid();
    static TokenPtr CreateBlank();
    static TokenPtr CreateTrue();
    static TokenPtr CreateFalse();
    static TokenPtr CreateBool(bool value);
    // INTEGER for an integral finite value (out of the 32-bit range: -2147483648), FLOAT
    // otherwise.
    static TokenPtr CreateNumber(double value);
    // Exactly the given kind; INTEGER values are truncated by TruncateToInt32.
    static TokenPtr CreateNumberOfType(TokenType type, double value);
    // A STRING whose literal is the text in double quotes (nothing escaped).
    static TokenPtr CreateString(std::wstring_view text);
    // A copy of the STRING token when its literal reads back as one string literal: no
    // double quote inside stands without a backslash before it, and the text does not end
    // in a backslash. Otherwise the information line "{} is an invalid string. returning
    // empty string." and an empty STRING. The test is lexical: the text is never evaluated,
    // so text taken from data cannot run anything.
    static TokenPtr CreateValidString(const Token& string);
    // The token a settings or argument text denotes: blank text, a number word, a quoted
    // text, true/false/undefined; anything else is INVALID with an error line.
    static TokenPtr Str2Token(std::wstring_view text);

    // INTEGER when both are INTEGER, else FLOAT.
    static TokenType ResultNumberType(const Token& lhs, const Token& rhs);
    // The equality of "==": numbers by value across INTEGER and FLOAT, containers element
    // by element (key by key), everything else by kind and literal.
    static bool IsValueEqual(const Token& lhs, const Token& rhs);

    bool IsNumber() const { return type == TokenType::INTEGER || type == TokenType::FLOAT; }
    bool IsBool() const { return type == TokenType::BTRUE || type == TokenType::BFALSE; }
    bool IsSameType(const Token& other) const;

    // The number of an INTEGER or FLOAT; any other kind is a failed check and 0.
    double GetNumber() const;
    // The value of an INTEGER; any other kind is a failed check and 0.
    int32_t GetInteger() const;
    std::wstring GetTypeString() const;
    static std::wstring GetTypeString(TokenType type);
    // The text that stands for the value in script text: INTEGER in decimal, FLOAT as
    // "%f" writes it, a STRING without its quotes, every other kind its literal.
    std::wstring ToString() const;
    // ToString, with a STRING put back into double quotes.
    std::wstring ToQuotedString() const;
};

struct ListToken : Token
{
    TokenDeque elements;

    ListToken();
    std::shared_ptr<Token> CloneNested(int32_t depth) const override;
    Comparison IsEqualNested(const Token& other, int32_t depth) const override;
};

struct HashMapToken : Token
{
    std::unordered_map<std::wstring, TokenPtr> entries;

    HashMapToken();
    std::shared_ptr<Token> CloneNested(int32_t depth) const override;
    Comparison IsEqualNested(const Token& other, int32_t depth) const override;
};

} // namespace Calc
