#pragma once
// CExternScriptMgr: the embedded Lua state and its bridge to the script. The engine core
// creates it last of all its managers.
//
// The state opens the base, coroutine, table, string, math and utf8 libraries, and of os
// only clock, date, time and difftime: game Lua reaches no files, processes or debug hooks
// (no io, debug, package, dofile or loadfile). Game Lua files come through the stream
// loader (LoadFile).
//
// Lua globals the engine adds:
//   krSignalExternalParseComplete(id)   a parser waiting in WAIT_EXTERNAL_SCRIPT_FINISH
//                                       with that unique id reads on (in gameplay mode at
//                                       the end of the tick, and only if it still waits)
//
// Core thread only.

#include "foundation/Singleton.h"

#include <cstdint>
#include <string>

struct lua_State;

namespace krw {

class CExternScriptMgr : public CoreUtility::Singleton<CExternScriptMgr>
{
public:
    CExternScriptMgr();
    virtual ~CExternScriptMgr();

    // Runs Lua source. With a wait id (not negative) the call that releases that parser is
    // appended. On a Lua error the source and the error are logged, the state is started
    // anew and the answer is false.
    bool Load(int32_t waitId, const std::wstring& source);
    // Runs a Lua file of the game (default folder "Scripts/"), without a wait id. False when
    // it cannot be read or fails.
    bool LoadFile(const std::wstring& path);
    // Memory the Lua state holds, in KB.
    int32_t MemoryUsedKB() const;

private:
    void OpenState();
    void CloseState();

    lua_State* _state = nullptr;
};

} // namespace krw
