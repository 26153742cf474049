#pragma once
// CommandResult: what a command handler answers, and what the loaders and resource
// managers answer a command that asked them for a file (wait for the fetch, or fail). The
// numbers are part of the parser's contract (and of save data): never renumber.

#include <cstdint>

namespace krw {

enum CommandResult : int32_t
{
    CMD_OK = 0,
    success = CMD_OK,
    CMD_EMPTY_LINE = 1,
    // A branch of an if chain was taken: the following elseif and else lines pass it on.
    CMD_CHAIN_TAKEN = 2,
    // An if or elseif condition was false with no else part: the next elseif is tried,
    // the next else runs.
    CMD_CHAIN_OPEN = 3,
    CMD_IN_BLOCK_COMMENT = 4,
    CMD_FAILED_HANDLED = 7,
    CMD_PLAY_MODE_ONLY = 8,
    CMD_APP_MODE_ONLY = 9,
    CMD_SCRIPT_ONLY = 10,
    CMD_INVALID_SOURCE = 11,
    CMD_ERROR = 12,
    CMD_NOT_IMPLEMENTED = 13,
    CMD_DEPRECATED = 14,
    CMD_INVALID_TOKENS = 15,
    CMD_UNMATCHED_LINE = 16,
    CMD_BROKEN_CONTINUE_INDEX = 17,
    CMD_RETRY = 18,
    CMD_WAIT_FETCH = 19,
};

} // namespace krw
