#include "foundation/HelperFormat.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <exception>
#include <string_view>

namespace NHelper {

bool asksForHugeWidth(std::wstring_view pattern, BoundedFields bounded)
{
    bool inField = false;
    size_t number = 0;
    bool inNumber = false;
    // Whether the digits read now are a precision (they follow a ".").
    bool inPrecision = false;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const wchar_t c = pattern[i];
        if (!inField)
        {
            if (c == L'{')
            {
                if (i + 1 < pattern.size() && pattern[i + 1] == L'{')
                    ++i;
                else
                    inField = true;
            }
            continue;
        }
        if (c >= L'0' && c <= L'9')
        {
            if (inPrecision && bounded == BoundedFields::widthOnly)
                continue;
            number = inNumber ? number * 10 + static_cast<size_t>(c - L'0') : static_cast<size_t>(c - L'0');
            inNumber = true;
            if (number > kMaxFieldWidth)
                return true;
            continue;
        }
        inNumber = false;
        inPrecision = c == L'.';
        if (c == L'}')
            inField = false;
    }
    return false;
}

namespace {

template <typename T>
std::optional<std::wstring> FormatOne(const std::wstring& pattern, const T& value)
{
    // A precision cuts a text and is refused by an integer: it makes nothing long, and
    // "{:.100000}" formats a text as it is.
    if (asksForHugeWidth(pattern, BoundedFields::widthOnly))
        return std::nullopt;
    try
    {
        return fmt::format(fmt::runtime(pattern), value);
    }
    catch (const std::exception&)
    {
        // fmt::format_error and std::bad_alloc alike: the text is no usable format.
        return std::nullopt;
    }
}

} // namespace

std::optional<std::wstring> formatBounded(const std::wstring& pattern, const std::wstring& value)
{
    return FormatOne(pattern, value);
}

std::optional<std::wstring> formatBounded(const std::wstring& pattern, int64_t value)
{
    return FormatOne(pattern, value);
}

} // namespace NHelper
