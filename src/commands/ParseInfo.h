#pragma once
// ParseInfo: the command record every command handler takes: one command segment with
// its tokens (the command word first) and where it came from.

#include "foundation/CommandResult.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace krw {

struct ParseInfo
{
    std::wstring line;
    std::wstring line_non_parsed;
    std::vector<std::wstring> tokens;
    // 0: a line of a script; 1: any other source (a trigger, an event, the engine).
    int32_t parse_type = 0;
    // -1: no parser issued the line.
    int32_t source_parser_unique_id = -1;
    // The line came from a source that names no running script (a key binding, an event, a
    // button whose script has ended): it runs for the base parser, whose id it carries, but
    // no script issued it.
    bool no_source_parser = false;
    bool is_skippable_line = false;
    int32_t previous_command_result = CMD_OK;

    // Empty line and command texts, no tokens.
    ParseInfo() = default;
    // A synthetic command line, so that code outside the line handler can call a handler:
    // the line and unparsed line are the trimmed text, the tokens those of the line
    // handler's tokenizer, the parse type 0 and the source the current parser (-1 while
    // no parser runs).
    explicit ParseInfo(std::wstring_view commandLine);
};

} // namespace krw
