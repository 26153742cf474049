#pragma once
// CExternScriptMgr: the embedded Lua state and its bridge to the script. The engine core
// creates it last of all its managers. Nothing of the state is saved, and loading a game
// leaves it alone.
//
// The state opens the base, coroutine, table, string, math and utf8 libraries, and of os
// only clock, date, time and difftime: game Lua reaches no files, processes or debug hooks
// (no io, debug, package, dofile, loadfile or string.dump). Game Lua files come through the
// stream loader (LoadFile). Only text chunks run: load takes text only, whatever mode it is
// given, and the engine's own loads refuse binary chunks. setmetatable refuses a metatable
// with "__gc": Lua runs finalizers with its hooks off, beyond the instruction bound.
//
// Bounds of one call from the script (Load, with every Lua call nested in it): past 1000
// million VM instructions (a few seconds of work) or 5 seconds on the steady clock (a loop
// of bridge calls, whose work is the engine's), when the state would hold more than 256 MB
// of memory, or past 100000 script lines and releases handed to the engine (krCmd, the
// setters, krSignalExternalParseComplete: each waits in the engine's queues until the call
// has ended) or 32 MB of text in them and in the lines of krLog, krSystemMessage and
// krSystemError, the call fails with an error line naming the chunk (the file) and the
// bound, the state is started anew, and the game goes on. A call also stops when the
// process was asked to end (krw::StopRequested).
//
//   require(name)                       a module of the game: "a.b" runs Scripts/a/b.lua
//                                       of the resources (text only, through the stream
//                                       loader) once, with the name as its argument, and
//                                       answers what it returned (true for nothing), the
//                                       same value on every later call; a name of other
//                                       characters than letters, digits, "_" and "-" in
//                                       parts between single dots is an error
//
// Lua globals the engine adds (each checks its argument count and kinds, and raises the
// Lua error "input error" otherwise; "string" also takes a number, in its Lua text form):
//   krSignalExternalParseComplete(id)   the parser with that unique id, when it waits in
//                                       WAIT_EXTERNAL_SCRIPT_FINISH, reads on from the end
//                                       of the tick (id truncated toward zero)
//   krCmd(line)                         the line as a temporary line from the source "lua"
//                                       of the parser being parsed (else the base parser)
//   krGetVar(name) -> string            the literal text of the variable's value without
//                                       its quotes ("" for a number, and when it has none)
//   krSetVar(name, value)               "var NAME = VALUE", likewise
//   krSetDataVar(name, value)           "datavar NAME = VALUE" and
//   krSetGlobalVar(name, value)         "var NAME = VALUE", as krSetVar (see SetterLine)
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

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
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

    // Runs Lua source as one chunk. When waitId is not negative, the call
    // ";\nkrSignalExternalParseComplete(waitId);" is appended as the chunk's last statement,
    // so a chunk that runs to its end releases that parser. On a compile or run error the
    // chunk (or the name, when one is given) and the Lua message are logged, the state is
    // started anew and the answer is false. Every run logs the state's memory and ends
    // with a full collection.
    bool Load(int32_t waitId, const std::wstring& source, const std::wstring& name = {});
    // Runs a Lua file of the game (default folder "Scripts/"; the text as the file holds
    // it, a byte-order mark included), without a wait id. False when it cannot be read
    // (the state is kept) or fails.
    bool LoadFile(const std::wstring& name);
    // Memory the Lua state holds, in KB.
    int32_t MemoryUsedKB() const;
    // The bounds of one call (see above); tests and the fuzzers set their own. Values
    // below 1 are taken as 1.
    void SetCallBounds(int64_t maxInstructions, size_t maxMemoryBytes);
    void SetCallTimeBound(std::chrono::milliseconds maxTime);
    int64_t MaxInstructions() const;
    size_t MaxMemoryBytes() const;
    std::chrono::milliseconds MaxCallTime() const;

    // What counts one call's work and memory; the state's allocator and hook use it.
    struct CallBudget
    {
        enum class Stop
        {
            None,
            Instructions,
            Memory,
            Queued,
            QueuedText,
            Time,
            Ending,
        };
        // The most script lines and releases one call may hand to the engine. They wait in
        // the engine's queues until the call has ended: a loop over krCmd filled the memory
        // outside Lua at more than 100 MB a second, out of reach of the other bounds.
        static constexpr int64_t kMaxQueued = 100000;
        // The most text (UTF-8 bytes of the strings handed over) one call may hand to the
        // engine in those lines: 100000 long lines took gigabytes and froze the game.
        static constexpr size_t kMaxQueuedBytes = size_t{32} << 20;
        int64_t maxInstructions = 0;
        size_t maxMemoryBytes = 0;
        // A loop of bridge calls that each log a line or read a file spends its time in the
        // engine, not in Lua instructions: past the instruction bound only after hours of
        // writing to the log, the game frozen all that while. The call is bounded by time
        // too, on the steady clock, read by the count hook.
        int64_t maxTimeNs = 0;
        // Of the call running now.
        int64_t instructions = 0;
        int64_t startNs = 0;
        // Script lines and releases the call running now handed to the engine, and their text.
        int64_t queued = 0;
        size_t queuedBytes = 0;
        // Bytes the state holds.
        size_t memoryBytes = 0;
        // Lua answers a refused block with a full collection and a second try of the same
        // request: a refusal is pending until the next request that grows a block, which
        // either is that try (and may now fit) or shows the refusal was final.
        bool refusalPending = false;
        const void* refusedBlock = nullptr;
        size_t refusedOldSize = 0;
        size_t refusedNewSize = 0;
        // The allocator refused a block for the bound in this call, after the collection.
        bool memoryRefused = false;
        // Engine code called from Lua (a bridge function) allocates past the bound: its
        // small results are never refused half way through its C++ work.
        int unboundedDepth = 0;
        // Why the call is being stopped; every count hook from then on raises the error.
        Stop stop = Stop::None;
    };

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

    // Outlives the state: closing it still frees through the allocator.
    std::unique_ptr<CallBudget> _budget;
    lua_State* p_lua = nullptr;
    // Runs of Load in progress: a bridge call may run a line that runs Lua again.
    int32_t _running = 0;
    // A nested run failed: the state is started anew once the outermost run has ended.
    bool _restart_pending = false;
};

} // namespace krw
