#pragma once
// Line dispatch and the localised command words. ExecuteLine hands one command segment to
// the command that matches it; the other functions let handlers read the option keys and
// object-type words of the command configuration instead of comparing fixed texts. Every
// function reaches the command manager itself and answers as for an empty configuration
// while none exists.

#include "foundation/CommandResult.h"
#include "objects/NType.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace krw {

class NCommand;
struct ParseInfo;

// An empty line: CMD_OK, nothing logged. Otherwise the command found under the first token
// in the name map; only a first token that no name holds is offered to the prefix commands,
// in table order. A segment no command takes is logged as "unmatched line: '{}'": an
// error with CMD_UNMATCHED_LINE while the script setting errorOnNoCommandMatch holds, else
// a warning with CMD_OK. The error is followed by the source position of ExecuteLine.
CommandResult ExecuteLine(const ParseInfo& info);

// The command a segment's first token names, found once for a segment run again and again.
// It stays the command the name map holds for the token while CommandNamesGeneration() stays
// at generation.
struct NamedCommand
{
    std::shared_ptr<NCommand> command;
    uint64_t generation = 0;
};
// The command the name map holds for the token; none while there is no such name.
NamedCommand FindNamedCommand(const std::wstring& token);
// ExecuteLine with the command of the first token found before: taken as it is while the
// command names have not changed since, else looked up again.
CommandResult ExecuteLine(const ParseInfo& info, const NamedCommand& named);

// The token (without the suffix, which must end it) is one of the option's accepted words.
// False for an option the configuration does not list.
bool IsCmdOption(std::wstring_view token, const std::wstring& key, std::wstring_view suffix = {});
// IsCmdOption of the token at the index; false past the end.
bool IsCmdOptionAt(std::span<const std::wstring> tokens, int32_t index, const std::wstring& key);
// The option's word in the selected language. An option the configuration does not list
// is an error line ("unknown key: '{}'", once per key) and answers "unknown_option".
std::wstring GetCmdOption(const std::wstring& key);

// The object type whose accepted words hold the token after quote removal and brace
// substitution; NType::undefined when none does.
// A token as the script means it: unquoted, with its braces replaced by the values they name
// (only unquoted while no expression manager exists).
std::wstring EvaluatedToken(const std::wstring& token);
// The number a token begins with (0 where it begins with none), and that number truncated
// toward zero.
double NumberOfToken(const std::wstring& token);
int32_t TruncatedIntegerOf(const std::wstring& token);
// Whether the token at index exists and is a number.
bool IsNumberTokenAt(std::span<const std::wstring> tokens, size_t index);

NType GetTypeFromString(const std::wstring& token);
// The type's word in the selected language; a type without configuration its built-in name.
std::wstring GetTypeString(NType type);

} // namespace krw
