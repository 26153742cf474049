/*
 * Recognises number, percent and quoted words in token lists and reads colours from them. The
 * check functions only answer yes or no, and checkStringIsNumber is the base of the numeric ones.
 * The conversions depend on it: numberWordToInt tests nothing itself, so the colour readers call
 * it only on words that passed. Hexadecimal colours take a separate path through leadingHexDigits,
 * which getColourFromTokens uses directly and getRGBFromTokens through readSignedHex.
 */
#include "foundation/Helper.h"

#include <charconv>
#include <cwctype>
#include <optional>

namespace NHelper {

namespace {

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool isQuotedWord(const std::wstring& word)
{
    return word.size() >= 2 && word.front() == L'"' && word.back() == L'"';
}

// The token checks call this first and rely on short-circuiting, so a negative or too large index
// makes them answer false instead of reading outside the list.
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
    // The word must have passed checkStringIsNumber, so only digits stand before the point. The
    // fraction is dropped, not rounded: "-3.7" reads 3 and returns -3.
    for (; i < word.size() && word[i] != L'.'; ++i)
        value = value * 10 + int32_t(word[i] - L'0');
    return negative ? -value : value;
}

int hexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return int(c - L'0');
    if (c >= L'a' && c <= L'f')
        return int(c - L'a' + 10);
    if (c >= L'A' && c <= L'F')
        return int(c - L'A' + 10);
    return -1;
}

// The leading hexadecimal digits, up to the first other character; nullopt when there is
// none. Six or eight digits always fit.
std::optional<uint32_t> leadingHexDigits(std::wstring_view digits)
{
    uint32_t value = 0;
    size_t i = 0;
    for (; i < digits.size() && hexDigit(digits[i]) >= 0; ++i)
        value = value * 16 + uint32_t(hexDigit(digits[i]));
    if (i == 0)
        return std::nullopt;
    return value;
}

// The standard signed base-16 reading: leading white space, a sign and a "0x" in front of
// a digit are taken, then the leading digits; nullopt when no digit is read.
std::optional<int32_t> readSignedHex(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(wint_t(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    // The prefix is skipped only in front of a digit. Otherwise the "0" is itself the number and
    // the "x" ends it, so "0xg" reads as 0.
    if (i + 2 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X') &&
        hexDigit(text[i + 2]) >= 0)
        i += 2;
    const std::optional<uint32_t> value = leadingHexDigits(text.substr(i));
    if (!value)
        return std::nullopt;
    // The caller passes six characters, so the value has at most 24 bits and neither the cast nor
    // the negation can overflow.
    return negative ? -int32_t(*value) : int32_t(*value);
}

} // namespace

// Accepts an optional sign, one to eight integer digits and at most one point with any number of
// digits behind it. "5." and "+12.50" pass; "", "-", ".5" and "1.2.3" do not. Leading zeros count
// towards the eight, the limit that keeps numberWordToInt within 32 bits.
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
    // std::from_chars takes a minus sign but no plus, so "+50%" would otherwise read as 0.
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

// Fails if one index lies outside the list or names a word that is no number. An empty index list
// passes.
bool checkTokensAreNumbers(TokenList tokens, const std::vector<int32_t>& indices)
{
    for (int32_t index : indices)
        if (!indexInside(tokens, index) || !checkStringIsNumber(tokens[size_t(index)]))
            return false;
    return true;
}

// Goes by the sign character, not the value, so "-0" is refused too.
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

// Tries the "#" form in the one token at start, then three or four number tokens from there on.
// one_token is set only for the "#" form, and failed when neither form fits or start is outside
// the list. Number components are not limited to 0..255 here.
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
        // "0x" and the rest read in base 16: the reading stops at the first character that
        // is not a digit, and with none "0x" reads as 0.
        const uint32_t value = leadingHexDigits(std::wstring_view(word).substr(1)).value_or(0);
        // Eight digits carry alpha in the lowest byte: "#11223344" splits into 17, 34, 51 and 68.
        // The seven-character form has none and gets 255. With "#12G456" the reading stops at G,
        // so the value is 18 and the components are 0, 0 and 18.
        if (word.size() == 9)
            result.colour = CoreMath::Colour(float(value >> 24), float((value >> 16) & 0xFF),
                                             float((value >> 8) & 0xFF), float(value & 0xFF));
        else
            result.colour = CoreMath::Colour(float((value >> 16) & 0xFF), float((value >> 8) & 0xFF),
                                             float(value & 0xFF), 255.f);
        return result;
    }
    if (i + 2 < tokens.size() && checkStringsAreNumbers(tokens.subspan(i, 3)))
    {
        // Whatever number directly follows the three is taken as alpha; without one, alpha is 255.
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
        const std::optional<int32_t> value = readSignedHex(std::wstring_view(first).substr(1));
        if (!value)
            return {};
        // Splits the value by division: "#FF8000" is 16744448, which gives 255, then 65408 % 256 =
        // 128, then 0.
        return {*value / 65536, (*value / 256) % 256, *value % 256};
    }
    // Unlike getColourFromTokens, this needs exactly three words, so a fourth number gives the
    // default result.
    if (words.size() == 3 && !first.starts_with(L'#') && checkStringsAreNumbers(words))
        return {numberWordToInt(words[0]), numberWordToInt(words[1]), numberWordToInt(words[2])};
    return {};
}

} // namespace NHelper
