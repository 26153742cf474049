#include "foundation/Helper.h"

#include <charconv>

namespace NHelper {

namespace {

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool isQuotedWord(const std::wstring& word)
{
    return word.size() >= 2 && word.front() == L'"' && word.back() == L'"';
}

bool indexInside(TokenList tokens, int32_t index)
{
    return index >= 0 && size_t(index) < tokens.size();
}

// The integer part of a number word, sign included (at most eight digits: no overflow).
int32_t numberWordToInt(std::wstring_view word)
{
    const bool negative = word.front() == L'-';
    size_t i = (word.front() == L'-' || word.front() == L'+') ? 1 : 0;
    int32_t value = 0;
    for (; i < word.size() && word[i] != L'.'; ++i)
        value = value * 10 + int32_t(word[i] - L'0');
    return negative ? -value : value;
}

// All the characters must be hexadecimal digits: a reading that stops at the first other
// character would turn "#GGGGGG" into black.
std::optional<uint32_t> parseHexDigits(std::wstring_view digits)
{
    uint32_t value = 0;
    for (wchar_t c : digits)
    {
        uint32_t digit;
        if (c >= L'0' && c <= L'9')
            digit = uint32_t(c - L'0');
        else if (c >= L'a' && c <= L'f')
            digit = uint32_t(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F')
            digit = uint32_t(c - L'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

bool checkStringIsNumber(std::wstring_view text)
{
    size_t i = 0;
    if (!text.empty() && (text[0] == L'+' || text[0] == L'-'))
        i = 1;
    if (i >= text.size())
        return false;
    int integerDigits = 0;
    bool point = false;
    for (; i < text.size(); ++i)
    {
        const wchar_t c = text[i];
        if (isDigit(c))
        {
            if (!point && ++integerDigits > 8)
                return false;
        }
        else if (c != L'.' || point)
            return false;
        else
            point = true;
    }
    return integerDigits > 0;
}

bool checkStringIsPercent(std::wstring_view text)
{
    return text.size() >= 2 && text.back() == L'%' && checkStringIsNumber(text.substr(0, text.size() - 1));
}

float percentStringToFloat(std::wstring_view text)
{
    if (!checkStringIsPercent(text))
        return 0.f;
    std::wstring_view number = text.substr(0, text.size() - 1);
    if (number.front() == L'+')
        number.remove_prefix(1);
    // A number word is ASCII only, so narrowing keeps every character.
    const std::string narrow(number.begin(), number.end());
    float value = 0.f;
    std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    return value;
}

bool checkStringsAreNumbers(TokenList words)
{
    for (const std::wstring& word : words)
        if (!checkStringIsNumber(word))
            return false;
    return true;
}

bool checkStringsAreQuoted(TokenList words)
{
    for (const std::wstring& word : words)
        if (word.empty() || word.front() != L'"' || word.back() != L'"')
            return false;
    return true;
}

bool checkTokensAreNumbers(TokenList tokens, const std::vector<int32_t>& indices)
{
    for (int32_t index : indices)
        if (!indexInside(tokens, index) || !checkStringIsNumber(tokens[size_t(index)]))
            return false;
    return true;
}

bool checkTokensAreNonNegativeNumbers(TokenList tokens, const std::vector<int32_t>& indices)
{
    for (int32_t index : indices)
        if (!indexInside(tokens, index) || !checkStringIsNumber(tokens[size_t(index)]) ||
            tokens[size_t(index)].front() == L'-')
            return false;
    return true;
}

bool checkTokensArePercents(TokenList tokens, const std::vector<int32_t>& indices)
{
    for (int32_t index : indices)
        if (!indexInside(tokens, index) || !checkStringIsPercent(tokens[size_t(index)]))
            return false;
    return true;
}

bool checkTokensAreQuoted(TokenList tokens, const std::vector<int32_t>& indices)
{
    for (int32_t index : indices)
        if (!indexInside(tokens, index) || !isQuotedWord(tokens[size_t(index)]))
            return false;
    return true;
}

int32_t findFirstNumberIndex(TokenList words)
{
    for (size_t i = 0; i < words.size(); ++i)
        if (checkStringIsNumber(words[i]))
            return int32_t(i);
    return -1;
}

ColourFromTokens getColourFromTokens(TokenList tokens, int32_t start)
{
    ColourFromTokens result;
    if (!indexInside(tokens, start))
    {
        result.failed = true;
        return result;
    }
    const size_t i = size_t(start);
    const std::wstring& word = tokens[i];
    if ((word.size() == 7 || word.size() == 9) && word.front() == L'#')
    {
        result.one_token = true;
        const std::optional<uint32_t> value = parseHexDigits(std::wstring_view(word).substr(1));
        if (!value)
            result.failed = true;
        else if (word.size() == 9)
            result.colour = CoreMath::Colour(float(*value >> 24), float((*value >> 16) & 0xFF),
                                             float((*value >> 8) & 0xFF), float(*value & 0xFF));
        else
            result.colour = CoreMath::Colour(float((*value >> 16) & 0xFF), float((*value >> 8) & 0xFF),
                                             float(*value & 0xFF), 255.f);
        return result;
    }
    if (i + 2 < tokens.size() && checkStringsAreNumbers(tokens.subspan(i, 3)))
    {
        const bool hasAlpha = i + 3 < tokens.size() && checkStringIsNumber(tokens[i + 3]);
        result.colour = CoreMath::Colour(float(numberWordToInt(tokens[i])), float(numberWordToInt(tokens[i + 1])),
                                         float(numberWordToInt(tokens[i + 2])),
                                         hasAlpha ? float(numberWordToInt(tokens[i + 3])) : 255.f);
        return result;
    }
    result.failed = true;
    return result;
}

RGBFromTokens getRGBFromTokens(TokenList words)
{
    if (words.empty())
        return {};
    const std::wstring& first = words.front();
    if (first.size() == 7 && first.front() == L'#')
    {
        const std::optional<uint32_t> value = parseHexDigits(std::wstring_view(first).substr(1));
        if (!value)
            return {};
        return {int32_t(*value / 65536), int32_t((*value / 256) % 256), int32_t(*value % 256)};
    }
    if (words.size() == 3 && !first.starts_with(L'#') && checkStringsAreNumbers(words))
        return {numberWordToInt(words[0]), numberWordToInt(words[1]), numberWordToInt(words[2])};
    return {};
}

} // namespace NHelper
