// The string built-ins: substrings, suffix removal, numbers to and from text, pattern
// counting and the removal of inline markup tags.
//
// Texts are the unquoted text of STRING arguments, one character per code point. A
// backslash and the character after it form an escape pair, which krSubstring and the
// counting form of krRemoveSuffix treat as one character and never split. Texts cut out of
// a string pass Token::CreateValidString, so a result that would not read back as one
// string literal becomes the empty string.

#include "builtins/BuiltinCall.h"
#include "expr/VarParser.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace krw {

using Calc::Token;
using Calc::TokenType;
using namespace Builtins;

namespace {

constexpr wchar_t kEscape = L'\\';

Result ValidString(const std::wstring& text) { return Token::CreateValidString(*Token::CreateString(text)); }

// Calls visit(character, index) for each character of the text, an escape pair being one
// character; a backslash that is the text's last unit is no character. Stops when visit
// answers false.
template <typename Visit>
void ForEachCharacter(std::wstring_view text, Visit visit)
{
    int64_t index = 0;
    for (size_t pos = 0; pos < text.size(); ++index)
    {
        size_t units = 1;
        if (text[pos] == kEscape)
        {
            if (pos + 1 >= text.size())
                return;
            units = 2;
        }
        if (!visit(text.substr(pos, units), index))
            return;
        pos += units;
    }
}

Result process_krSubstring(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String, Number, Number}))
        return InvalidInput(parser);
    const std::wstring text = TextOf(*args[0]);
    const int32_t start = IntOf(*args[1]);
    const int32_t length = IntOf(*args[2]);
    // The bound counts every unit while the walk counts escape pairs once: a range that
    // passes the last character but not the last unit gives the shorter text there is.
    if (start < 0 || length < 0 || int64_t(start) + length > int64_t(text.size()))
        return InvalidInput(parser);
    // One walk finds the units of the characters start .. start + length - 1; they are
    // copied as one range.
    const int64_t end = int64_t(start) + length;
    // Before the first backslash every unit is one character.
    if (text.find(kEscape) >= size_t(end))
        return ValidString(text.substr(size_t(start), size_t(length)));
    size_t from = text.size();
    size_t pos = 0;
    for (int64_t index = 0; pos < text.size() && index < end; ++index)
    {
        const size_t units = text[pos] == kEscape ? 2 : 1;
        if (pos + units > text.size())
            break; // a backslash that is the last unit is no character
        if (index == start)
            from = pos;
        pos += units;
    }
    from = std::min(from, pos);
    return ValidString(text.substr(from, pos - from));
}

Result RemoveCount(const std::wstring& text, const Token& countArg, Calc::VarParser& parser)
{
    const int32_t count = IntOf(countArg);
    if (count < 0 || int64_t(count) > int64_t(text.size()))
        return InvalidInput(parser);
    int64_t keep = -int64_t(count);
    for (wchar_t c : text)
        keep += c != kEscape ? 1 : 0;
    std::wstring result;
    if (keep > 0)
    {
        ForEachCharacter(text, [&](std::wstring_view character, int64_t index) {
            result += character;
            return index + 1 < keep;
        });
    }
    return ValidString(result);
}

// The suffix is compared unit by unit, escape pairs not taken together.
Result RemoveSuffixText(const std::wstring& text, const std::wstring& suffix, Calc::VarParser& parser)
{
    if (!NHelper::strContainsStrAtEnd(text, suffix))
        return InvalidInput(parser);
    return ValidString(text.substr(0, text.size() - suffix.size()));
}

Result process_krRemoveSuffix(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String, Number | String}))
        return InvalidInput(parser);
    const std::wstring text = TextOf(*args[0]);
    if (args[1]->IsNumber())
        return RemoveCount(text, *args[1], parser);
    return RemoveSuffixText(text, TextOf(*args[1]), parser);
}

// "%f" (six decimals, rounded there, never an exponent), then cut to the digits asked for
// without a second rounding, or padded with zeros past six.
Result process_krNumberToString(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {Number}) && !ArgsAre(args, {Number, Number}))
        return InvalidInput(parser);
    std::wstring text = fmt::format(L"{:f}", args[0]->number);
    if (args.size() == 1)
        return Token::CreateString(text);
    const int32_t digits = IntOf(*args[1]);
    if (digits < 0)
        return InvalidInput(parser);
    const size_t point = text.find(L'.');
    if (point == std::wstring::npos) // nan, inf: no decimals to cut or pad
        return Token::CreateString(text);
    const size_t decimals = text.size() - point - 1;
    if (digits == 0)
        text.resize(point);
    else if (size_t(digits) <= decimals)
        text.resize(point + 1 + size_t(digits));
    else
        text.append(size_t(digits) - decimals, L'0');
    return Token::CreateString(text);
}

// Single precision, as every number text of a script: 99999999 reads as 100000000.
Result process_krStringToNumber(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String}))
        return InvalidInput(parser);
    const std::wstring text = TextOf(*args[0]);
    if (!NHelper::checkStringIsNumber(text))
        return InvalidInput(parser);
    const std::optional<double> value = Calc::SinglePrecisionValue(text);
    if (!value)
        return InvalidInput(parser); // underflows single precision
    return Token::CreateNumber(*value);
}

// Every start position counts, so occurrences may overlap ("aa" is in "aaaa" three times).
Result process_krSubstringCount(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String, String}))
        return InvalidInput(parser);
    const std::wstring text = TextOf(*args[0]);
    const std::wstring pattern = TextOf(*args[1]);
    if (text.empty())
        return Token::CreateNumberOfType(TokenType::INTEGER, 0);
    if (pattern.empty())
        return InvalidInput(parser);
    int32_t count = 0;
    for (size_t pos = text.find(pattern); pos != std::wstring::npos; pos = text.find(pattern, pos + 1))
        ++count;
    return Token::CreateNumberOfType(TokenType::INTEGER, count);
}

// Drops everything from a "<" to the next ">" (an unclosed tag to the end). Backslashes are
// ordinary characters here: an escaped bracket opens or closes a tag all the same.
Result process_krStringRemoveFormat(const Args& args, Calc::VarParser& parser)
{
    if (!ArgsAre(args, {String}))
        return InvalidInput(parser);
    const std::wstring text = TextOf(*args[0]);
    std::wstring result;
    result.reserve(text.size());
    bool inTag = false;
    for (wchar_t c : text)
    {
        if (c == L'<')
            inTag = true;
        else if (inTag)
            inTag = c != L'>';
        else
            result += c;
    }
    return ValidString(result);
}

} // namespace

void CVarParserMgr::RegisterStringFunctions()
{
    const std::pair<const wchar_t*, Result (*)(const Args&, Calc::VarParser&)> entries[] = {
        {L"krSubstring", process_krSubstring},
        {L"krRemoveSuffix", process_krRemoveSuffix},
        {L"krNumberToString", process_krNumberToString},
        {L"krStringToNumber", process_krStringToNumber},
        {L"krSubstringCount", process_krSubstringCount},
        {L"krStringRemoveFormat", process_krStringRemoveFormat},
    };
    for (const auto& [name, func] : entries)
        AddFunction(name, FunctionEntry{func, false, false});
}

} // namespace krw
