/*
 * Wraps a command value in double quotes and escapes inner ones: say "hi" becomes "say \"hi\"".
 */
#include "input/CommandLineValue.h"

namespace krw {

std::wstring QuoteCommandValue(std::wstring_view value)
{
    std::wstring quoted;
    quoted.reserve(value.size() + 2);
    quoted += L'"';
    for (const wchar_t c : value)
    {
        if (c == L'"')
            quoted += L'\\';
        quoted += c;
    }
    quoted += L'"';
    return quoted;
}

} // namespace krw
