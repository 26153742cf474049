#pragma once
// NReadLineTracker: which lines of a script the player has already seen, kept across runs
// in the global save document under its top-level ReadTracker element:
//
//   <ReadTracker>
//     <Script name="/scripts/start.txt">
//       <start-end start="1" end="40"/>
//       ...
//
// The main parser owns one and asks it for every line it reads; text skipping that is
// meant for read text only stops at the first line it has not seen. A range first -> end
// covers the lines first <= L < end: the end line itself stays unread until the range
// grows past it. Ranges never overlap; a line that closes the gap between two ranges
// joins them.
//
// The ranges live in the parser (Parser::_read_ranges); these functions work on them and
// know nothing of parsers: the parser decides whether its lines are tracked (the main
// parser, in gameplay mode) and where the document comes from.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace krw {

class SysVars;

namespace NReadLineTracker {

// First line -> end line.
using Ranges = std::map<int32_t, int32_t>;

// The range a line falls in (or the one it would extend) and whether the line counts as
// read. first and end are 0 when there is no range at all.
struct LineRead
{
    int32_t first = 0;
    int32_t end = 0;
    bool read = false;
};

// ---- On a document (the global save's root) ---------------------------------------------

// Replaces the ranges by those stored for the script (the ReadTracker element is added when
// missing). False when no Script element names the script. Every child element of the
// Script element is one range, its attributes read as numbers (0 when missing or not a
// number); of two ranges with the same start the first one read is kept.
bool Load(Ranges& ranges, pugi::xml_node document, std::wstring_view scriptPath);
// Replaces the script's Script element (or appends one) by the ranges, ascending, and logs it.
void Save(const Ranges& ranges, pugi::xml_node document, std::wstring_view scriptPath);
// The same without the log line.
void WriteRanges(const Ranges& ranges, pugi::xml_node document, std::wstring_view scriptPath);

// ---- Per line -----------------------------------------------------------------------------

// The range at the line and its read flag, joining the range that ends at the line with the
// next one when that starts right after it. With no ranges the line starts one (line to
// line); a caller that keeps stored ranges loads them first. Before the first line (line
// 0) there is nothing to ask: no range, not read, nothing recorded.
LineRead IsLineRead(Ranges& ranges, int32_t line);
// Re-decides the system variables' text read method for the line from its read flag and
// vn_sysTextNormalForce, vn_sysTextSkipOn, vn_sysTextAutoOn and vn_sysTextReadVersion,
// then records the line as read. Nothing happens before the first line.
void UpdateSkipMode(Ranges& ranges, SysVars& sysvars, int32_t line, std::wstring_view scriptPath);

} // namespace NReadLineTracker

} // namespace krw
