#pragma once
// CCommandMgr: the command manager. It owns the command table and the maps through which
// a script line finds its command by the first word, and it applies the game's command
// configuration file (Config/ + the Settings attribute CommandFile): further names, one per
// language, for commands, object-type words and command options, the names of the language
// in the Settings attribute lang being the current ones. The engine core creates it and
// runs Init once at start-up; afterwards it is only read, on the core thread.

#include "commands/StringConfiguration.h"
#include "foundation/Singleton.h"
#include "objects/NType.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace krw {

class NCommand;
struct CommandTable;

class CCommandMgr : public CoreUtility::Singleton<CCommandMgr>
{
public:
    // Object type -> the configured words of that type ("all", "backlog", "camera" and the
    // words of the creating commands). Init builds it; empty until then.
    using TypeMap = std::unordered_map<NType, StringConfiguration>;
    using CommandMap = std::unordered_map<std::wstring, std::shared_ptr<NCommand>>;

    // The lookup maps. Keys are compared exactly (case-sensitive).
    struct Data
    {
        // Option key -> its names (from the file's CmdOptions).
        std::unordered_map<std::wstring, StringConfiguration> cmdOptionMap;
        // Type word -> its names (from the file's Types, then the creating commands).
        std::unordered_map<std::wstring, StringConfiguration> typeStringMap;
        // Registered name -> command, every command; a later registration replaces.
        CommandMap cmdMap;
        // Every name a script may write for a command that is not a prefix command: the
        // registered names, their variant forms and the aliases. The first command to
        // claim a name keeps it.
        CommandMap cmdNameMap;
        // Registered name -> prefix command; the first registration keeps it.
        CommandMap prefixCmdMap;
        // The commands of prefixCmdMap in registration order, the order dispatch tries them.
        std::vector<std::shared_ptr<NCommand>> prefixCmdOrder;
        TypeMap typeMap;
    };

    CCommandMgr();
    virtual ~CCommandMgr();

    // Registers the command table, selects the language (Settings@lang, "jap" written into
    // settings.xml when missing), reads and applies the command file and builds the type
    // map. False ends the engine's start: settings.xml not savable, no command file (no
    // CommandFile, missing, refused or unreadable), a file that does not parse, or a Types
    // word that is neither a fixed type word nor a creating command.
    bool Init();
    bool IsInitialised() const { return _initialised; }

    // The command table; null (after a failed check) before Init.
    CommandTable* Commands();

    Data& GetData() { return _data; }
    const Data& GetData() const { return _data; }
    const TypeMap& GetTypeMap() const { return _data.typeMap; }
    TypeMap& GetTypeMap() { return _data.typeMap; }

    // The object type whose configured words include the word exactly as written,
    // NType::undefined when none does; the three fixed type words are tried first, then
    // the creating commands in table order. Purely lexical: the word is never evaluated,
    // so checking the form of a text (a variable name) cannot run an expression inside it.
    NType GetTypeFromWord(const std::wstring& word) const;

    // The types the type map holds, in the order lookups visit them.
    static std::span<const NType> TypeOrder();

private:
    Data _data;
    std::unique_ptr<CommandTable> _commands;
    bool _initialised = false;
};

} // namespace krw
