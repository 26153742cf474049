#include "commands/ParseInfo.h"

#include "foundation/Helper.h"

namespace krw {

ParseInfo::ParseInfo(std::wstring_view commandLine)
    : line(NHelper::trim(commandLine)), line_non_parsed(line), tokens(SplitTokens(line)), parse_type(1)
{
}

std::vector<std::wstring> ParseInfo::SplitTokens(std::wstring_view commandLine)
{
    std::vector<std::wstring> result;
    std::wstring current;
    bool inQuotes = false;
    bool hasToken = false;
    for (wchar_t c : commandLine)
    {
        if (c == L'"')
            inQuotes = !inQuotes;
        if (!inQuotes && NHelper::isTrimmableSpace(c))
        {
            if (hasToken)
                result.push_back(std::move(current));
            current.clear();
            hasToken = false;
            continue;
        }
        current.push_back(c);
        hasToken = true;
    }
    if (hasToken)
        result.push_back(std::move(current));
    return result;
}

} // namespace krw
