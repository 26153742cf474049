// The sandbox around a game's Lua: text chunks only, a bound on the instructions, the time
// and the memory of one call from the script, the stop request, and modules under
// Data/Scripts/.

#include "commands/script/FlowFixture.h"

#include "core/CoreMgr.h"
#include "core/EventFunctionQueues.h"
#include "foundation/Helper.h"
#include "foundation/StopRequest.h"
#include "lua/ExternScriptMgr.h"
#include "script/Parser.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace {

using namespace krw;

class LuaSandboxTest : public krwtest::FlowFixture
{
protected:
    void SetUp() override
    {
        run.Script("main.txt", "// lines come from the tests\n")
            .Script("spin.lua", "local n = 0\nwhile true do n = n + 1 end\n")
            .Script("lib/util.lua", "loads = (loads or 0) + 1\nlocal name = ...\n"
                                    "return { twice = function(x) return 2 * x end, name = name }\n")
            .Script("lib/quiet.lua", "quiet_ran = true\n")
            .Script("lib/bad.lua", "local x = 1\nerror('broken module')\n")
            .Script("lib/binary.lua", "\x1bLuaS\x00\x19\x93\r\n\x1a\n")
            .Script("lib/loop.lua", "require('lib.loop')\n");
        // Would be found by "../x" if a module name could leave the scripts folder.
        run.game.File("x.lua", "return 'escaped'\n");
        StartRunner();
        CExternScriptMgr::CreateInstance();
    }
    void TearDown() override
    {
        ClearStopRequest();
        CExternScriptMgr::DestroyInstance();
    }

    static CExternScriptMgr& Mgr() { return CExternScriptMgr::GetInstance(); }
    // A new manager over settings.xml with these Settings attributes (beside the command file).
    void RestartWithSettings(const std::string& attributes)
    {
        run.game.Settings(R"(CommandFile="commands.xml" )" + attributes);
        // A copy the engine wrote would be read first.
        std::error_code error;
        std::filesystem::remove(run.game.WritePath() / "settings.xml", error);
        CExternScriptMgr::DestroyInstance();
        CExternScriptMgr::CreateInstance();
    }
    static bool Lua(const std::wstring& code) { return Mgr().Load(-1, code); }
    // The error lines of failed runs, which name the chunk and the Lua message.
    size_t FailedRunsNaming(const std::wstring& text) const
    {
        size_t count = 0;
        for (const std::wstring& line : run.log.Texts())
            if (line.find(L"(CExternScriptMgr::Load)") != std::wstring::npos && line.find(text) != std::wstring::npos)
                ++count;
        return count;
    }
};

TEST_F(LuaSandboxTest, OnlyTextChunksLoad)
{
    EXPECT_TRUE(Lua(L"assert(string.dump == nil and loadfile == nil and dofile == nil)"));
    EXPECT_TRUE(Lua(L"assert(load('return 1 + 1')() == 2)"));
    EXPECT_TRUE(Lua(L"local parts = {'return ', '40 + 2'}\n"
                    L"local i = 0\n"
                    L"assert(load(function() i = i + 1 return parts[i] end)() == 42)"));
    EXPECT_TRUE(Lua(L"local env = {y = 7}\nassert(load('return y', 'chunk', 't', env)() == 7)"));
    // A binary chunk (the signature byte first) is refused whatever mode is asked for.
    for (const wchar_t* mode : {L"nil", L"'b'", L"'bt'"})
    {
        SCOPED_TRACE(NHelper::toUtf8(mode));
        EXPECT_TRUE(Lua(std::wstring(L"local f, e = load('\\27LuaS\\0\\25\\147\\r\\n\\26\\n' .. string.rep('x', 64), "
                                     L"'bin', ") +
                        mode + L")\nassert(f == nil and e:find('binary chunk'), e)"));
    }
    // The engine's own loads refuse them too.
    EXPECT_FALSE(Lua(L"\x1bLuaS"));
    EXPECT_EQ(FailedRunsNaming(L"binary chunk"), 1u);
    EXPECT_TRUE(Lua(L"after = true"));
}

