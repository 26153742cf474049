#pragma once
// CommandTable: the engine's script commands, one shared NCommand member per row in table
// order. Constructing it registers every row with the command manager (createCommand), so
// only the command manager's Init builds it. The rows themselves are listed once, in
// CommandTableRows.inc.

#include "commands/Command.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace krw {

// What one row of the table says, as written there (a maximum of 0 still reads 0).
struct CommandRow
{
    std::string_view member;
    std::wstring_view name;
    int32_t minTokens;
    int32_t maxTokens;
    int32_t isPrefix;
    std::wstring_view suffix;
};

inline constexpr CommandRow kCommandRows[] = {
#define KRW_COMMAND_ROW(member, name, minTokens, maxTokens, isPrefix, suffix) \
    {#member, name, minTokens, maxTokens, isPrefix, suffix},
#include "commands/CommandTableRows.inc"
#undef KRW_COMMAND_ROW
};

inline constexpr size_t kCommandRowCount = std::size(kCommandRows);

struct CommandTable
{
    CommandTable();
    CommandTable(const CommandTable&) = delete;
    CommandTable& operator=(const CommandTable&) = delete;

    // The members in table order (null where registration failed).
    std::vector<std::shared_ptr<NCommand>> InTableOrder() const;

#define KRW_COMMAND_ROW(member, name, minTokens, maxTokens, isPrefix, suffix) std::shared_ptr<NCommand> member;
#include "commands/CommandTableRows.inc"
#undef KRW_COMMAND_ROW
};

} // namespace krw
