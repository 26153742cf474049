#include "commands/CommandTable.h"

#include "commands/NCommands.h"

namespace krw {

namespace {

std::vector<std::wstring> VariantsOf(std::wstring_view suffix)
{
    if (suffix.empty())
        return {};
    return {std::wstring(suffix)};
}

} // namespace

CommandTable::CommandTable()
{
#define KRW_COMMAND_ROW(member, name, minTokens, maxTokens, isPrefix, suffix) \
    member = createCommand(name, &NCommands::Execute_##member, VariantsOf(suffix), minTokens, maxTokens, isPrefix);
#include "commands/CommandTableRows.inc"
#undef KRW_COMMAND_ROW
}

std::vector<std::shared_ptr<NCommand>> CommandTable::InTableOrder() const
{
    return {
#define KRW_COMMAND_ROW(member, name, minTokens, maxTokens, isPrefix, suffix) member,
#include "commands/CommandTableRows.inc"
#undef KRW_COMMAND_ROW
    };
}

} // namespace krw
