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

// Each row's member and handler, in table order beside kCommandRows. The constructor walks the
// two arrays in one loop: a constant table and a short function rather than one statement per
// row, which made a function of several hundred calls that took the compiler minutes.
using CommandHandler = CommandResult (*)(const ParseInfo&);
struct CommandBinding
{
    std::shared_ptr<NCommand> CommandTable::*member;
    CommandHandler handler;
};

constexpr CommandBinding kCommandBindings[] = {
#define KRW_COMMAND_ROW(member, name, minTokens, maxTokens, isPrefix, suffix) \
    {&CommandTable::member, &NCommands::Execute_##member},
#include "commands/CommandTableRows.inc"
#undef KRW_COMMAND_ROW
};
static_assert(std::size(kCommandBindings) == kCommandRowCount);

} // namespace

CommandTable::CommandTable()
{
    for (size_t i = 0; i < kCommandRowCount; ++i) {
        const CommandRow& row = kCommandRows[i];
        this->*kCommandBindings[i].member = createCommand(std::wstring(row.name), kCommandBindings[i].handler,
                                                          VariantsOf(row.suffix), row.minTokens, row.maxTokens,
                                                          row.isPrefix);
    }
}

std::vector<std::shared_ptr<NCommand>> CommandTable::InTableOrder() const
{
    std::vector<std::shared_ptr<NCommand>> members;
    members.reserve(kCommandRowCount);
    for (const CommandBinding& binding : kCommandBindings)
        members.push_back(this->*binding.member);
    return members;
}

} // namespace krw
