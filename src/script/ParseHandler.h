#pragma once
// ParseHandler: line handling. Its module state is the line being handled right now and
// where it came from; messages and creation places read them. The line handling itself
// (comments, segments, substitution, dispatch) sets them as it goes.

#include <string>
#include <string_view>

namespace krw::ParseHandler {

// Sets the current parse line and its source (empty: no source given).
void SetCurParseLine(std::wstring_view line, std::wstring_view source);
const std::wstring& GetCurParseLine();
const std::wstring& GetCurParseSource();
// "line: {}" with the current parse line, then ", source: {}" when the source is known.
std::wstring GetCurParseLineInfo();

} // namespace krw::ParseHandler
