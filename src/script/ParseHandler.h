#pragma once
// ParseHandler: line handling. Its module state is the line being handled right now and
// where it came from; messages and creation places read them. The line handling itself
// (comments, segments, substitution, dispatch) sets them as it goes.

#include <string>
#include <string_view>
#include <vector>

namespace krw::ParseHandler {

// Sets the current parse line and its source (empty: no source given).
void SetCurParseLine(std::wstring_view line, std::wstring_view source);
const std::wstring& GetCurParseLine();
const std::wstring& GetCurParseSource();
// "line: {}" with the current parse line, then ", source: {}" when the source is known.
std::wstring GetCurParseLineInfo();

// Splits a command text at white space. A double quote opens a quoted part that white space
// does not split, closed by the next double quote not preceded by a backslash (or by the
// end of the text). Quote characters stay in their tokens unless quotedStringsApart makes
// each quoted part, quotes included, a token of its own. A token beginning with "//" ends
// the list; with keepCommentTail the rest of the text from it becomes one last token.
std::vector<std::wstring> Tokenize(std::wstring_view text, bool keepCommentTail, bool quotedStringsApart);

} // namespace krw::ParseHandler
