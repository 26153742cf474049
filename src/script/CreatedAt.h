#pragma once
// The script position that records made now carry as their created_at text (variables on
// every write, parsers, screen spaces, objects through their location component).

#include <string>

namespace krw {

// "{}:{}" with the script path and read line of the parser whose turn is running; while
// parsers exist but none is in its turn (a button's or a trigger's line), "temp. " and
// the current parse-line information; empty without system variables, screen space or
// parser.
std::wstring GetCurCreatedAtText();

} // namespace krw
