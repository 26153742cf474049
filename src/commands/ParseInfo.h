#pragma once
// ParseInfo: the command record every command handler takes: the line, its tokens (the
// command word first) and where it came from.

#include "commands/CommandResult.h"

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
    bool is_skippable_line = false;
    int32_t previous_command_result = CMD_OK;

    // Empty line and command texts, no tokens.
    ParseInfo() = default;
    // A record for a command line the engine runs itself: the trimmed line, split into
    // tokens at white space; a double-quoted text stays one token, quotes included. The
    // source is the engine (parse type 1, no parser).
    explicit ParseInfo(std::wstring_view commandLine);

    // Splits a command line into its tokens as the constructor does.
    static std::vector<std::wstring> SplitTokens(std::wstring_view commandLine);
};

} // namespace krw
