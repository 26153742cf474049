#pragma once
// NCommands: the handlers of the script commands, one static member per row of the
// command table (Execute_ followed by the row's member name). Each takes the ParseInfo of
// one command segment, whose token count the table has already checked against the
// command's bounds, and answers a CommandResult.
//
// The definitions live with their command family in commands/script/, commands/entity/,
// commands/media/ and commands/map/.

#include "foundation/CommandResult.h"

namespace krw {

struct ParseInfo;

class NCommands
{
public:
#define KRW_COMMAND_ROW(member, name, minTokens, maxTokens, isPrefix, suffix) \
    static CommandResult Execute_##member(const ParseInfo& info);
#include "commands/CommandTableRows.inc"
#undef KRW_COMMAND_ROW
};

} // namespace krw