TEST_F(LuaSandboxTest, ACallPastItsInstructionBoundFailsNamingTheFileAndTheBound)
{
    // Without a setting: a thousand million instructions.
    EXPECT_EQ(Mgr().MaxInstructions(), 1'000'000'000);
    Mgr().SetCallBounds(5'000'000, Mgr().MaxMemoryBytes());
    // The bound on time out of reach: on a loaded machine recursion through load took more
    // than 5 s to run 5 million instructions.
    Mgr().SetCallTimeBound(std::chrono::hours(1));

    const struct
    {
        const char* name;
        std::wstring code;
    } cases[] = {
        {"a loop", L"while true do end"},
        {"a loop that catches the error", L"while true do pcall(function() while true do end end) end"},
        {"a loop in a coroutine", L"local co = coroutine.wrap(function() while true do end end)\nco()"},
        {"recursion through load", L"local function f() load('return 1')() return f() end\nf()"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        run.log.Clear();
        EXPECT_FALSE(Lua(c.code));
        EXPECT_EQ(FailedRunsNaming(L"the call ran past its bound of 5 million instructions'"), 1u);
        // The game goes on: the next call runs, with its own count.
        EXPECT_TRUE(Lua(L"local n = 0 for i = 1, 100000 do n = n + i end assert(n == 5000050000)"));
    }

    run.log.Clear();
    EXPECT_FALSE(Mgr().LoadFile(L"spin.lua"));
    EXPECT_EQ(FailedRunsNaming(L"script: 'spin.lua'"), 1u);
    EXPECT_EQ(FailedRunsNaming(L"the call ran past its bound of 5 million instructions'"), 1u);
}

TEST_F(LuaSandboxTest, ACallPastItsMemoryBoundFails)
{
    EXPECT_EQ(Mgr().MaxMemoryBytes(), size_t{256} << 20);
    Mgr().SetCallBounds(Mgr().MaxInstructions(), size_t{16} << 20);
    Mgr().SetCallTimeBound(std::chrono::hours(1));

    const std::wstring grow = L"local t = {}\nfor i = 1, 64 do t[i] = string.rep('x', 1 << 20) .. i end";
    EXPECT_FALSE(Lua(grow));
    EXPECT_EQ(FailedRunsNaming(L"not enough memory"), 1u);
    EXPECT_EQ(FailedRunsNaming(L"16 MB"), 0u);
    // Catching the failed allocation does not let the call go on.
    run.log.Clear();
    EXPECT_FALSE(Lua(L"local ok = pcall(function()\n" + grow + L"\nend)\ncaught = true\nwhile true do end"));
    EXPECT_EQ(FailedRunsNaming(L"the call needed more than its bound of 16 MB'"), 1u);
    EXPECT_TRUE(Lua(L"assert(caught == nil)")) << "the state was started anew";
    EXPECT_LT(Mgr().MemoryUsedKB(), 1024);
    // Below the bound the same work runs.
    EXPECT_TRUE(Lua(L"local t = {}\nfor i = 1, 8 do t[i] = string.rep('x', 1 << 20) .. i end"));
}

// What a call hands to the engine waits in the engine's queues until the call has ended: a
// loop over such calls would queue without end. Past its bound of lines and releases the
// call fails with its error line, and the game goes on.
TEST_F(LuaSandboxTest, ACallThatQueuesPastItsBoundFails)
{
    // Without the queue bound the loops end here, having queued several times more.
    Mgr().SetCallBounds(2'000'000, Mgr().MaxMemoryBytes());
    Mgr().SetCallTimeBound(std::chrono::hours(1));
    const int32_t id = main->unique_id;
    struct LoopCase
    {
        const char* name;
        std::wstring code;
        bool waits; // the main parser waits for Lua, so each release is queued
    };
    const LoopCase cases[] = {
        {"a line in a loop", L"while true do krCmd('var a = 1') end", false},
        {"a setter in a loop", L"while true do krSetVar('a', 1) end", false},
        {"a loop that catches the error", L"while true do pcall(krSetDataVar, 'a', '1') end", false},
        {"a release in a loop", fmt::format(L"while true do krSignalExternalParseComplete({}) end", id), true},
    };
    for (const LoopCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.waits)
        {
            main->setParserState(ParserState::WAIT_EXTERNAL_SCRIPT_FINISH);
            ASSERT_EQ(main->getParserState(), ParserState::WAIT_EXTERNAL_SCRIPT_FINISH);
        }
        const size_t releases = CoreMgr::GetInstance().GetEventFunctionQueues().QueueSize(EventQueueId::Main);
        run.log.Clear();
        EXPECT_FALSE(Lua(c.code));
        EXPECT_EQ(FailedRunsNaming(L"the call queued more than its bound of 100000 script lines and releases'"), 1u);
        const size_t queued = run.Parsers().GetTemporaries().size() +
                              (CoreMgr::GetInstance().GetEventFunctionQueues().QueueSize(EventQueueId::Main) - releases);
        EXPECT_EQ(queued, 100000u);
        run.Parsers().RemoveTemporaries(1);
        CoreMgr::GetInstance().ProcessEventFunctionQueues();
        // The next call runs, with its own count.
        EXPECT_TRUE(Lua(L"for i = 1, 10 do krCmd('var a = ' .. i) end"));
        EXPECT_EQ(run.Parsers().GetTemporaries().size(), 10u);
        run.Parsers().RemoveTemporaries(1);
    }
}

// Long lines count by their text too: a few thousand lines of ten thousand characters took as
// much as the whole count of short ones. Past 32 MB of text the call fails with its error
// line, nothing past the bound is queued, and the game goes on.
TEST_F(LuaSandboxTest, ACallThatQueuesLongLinesPastItsTextBoundFails)
{
    struct TextCase
    {
        const char* name;
        std::wstring code;
        size_t queued; // lines queued before the one past the bound
    };
    const TextCase cases[] = {
        {"a setter in a loop", L"local s = string.rep('x', 10000) for i = 1, 5000 do krSetVar('a', s) end",
         (size_t{32} << 20) / 10001},
        {"a line in a loop", L"local s = 'var a = ' .. string.rep('x', 10000) for i = 1, 5000 do krCmd(s) end",
         (size_t{32} << 20) / 10008},
        {"a loop that catches the error",
         L"local s = string.rep('x', 10000) for i = 1, 5000 do pcall(krSetDataVar, 'a', s) end",
         (size_t{32} << 20) / 10001},
        {"one line past the bound", L"krCmd('var a = ' .. string.rep('x', 33 << 20))", 0},
        // Log lines, system errors and messages queue no script line, but their text counts.
        {"a log line in a loop", L"local s = string.rep('x', 10000) for i = 1, 5000 do krLog(s) end", 0},
        {"a system error in a loop", L"local s = string.rep('x', 10000) for i = 1, 5000 do krSystemError(s) end", 0},
        {"a system message in a loop", L"local s = string.rep('x', 10000) for i = 1, 5000 do krSystemMessage(s) end",
         0},
    };
    for (const TextCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        run.log.Clear();
        EXPECT_FALSE(Lua(c.code));
        EXPECT_EQ(FailedRunsNaming(L"the call queued more than its bound of 32 MB of script lines'"), 1u);
        EXPECT_EQ(run.Parsers().GetTemporaries().size(), c.queued);
        run.Parsers().RemoveTemporaries(1);
        // The next call runs, with its own count.
        EXPECT_TRUE(Lua(L"local s = string.rep('y', 10000) for i = 1, 10 do krSetVar('a', s) end"));
        EXPECT_EQ(run.Parsers().GetTemporaries().size(), 10u);
        run.Parsers().RemoveTemporaries(1);
    }
}

// A loop of bridge calls spends its time in the engine (a failed check logged, a file looked
// for), hardly any in Lua instructions: such a loop reached the instruction bound only after
// hours of logging, the game frozen. A call is bounded by time as well: past it the call fails
// with its error line, the state starts anew, and the next call runs.
TEST_F(LuaSandboxTest, ACallPastItsTimeBoundFails)
{
    EXPECT_EQ(Mgr().MaxCallTime(), std::chrono::milliseconds(5000));
    Mgr().SetCallTimeBound(std::chrono::milliseconds(300));
    // Without the time bound the loops below would run for hours: the stop request ends the
    // calls still going after 20 s, and the cases fail on their error line.
    std::jthread net([](std::stop_token token) {
        std::mutex mutex;
        std::condition_variable_any asleep;
        std::unique_lock lock(mutex);
        asleep.wait_for(lock, token, std::chrono::seconds(20), [] { return false; });
        if (!token.stop_requested())
            RequestStop();
    });

    const struct
    {
        const char* name;
        std::wstring code;
        // The line each turn of the loop logs, if any.
        const wchar_t* logged;
    } cases[] = {
        {"a bare loop", L"while true do end", nullptr},
        {"a loop over a variable that has no value", L"while true do krGetVar('unset') end", L"FUNCTION:KrGetVar\n"},
        {"a loop over a missing file", L"while true do krFileExists('/Scripts/missing.lua') end", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Lua(L"before = true"));
        run.log.Clear();
        EXPECT_FALSE(Lua(c.code));
        EXPECT_EQ(FailedRunsNaming(L"the call ran past its bound of 0.3 seconds'"), 1u);
        // The loop's own lines, as many as it could write before its bound.
        if (c.logged)
        {
            EXPECT_GT(run.log.Count(c.logged), 0u);
        }
        EXPECT_LT(run.log.Texts().size(), 1'000'000u);
        // The state was started anew, and the next call runs, with its own count.
        EXPECT_TRUE(Lua(L"assert(before == nil)"));
        EXPECT_TRUE(Lua(L"local n = 0 for i = 1, 100000 do n = n + i end assert(n == 5000050000)"));
    }
}

// Lua runs finalizers with its hooks off, out of reach of the instruction bound: a metatable
// with "__gc" is refused, and every other metatable works as ever.
TEST_F(LuaSandboxTest, FinalizersAreRefused)
{
    for (const wchar_t* finalizer : {L"function() error('in gc') end", L"function() while true do end end"})
    {
        SCOPED_TRACE(NHelper::toUtf8(finalizer));
        run.log.Clear();
        EXPECT_FALSE(Lua(std::wstring(L"setmetatable({}, {__gc = ") + finalizer + L"})"));
        EXPECT_EQ(FailedRunsNaming(L"setmetatable: finalizers (__gc) are not available"), 1u);
    }
    EXPECT_TRUE(Lua(L"local t = setmetatable({}, {__index = function(_, k) return k * 2 end})\n"
                    L"assert(t[21] == 42 and getmetatable(t).__index)\n"
                    L"assert(setmetatable(t, nil) == t and getmetatable(t) == nil)"));
}

// The bounds are the engine's own: no key of settings.xml moves them, and none is checked.
TEST_F(LuaSandboxTest, NoSettingsKeyMovesTheBounds)
{
    for (const char* attributes : {R"(LuaMaxMillionInstructions="7" LuaMaxMemoryMB="32")", R"(LuaMaxMemoryMB="abc")",
                                   R"(LuaMaxMillionInstructions="0")"})
    {
        SCOPED_TRACE(attributes);
        run.log.Clear();
        RestartWithSettings(attributes);
        EXPECT_EQ(Mgr().MaxInstructions(), 1'000'000'000);
        EXPECT_EQ(Mgr().MaxMemoryBytes(), size_t{256} << 20);
        EXPECT_EQ(Mgr().MaxCallTime(), std::chrono::milliseconds(5000));
        EXPECT_FALSE(run.log.Contains(L"LuaMax"));
    }
}

TEST_F(LuaSandboxTest, TheStopRequestEndsACall)
{
    for (const wchar_t* loop : {L"while true do end", L"while true do krGetVar('unset') end"})
    {
        SCOPED_TRACE(NHelper::toUtf8(loop));
        run.log.Clear();
        RequestStop();
        EXPECT_FALSE(Lua(loop));
        EXPECT_EQ(FailedRunsNaming(L"the call was stopped: the program is ending"), 1u);
        ClearStopRequest();
        EXPECT_TRUE(Lua(L"x = 1"));
    }
}

TEST_F(LuaSandboxTest, RequireRunsAModuleOfTheScriptsFolderOnce)
{
    EXPECT_TRUE(Lua(L"local u = require('lib.util')\n"
                    L"assert(u.twice(21) == 42 and u.name == 'lib.util')\n"
                    L"assert(require('lib.util') == u and loads == 1)\n"
                    L"assert(require('lib.quiet') == true and quiet_ran)"));
    // The modules stay loaded while the state lives.
    EXPECT_TRUE(Lua(L"assert(require('lib.util').twice(1) == 2 and loads == 1)"));

    const struct
    {
        const wchar_t* call;
        const wchar_t* error;
    } refusals[] = {
        {L"require('lib.missing')", L"module 'lib.missing' not found: Scripts/lib/missing.lua cannot be read"},
        {L"require('..x')", L"module '..x' is not a name of a file under Scripts/"},
        {L"require('../x')", L"module '../x' is not a name of a file under Scripts/"},
        {L"require('/etc/passwd')", L"module '/etc/passwd' is not a name of a file under Scripts/"},
        {L"require('lib.bad')", L"Scripts/lib/bad.lua:2: broken module"},
        {L"require('lib.binary')", L"binary chunk"},
        {L"require('lib.loop')", L"too many C levels"},
    };
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(NHelper::toUtf8(refusal.call));
        run.log.Clear();
        EXPECT_FALSE(Lua(refusal.call));
        EXPECT_EQ(FailedRunsNaming(refusal.error), 1u);
    }
    // A module whose call failed was never recorded as loaded.
    EXPECT_FALSE(Lua(L"require('lib.bad')"));

    // A module of 17 MB (a line of code and a long comment) is read and runs like any other.
    run.game.Data("Scripts/lib/big.lua", "return 17\n--" + std::string(size_t{17} << 20, 'x') + "\n");
    run.log.Clear();
    EXPECT_TRUE(Lua(L"assert(require('lib.big') == 17)"));
    EXPECT_EQ(FailedRunsNaming(L"lib.big"), 0u);
}

} // namespace
