#pragma once
// CExternScriptMgr: the embedded Lua state and its bridge to the script. The engine core
// creates it last of all its managers. Nothing of the state is saved, and loading a game
// leaves it alone.
//
// The state opens the base, coroutine, table, string, math and utf8 libraries, and of os
// only clock, date, time and difftime: game Lua reaches no files, processes or debug hooks
// (no io, debug, package, require, dofile or loadfile). Game Lua files come through the
// stream loader (LoadFile).
//
// Lua globals the engine adds (each checks its argument count and kinds, and raises the
// Lua error "input error" otherwise; "string" also takes a number, in its Lua text form):
//   krSignalExternalParseComplete(id)   the parser with that unique id, when it waits in
//                                       WAIT_EXTERNAL_SCRIPT_FINISH, reads on from the end
//                                       of the tick (id truncated toward zero)
//   krCmd(line)                         the line as a temporary line from the source "lua"
//                                       of the parser being parsed (else the base parser)
//   krGetVar(name) -> string            the variable's value as text ("" when it has none)
//   krSetVar(name, value)               "var NAME = VALUE", likewise
//   krSetDataVar(name, value)           "datavar NAME = VALUE" and
//   krSetGlobalVar(name, value)         "globalvar NAME = VALUE" (see SetterLine below)
//   krLog(text)                         an info line
//   krSystemMessage(text)               the SystemMessage command on "[Lua message]\n" + text
//   krSystemError(text)                 the SystemError command on "[Lua error]\n" + text
//   krFileExists(path) -> boolean       whether the resource file (from the top of the
//                                       resources, "/Scripts/a.lua") can be read
//
// Any Lua error throws the state away with every global in it and starts a new one.
//
// Core thread only.

#include "foundation/Singleton.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct lua_State;

namespace krw {

class CExternScriptMgr : public CoreUtility::Singleton<CExternScriptMgr>
{
public:
    CExternScriptMgr();
    virtual ~CExternScriptMgr();

    // Runs Lua source as one chunk. When it ran without error and waitId is not negative,
    // the parser of that unique id is released as krSignalExternalParseComplete releases
    // it. On a compile or run error the chunk (or the name, when one is given) and the Lua
    // message are logged, the state is started anew and the answer is false. Every run
    // logs the state's memory and ends with a full collection.
    bool Load(int32_t waitId, const std::wstring& source, const std::wstring& name = {});
    // Runs a Lua file of the game (default folder "Scripts/"; a leading byte-order mark is
    // dropped), without a wait id. False when it cannot be read (the state is kept) or
    // fails.
    bool LoadFile(const std::wstring& name);
    // Memory the Lua state holds, in KB.
    int32_t MemoryUsedKB() const;

    // Releases the parser of that unique id at the end of the tick, if it then still waits
    // in WAIT_EXTERNAL_SCRIPT_FINISH. Nothing when no such parser waits now.
    static void SignalExternalParseComplete(int32_t uniqueId);

    // The command line a variable setter runs: "<command> NAME = VALUE", each of name and
    // value one token. The name must have no white space, double quote, "|", "//" or
    // "{{"; the value goes in as written when it came as a Lua number, is such a token
    // itself, or is one double-quoted literal with no other double quote inside (so abc
    // names a variable and "abc" is a text); any other value goes in enclosed in double
    // quotes, unless it holds a double quote or "{{", which cannot stay one token. None
    // for a name or value that cannot.
    static std::optional<std::wstring> SetterLine(std::wstring_view command, std::wstring_view name,
                                                  std::wstring_view value, bool valueIsNumber);

private:
    void InitLuaState();
    void CloseLuaState();

    lua_State* p_lua = nullptr;
    // Runs of Load in progress: a bridge call may run a line that runs Lua again.
    int32_t _running = 0;
    // A nested run failed: the state is started anew once the outermost run has ended.
    bool _restart_pending = false;
};

} // namespace krw
