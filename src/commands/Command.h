#pragma once
// NCommand: one script command: its names, the bounds of its token count, whether it is
// matched by prefix, and its handler. The command table creates every record once at
// start-up (createCommand); the command configuration then renames it. Records are shared
// by the table and the command manager's name maps and do not change during play.

#include "commands/StringConfiguration.h"
#include "foundation/CommandResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace krw {

struct ParseInfo;

class NCommand
{
public:
    using ExecFunc = std::function<CommandResult(const ParseInfo&)>;

    // A maximum of 0 means exactly the minimum; a minimum of -1 switches both bounds off.
    NCommand(const std::wstring& name, ExecFunc execfunc, std::vector<std::wstring> variants, int32_t minTokens,
             int32_t maxTokens, int32_t isPrefix);

    // The token count lies within the bounds and the first token passes the name test. An
    // empty list never matches.
    bool checkCommandMatch(const std::vector<std::wstring>& tokens) const;
    // A prefix command: the token begins with one of the accepted names; any other: the
    // token is one of them. Case-sensitive.
    bool checkNameMatch(std::wstring_view token) const;

    // Makes the name the current one and rebuilds the accepted names from the registered
    // name (with its variants) and the new name. An empty name changes nothing.
    void Reset_WithCommandToken(const std::wstring& newTokenName);
    // The configuration's main name becomes current and every non-empty name of it an
    // alias, in the configuration's order. An empty main name changes nothing.
    void Reset_WithStringConfiguration(const StringConfiguration& configuration);
    // Accepts the name and the name with each variant. Unless this is a prefix command, every
    // accepted name then also finds the command through the manager's name map, where no
    // other command holds it yet.
    void AddAlias(const std::wstring& name);

    // (matched, result). Runs the handler when the segment matches, logs the results that
    // have a message, parks the source parser on a background fetch and returns a parser
    // left in TRY_WAIT_CMDFIN to PARSE_CONT. Not matched always comes with CMD_OK.
    std::pair<bool, CommandResult> try_ExecuteCommand(const ParseInfo& info) const;

    int32_t GetMinTokens() const { return _min_tokens; }
    int32_t GetMaxTokens() const { return _max_tokens; }
    const std::vector<std::wstring>& GetVariants() const { return _variants; }
    // The current name: the one messages print and the system writes into the command lines
    // it builds itself.
    const std::wstring& GetTokenName() const { return _token_name; }
    const std::wstring& GetRegisteredName() const { return _registered_name; }
    const StringConfiguration& GetStringConfiguration() const { return _string_configuration; }
    // Every accepted name: the registered name, it with each variant, then each alias
    // followed by it with each variant.
    const std::vector<std::wstring>& GetNames() const { return _names; }
    // The accepted names without their variant forms.
    const std::unordered_set<std::wstring>& GetNameSet() const { return _name_set; }
    bool IsPrefix() const { return _is_prefix != 0; }
    bool HasHandler() const { return static_cast<bool>(_execfunc); }

private:
    void LogResult(CommandResult result, const ParseInfo& info) const;

    int32_t _min_tokens;
    int32_t _max_tokens;
    std::vector<std::wstring> _variants;
    std::wstring _token_name;
    std::wstring _registered_name;
    StringConfiguration _string_configuration;
    std::vector<std::wstring> _names;
    std::unordered_set<std::wstring> _name_set;
    int32_t _is_prefix;
    ExecFunc _execfunc;
};

// Changes whenever any command's accepted names change (a record made, renamed or given an
// alias): what was worked out from command names stays valid while it stays the same.
uint64_t CommandNamesGeneration();

// Creates a record and enters it into the command manager's maps: always into cmdMap
// (replacing an earlier record of the name); a prefix command into prefixCmdMap, any other
// into cmdNameMap under its name and the name with each variant, where these two never
// replace an entry. Without a command manager: a failed check and null.
std::shared_ptr<NCommand> createCommand(const std::wstring& name, NCommand::ExecFunc execfunc,
                                        std::vector<std::wstring> variants, int32_t minTokens, int32_t maxTokens,
                                        int32_t isPrefix);

} // namespace krw
