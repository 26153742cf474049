#include "script/ParseHandler.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw::ParseHandler {

namespace {

// Core thread only, like every script line.
std::wstring g_cur_parse_line;
std::wstring g_cur_parse_source;

} // namespace

void SetCurParseLine(std::wstring_view line, std::wstring_view source)
{
    g_cur_parse_line.assign(line);
    g_cur_parse_source.assign(source);
}

const std::wstring& GetCurParseLine() { return g_cur_parse_line; }

const std::wstring& GetCurParseSource() { return g_cur_parse_source; }

std::wstring GetCurParseLineInfo()
{
    std::wstring info = fmt::format(L"line: {}", g_cur_parse_line);
    if (!g_cur_parse_source.empty())
        info += fmt::format(L", source: {}", g_cur_parse_source);
    return info;
}

} // namespace krw::ParseHandler
