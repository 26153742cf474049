#pragma once
// TemporaryParseInfo: a command line that is not read from a script file but handed to the
// parser manager by a button, a key trigger, an event, Lua, a timer or an inline command,
// to run on behalf of a source parser, at once or queued until after the parsers' turns.

#include "script/ParseHandler.h"

#include <cstdint>
#include <utility>

namespace krw {

struct TemporaryParseInfo : ParseHandler::ParseInfo
{
    TemporaryParseInfo() = default;
    explicit TemporaryParseInfo(ParseHandler::ParseInfo info) : ParseHandler::ParseInfo(std::move(info)) {}

    // The parser the line runs for; -1 (the base parser of the current screen space) is
    // resolved when the line is pushed.
    int32_t source_parser_unique_id = -1;
    // The temporary id, -1 until the line is queued.
    int32_t unique_id = -1;
    // The source parser waits until the line has left the queue.
    bool block_source_parser_until_finished = false;
    // The line is a save or quickSave command: saves leave it out.
    bool is_save_command = false;
};

} // namespace krw
