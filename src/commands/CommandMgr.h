#pragma once
// CCommandMgr: the table of script commands with their handlers, token-count bounds and
// name variants, and the command configuration under Config/. The engine core creates it
// once (a manager that already exists is kept) and initialises it; the object manager,
// then this one are the first managers destroyed at close.

#include "commands/StringConfiguration.h"
#include "foundation/Singleton.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace krw {

class CCommandMgr : public CoreUtility::Singleton<CCommandMgr>
{
public:
    CCommandMgr();
    virtual ~CCommandMgr();

    // Registers the command table and applies the command configuration; false ends the
    // engine's start. The table and the configuration arrive with the command subsystem,
    // so there is nothing yet that can fail.
    bool Init();
    bool IsInitialised() const { return _initialised; }

    // Object type value -> the configured words of that type ("all", "backlog", "camera"
    // and the words of the creating commands). Init fills it from the command configuration;
    // it is empty until then.
    using TypeMap = std::unordered_map<uint8_t, StringConfiguration>;
    const TypeMap& GetTypeMap() const { return _typeMap; }
    TypeMap& GetTypeMap() { return _typeMap; }

    // The object type whose configured words include the word exactly as written, 0 when
    // none does. Purely lexical: the word is never evaluated, so checking the form of a
    // text (a variable name) cannot run an expression inside it.
    uint8_t GetTypeFromWord(const std::wstring& word) const;

private:
    bool _initialised = false;
    TypeMap _typeMap;
};

} // namespace krw
