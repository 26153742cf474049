/*
 * Builds, copies, compares and prints the values that expressions work on. Text and raw numbers
 * enter through the Create functions and Str2Token, which settle kind, literal and number
 * together; ToString turns the result back into text. Clone, IsEqual and IsValueEqual start a
 * recursive walk at depth 0, pass the depth down by one per container, and alone report a walk
 * that went too deep, so one failure logs one line. IsEqual keeps INTEGER and FLOAT apart, while
 * IsValueEqual compares them by value.
 */
#include "expr/Token.h"

#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"

#include <cfloat>
#include <charconv>
#include <optional>
#include <cmath>
#include <fmt/format.h>
#include <fmt/xchar.h>

namespace Calc {

using namespace std::string_view_literals;

namespace {

// The location is the caller's, so the error line names the public operation that gave up and not
// this helper.
void LogNestingTooDeep(std::string_view location, std::wstring_view operation)
{
    krw::Log(krw::LogType::Error,
             krw::AppendSourceLocation(
                 fmt::format(L"{} failed: containers nested deeper than {} levels (does a container hold itself?)",
                             operation, MaxContainerNesting),
                 location));
}

// Type is a plain field, so a token marked LIST need not be a ListToken; such a token reads as an
// empty list. The static gives that case an object that outlives the returned reference.
const TokenDeque& ElementsOf(const Token& token)
{
    static const TokenDeque s_none;
    const auto* list = dynamic_cast<const ListToken*>(&token);
    return list ? list->elements : s_none;
}

const std::unordered_map<std::wstring, TokenPtr>& EntriesOf(const Token& token)
{
    static const std::unordered_map<std::wstring, TokenPtr> s_none;
    const auto* map = dynamic_cast<const HashMapToken*>(&token);
    return map ? map->entries : s_none;
}

// Compares two possibly empty element pointers with the given comparison of present ones.
template <typename Compare>
Token::Comparison ComparePointers(const TokenPtr& lhs, const TokenPtr& rhs, Compare compare)
{
    // Two empty pointers are equal and an empty one never equals a present one, so the comparison
    // below can dereference both.
    if (!lhs || !rhs)
        return (!lhs && !rhs) ? Token::Comparison::Equal : Token::Comparison::Unequal;
    return compare(*lhs, *rhs);
}

// Numbers are handled before the kinds are compared, which makes INTEGER 2 equal to FLOAT 2.0 at
// any depth, inside lists and maps too. NaN equals nothing, itself included.
Token::Comparison ValueEqualNested(const Token& lhs, const Token& rhs, int32_t depth)
{
    using C = Token::Comparison;
    if (lhs.IsNumber() && rhs.IsNumber())
        return lhs.number == rhs.number ? C::Equal : C::Unequal;
    if (lhs.type != rhs.type)
        return C::Unequal;
    const auto nested = [depth](const Token& a, const Token& b) { return ValueEqualNested(a, b, depth + 1); };
    if (lhs.type == TokenType::LIST)
    {
        // Stops the walk when containers hold themselves. The outermost container has depth 0, so
        // 100 nested levels are compared and the 101st gives TooDeep.
        if (depth >= MaxContainerNesting)
            return C::TooDeep;
        const TokenDeque& a = ElementsOf(lhs);
        const TokenDeque& b = ElementsOf(rhs);
        if (a.size() != b.size())
            return C::Unequal;
        // The first result other than Equal ends the walk, so a difference found early gives
        // Unequal even if a later element would have been too deep.
        for (size_t i = 0; i < a.size(); ++i)
            if (C result = ComparePointers(a[i], b[i], nested); result != C::Equal)
                return result;
        return C::Equal;
    }
    if (lhs.type == TokenType::HASH_MAP)
    {
        if (depth >= MaxContainerNesting)
            return C::TooDeep;
        const auto& a = EntriesOf(lhs);
        const auto& b = EntriesOf(rhs);
        if (a.size() != b.size())
            return C::Unequal;
        // One direction is enough: the sizes match and keys are unique, so when each key of a is
        // found in b, b has no key left over.
        for (const auto& [key, value] : a)
        {
            auto found = b.find(key);
            if (found == b.end())
                return C::Unequal;
            if (C result = ComparePointers(value, found->second, nested); result != C::Equal)
                return result;
        }
        return C::Equal;
    }
    return lhs.literal == rhs.literal ? C::Equal : C::Unequal;
}

} // namespace

// The upper bound is exclusive because 2147483648.0 is the first value that no longer fits:
// 2147483647.9 gives 2147483647, -3.7 gives -3, and 3000000000 gives -2147483648.
int32_t TruncateToInt32(double value)
{
    // The negated test also sends NaN to the fallback.
    if (!(value >= -2147483648.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Reading as float rounds the value before it is widened: "16777217" gives 16777216, and "0.1"
// gives about 0.100000001.
std::optional<double> SinglePrecisionValue(std::wstring_view word)
{
    std::string narrow;
    narrow.reserve(word.size());
    bool nonZeroDigit = false;
    for (wchar_t c : word)
    {
        if (c == L'+')
            continue; // from_chars takes no plus sign
        narrow.push_back(static_cast<char>(c));
        // Remembers whether the word denotes something other than zero, so that "0.000" can be
        // told from a tiny number that rounded to zero.
        nonZeroDigit = nonZeroDigit || (c >= L'1' && c <= L'9');
    }
    float value = 0.0f;
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    // The whole word must be consumed; trailing characters or a value too large for a float give
    // nothing.
    if (error != std::errc{} || end != narrow.data() + narrow.size())
        return std::nullopt;
    // FLT_MIN is the smallest normal float, so a subnormal result is refused too, while a true
    // zero passes.
    if (nonZeroDigit && !(std::fabs(value) >= FLT_MIN))
        return std::nullopt;
    return static_cast<double>(value);
}

Token::Token(TokenType type_, std::wstring literal_, double number_)
    : type(type_), literal(std::move(literal_)), number(number_)
{
}

std::shared_ptr<Token> Token::Clone() const
{
    // A null result means some branch went too deep. The caller then gets INVALID in place of the
    // whole value, never a partly filled copy and never null.
    if (TokenPtr copy = CloneNested(0))
        return copy;
    LogNestingTooDeep(KRW_LOCATION, L"Calc::Token::Clone");
    return CreateInvalid();
}

bool Token::IsEqual(const Token& other) const
{
    const Comparison result = IsEqualNested(other, 0);
    if (result == Comparison::TooDeep)
        LogNestingTooDeep(KRW_LOCATION, L"Calc::Token::IsEqual");
    return result == Comparison::Equal;
}

// Copies only the Token part, so a container type must override this or its copy would lose its
// elements. The depth is ignored because a plain token adds no level.
std::shared_ptr<Token> Token::CloneNested(int32_t) const { return std::make_shared<Token>(*this); }

// Also the first step of the container overrides, which compare elements only after kind and
// literal match here. Numbers skip the literal, since their value lives in number.
Token::Comparison Token::IsEqualNested(const Token& other, int32_t) const
{
    if (type != other.type)
        return Comparison::Unequal;
    if (IsNumber())
        return number == other.number ? Comparison::Equal : Comparison::Unequal;
    return literal == other.literal ? Comparison::Equal : Comparison::Unequal;
}

// A new token is made on each call because tokens are shared by pointer and may be changed in
// place; one common instance would carry a change to its other holders. The literal is the text
// ToString returns for these kinds.
TokenPtr Token::CreateUndefined() { return std::make_shared<Token>(TokenType::UNDEFINED, std::wstring(L"undefined"sv)); }
TokenPtr Token::CreateInvalid() { return std::make_shared<Token>(TokenType::INVALID, std::wstring(L"invalid"sv)); }
TokenPtr Token::CreateBlank() { return std::make_shared<Token>(TokenType::BLANK, std::wstring()); }
TokenPtr Token::CreateTrue() { return std::make_shared<Token>(TokenType::BTRUE, std::wstring(L"true"sv)); }
TokenPtr Token::CreateFalse() { return std::make_shared<Token>(TokenType::BFALSE, std::wstring(L"false"sv)); }
TokenPtr Token::CreateBool(bool value) { return value ? CreateTrue() : CreateFalse(); }

// The kind follows from the value: 4.0 becomes INTEGER 4, 4.5 stays FLOAT, and NaN or an infinity
// is FLOAT. The literal stays empty because ToString formats the number.
TokenPtr Token::CreateNumber(double value)
{
    if (!std::isfinite(value) || std::trunc(value) != value)
        return std::make_shared<Token>(TokenType::FLOAT, std::wstring(), value);
    return std::make_shared<Token>(TokenType::INTEGER, std::wstring(), double(TruncateToInt32(value)));
}

// Unlike CreateNumber, keeps the kind the caller has chosen: FLOAT with 4.0 stays FLOAT, and
// INTEGER with 3.5 becomes 3.
TokenPtr Token::CreateNumberOfType(TokenType type, double value)
{
    if (type == TokenType::INTEGER)
        value = double(TruncateToInt32(value));
    return std::make_shared<Token>(type, std::wstring(), value);
}

TokenPtr Token::CreateString(std::wstring_view text)
{
    return std::make_shared<Token>(TokenType::STRING, NHelper::quoteString(text));
}

TokenPtr Token::CreateValidString(const Token& string)
{
    // The tokenizer's string rule: a literal ends at the first quote without a backslash
    // before it, so the text is one literal exactly when its only unescaped quote is the
    // closing one.
    const std::wstring& literal = string.literal;
    // The size test comes first: it protects front and back on an empty literal and rejects a lone
    // quote, which would otherwise count as both opening and closing one.
    bool valid = string.type == TokenType::STRING && literal.size() >= 2 && literal.front() == L'"' &&
                 literal.back() == L'"';
    if (valid)
    {
        const std::wstring_view inner = std::wstring_view(literal).substr(1, literal.size() - 2);
        // A quote at the very start of the inner text has no backslash before it and fails. So
        // a\"b between quotes passes and a"b does not.
        for (size_t i = 0; valid && i < inner.size(); ++i)
            valid = inner[i] != L'"' || (i > 0 && inner[i - 1] == L'\\');
        // A backslash at the end would escape the closing quote and leave the literal open.
        valid = valid && (inner.empty() || inner.back() != L'\\');
    }
    if (valid)
        return std::make_shared<Token>(string.type, string.literal, string.number);
    krw::Log(krw::LogType::Info, fmt::format(L"{} is an invalid string. returning empty string.", literal));
    return CreateString(L"");
}

// Surrounding blanks are dropped first, and the words are matched case-sensitively. A number word
// that cannot be read skips the other branches and reaches the error line at the end.
TokenPtr Token::Str2Token(std::wstring_view text)
{
    const std::wstring trimmed = NHelper::trim(text);
    if (trimmed.empty())
        return CreateBlank();
    if (NHelper::checkStringIsNumber(trimmed))
    {
        if (std::optional<double> value = SinglePrecisionValue(trimmed))
            return CreateNumber(*value);
        // An underflowing number word is as unusable as any other unknown text.
    }
    else if (trimmed.front() == L'"')
    {
        // Without the size test a single quote character would pass as a complete string. Only the
        // outer quotes are examined here.
        if (trimmed.size() >= 2 && trimmed.back() == L'"')
            return std::make_shared<Token>(TokenType::STRING, trimmed);
        return CreateInvalid();
    }
    else if (trimmed == L"true")
        return CreateTrue();
    else if (trimmed == L"false")
        return CreateFalse();
    else if (trimmed == L"undefined")
        return CreateUndefined();

    krw::Log(krw::LogType::Error,
             KRW_WITH_LOCATION(fmt::format(L"Calc::Token::Str2Token failed for: '{}'", text)));
    return CreateInvalid();
}

TokenType Token::ResultNumberType(const Token& lhs, const Token& rhs)
{
    return (lhs.type == TokenType::INTEGER && rhs.type == TokenType::INTEGER) ? TokenType::INTEGER
                                                                              : TokenType::FLOAT;
}

bool Token::IsValueEqual(const Token& lhs, const Token& rhs)
{
    const Comparison result = ValueEqualNested(lhs, rhs, 0);
    if (result == Comparison::TooDeep)
        LogNestingTooDeep(KRW_LOCATION, L"Calc::Token::IsValueEqual");
    return result == Comparison::Equal;
}

// BTRUE and BFALSE are separate kinds, so the second test is what makes true and false the same
// type. INTEGER and FLOAT still count as different.
bool Token::IsSameType(const Token& other) const
{
    return type == other.type || (IsBool() && other.IsBool());
}

double Token::GetNumber() const
{
    if (!IsNumber())
    {
        KRW_FAILED_CHECK("(type == TokenType::INTEGER || type == TokenType::FLOAT)",
                         NHelper::toUtf8(L"type: " + GetTypeString()));
        return 0.0;
    }
    return number;
}

int32_t Token::GetInteger() const
{
    if (type != TokenType::INTEGER)
    {
        KRW_FAILED_CHECK("type == TokenType::INTEGER", NHelper::toUtf8(L"type: " + GetTypeString()));
        return 0;
    }
    return TruncateToInt32(number);
}

std::wstring Token::GetTypeString() const { return GetTypeString(type); }

// Gives names for messages. Operators, brackets and the other kinds without a case share "other",
// so the result cannot be mapped back to a kind.
std::wstring Token::GetTypeString(TokenType type)
{
    switch (type)
    {
    case TokenType::UNDEFINED: return L"UNDEFINED";
    case TokenType::INVALID: return L"INVALID";
    case TokenType::BLANK: return L"BLANK";
    case TokenType::OBJECT: return L"OBJECT";
    case TokenType::INTEGER: return L"NUMBER (INTEGER)";
    case TokenType::FLOAT: return L"NUMBER (FLOAT)";
    case TokenType::STRING: return L"STRING";
    case TokenType::IDENTIFIER: return L"IDENTIFIER";
    case TokenType::LIST: return L"LIST";
    case TokenType::HASH_MAP: return L"HASH_MAP";
    case TokenType::BTRUE: return L"BTRUE";
    case TokenType::BFALSE: return L"BFALSE";
    default: return L"other";
    }
}

// Numbers are formatted from number because their literal is empty: INTEGER 7 gives "7" and FLOAT
// 0.5 gives "0.500000". A list or map gives only its literal, not its contents.
std::wstring Token::ToString() const
{
    switch (type)
    {
    case TokenType::INTEGER: return fmt::format(L"{}", TruncateToInt32(number));
    case TokenType::FLOAT: return fmt::format(L"{:f}", number);
    case TokenType::STRING: return NHelper::unquoteString(literal);
    default: return literal;
    }
}

std::wstring Token::ToQuotedString() const
{
    if (type != TokenType::STRING)
        return ToString();
    return NHelper::quoteString(ToString());
}

ListToken::ListToken() : Token(TokenType::LIST, L"LIST") {}

// Recurses through the virtual CloneNested, so nested lists and maps are copied by their own
// overrides.
std::shared_ptr<Token> ListToken::CloneNested(int32_t depth) const
{
    if (depth >= MaxContainerNesting)
        return nullptr;
    auto copy = std::make_shared<ListToken>();
    // Assigning through the base copies kind, literal and number but leaves the elements to the
    // loop, which must clone them rather than share their pointers.
    static_cast<Token&>(*copy) = static_cast<const Token&>(*this);
    for (const TokenPtr& element : elements)
    {
        // Empty slots are kept so positions do not shift, and are handled apart because a null
        // from CloneNested means too deep.
        if (!element)
        {
            copy->elements.push_back(nullptr);
            continue;
        }
        TokenPtr elementCopy = element->CloneNested(depth + 1);
        if (!elementCopy)
            return nullptr;
        copy->elements.push_back(std::move(elementCopy));
    }
    return copy;
}

// The depth is tested before anything else, so two lists that hold themselves end in TooDeep
// instead of recursing without end.
Token::Comparison ListToken::IsEqualNested(const Token& other, int32_t depth) const
{
    if (depth >= MaxContainerNesting)
        return Comparison::TooDeep;
    if (Comparison base = Token::IsEqualNested(other, depth); base != Comparison::Equal)
        return base;
    const TokenDeque& theirs = ElementsOf(other);
    if (elements.size() != theirs.size())
        return Comparison::Unequal;
    const auto nested = [depth](const Token& a, const Token& b) { return a.IsEqualNested(b, depth + 1); };
    for (size_t i = 0; i < elements.size(); ++i)
        if (Comparison result = ComparePointers(elements[i], theirs[i], nested); result != Comparison::Equal)
            return result;
    return Comparison::Equal;
}

HashMapToken::HashMapToken() : Token(TokenType::HASH_MAP, L"HASH_MAP") {}

// Follows the same rules as the list copy: null once the limit is passed, empty values kept under
// their keys, and one failing value abandons the whole map.
std::shared_ptr<Token> HashMapToken::CloneNested(int32_t depth) const
{
    if (depth >= MaxContainerNesting)
        return nullptr;
    auto copy = std::make_shared<HashMapToken>();
    static_cast<Token&>(*copy) = static_cast<const Token&>(*this);
    // The final size is known, so reserving avoids rehashing while the copy fills.
    copy->entries.reserve(entries.size());
    for (const auto& [key, value] : entries)
    {
        if (!value)
        {
            copy->entries.emplace(key, nullptr);
            continue;
        }
        TokenPtr valueCopy = value->CloneNested(depth + 1);
        if (!valueCopy)
            return nullptr;
        copy->entries.emplace(key, std::move(valueCopy));
    }
    return copy;
}

// Entries are matched by key, so iteration order does not matter. Values compare strictly through
// IsEqualNested: INTEGER 1 and FLOAT 1.0 under the same key make the maps unequal here, though
// IsValueEqual accepts them.
Token::Comparison HashMapToken::IsEqualNested(const Token& other, int32_t depth) const
{
    if (depth >= MaxContainerNesting)
        return Comparison::TooDeep;
    if (Comparison base = Token::IsEqualNested(other, depth); base != Comparison::Equal)
        return base;
    const auto& theirs = EntriesOf(other);
    if (entries.size() != theirs.size())
        return Comparison::Unequal;
    const auto nested = [depth](const Token& a, const Token& b) { return a.IsEqualNested(b, depth + 1); };
    for (const auto& [key, value] : entries)
    {
        auto found = theirs.find(key);
        if (found == theirs.end())
            return Comparison::Unequal;
        if (Comparison result = ComparePointers(value, found->second, nested); result != Comparison::Equal)
            return result;
    }
    return Comparison::Equal;
}

} // namespace Calc
