#include "lua/ExternScriptMgr.h"

#include "core/CoreMgr.h"
#include "core/ManagerTrace.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "foundation/StopRequest.h"
#include "resources/NFilepath.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace krw {

namespace {

// The parser of that unique id, when it waits for Lua.
std::shared_ptr<Parser> WaitingParser(int32_t uniqueId)
{
    if (!CParserMgr::Exists())
        return nullptr;
    std::shared_ptr<Parser> parser = CParserMgr::GetInstance().GetParserByUniqueId(uniqueId);
    if (!parser || parser->getParserState() != ParserState::WAIT_EXTERNAL_SCRIPT_FINISH)
        return nullptr;
    return parser;
}

// The error message on top of the stack, whole.
std::wstring LuaErrorMessage(lua_State* state)
{
    size_t length = 0;
    const char* bytes = lua_tolstring(state, -1, &length);
    if (!bytes)
        return {};
    return NHelper::fromUtf8(std::string_view(bytes, length));
}

// A full collection, in a protected call.
int CollectAllLuaGarbage(lua_State* state)
{
    lua_gc(state, LUA_GCCOLLECT, 0);
    return 0;
}

// The bounds of one call: a thousand million instructions are a few seconds of work, far
// beyond what a game's Lua does in a frame; a state past 256 MB holds a runaway table.
// Bridge calls take little of the instruction count: a loop of them stops at a time bound
// of about what a bare loop gets (it reaches the instruction bound in 3.5 to 5 s), a little
// above it so that a bare loop still ends at its instruction bound.
constexpr int64_t kLuaMaxInstructions = int64_t{1000} * 1000000;
constexpr size_t kLuaMaxMemoryBytes = size_t{256} << 20;
constexpr std::chrono::milliseconds kLuaMaxCallTime{5000};

} // namespace

CExternScriptMgr::CExternScriptMgr() : _budget(std::make_unique<CallBudget>())
{
    SetCallBounds(kLuaMaxInstructions, kLuaMaxMemoryBytes);
    SetCallTimeBound(kLuaMaxCallTime);
    InitLuaState();
    ManagerTrace::Created("CExternScriptMgr");
}

CExternScriptMgr::~CExternScriptMgr()
{
    CloseLuaState();
    ManagerTrace::Destroyed("CExternScriptMgr");
}

int32_t CExternScriptMgr::MemoryUsedKB() const { return p_lua ? lua_gc(p_lua, LUA_GCCOUNT, 0) : 0; }

void CExternScriptMgr::SignalExternalParseComplete(int32_t uniqueId)
{
    if (!WaitingParser(uniqueId) || !CoreMgr::Exists())
        return;
    // At the end of the tick, so the parser reads on at its next turn at the earliest; by
    // then something else may have ended its wait.
    CoreMgr::GetInstance().PushEventFunction(
        EventFunction::Generic(fmt::format(L"lua: KrSignalExternalParseComplete({});", uniqueId),
                               [uniqueId]() {
                                   if (const std::shared_ptr<Parser> parser = WaitingParser(uniqueId))
                                       parser->setParserState(ParserState::PARSE_CONT);
                               }),
        EventPushMode::Append);
}

bool CExternScriptMgr::Load(int32_t waitId, const std::wstring& source, const std::wstring& name)
{
    if (!p_lua)
    {
        KRW_FAILED_CHECK("p_lua", "");
        return false;
    }
    // The release of a waiting parser is the chunk's last statement: a chunk that fails (or
    // ends in a return, after which the call does not compile) releases nothing.
    std::wstring chunk = source;
    if (waitId >= 0)
        chunk += fmt::format(L";\nkrSignalExternalParseComplete({});", waitId);
    // The chunk is named by its own text, as the string loader names it.
    const std::string utf8 = NHelper::toUtf8(chunk);
    // An inner run works above the stack of the bridge call that started it.
    const int top = lua_gettop(p_lua);
    // The bounds count from the script's call; a run nested in it (Lua that ran a line
    // that ran Lua) goes on counting, and its Lua is bounded again inside the bridge call.
    if (_running == 0)
    {
        _budget->instructions = 0;
        _budget->startNs = NHelper::steadyClockNs();
        _budget->queued = 0;
        _budget->queuedBytes = 0;
        _budget->refusalPending = false;
        _budget->memoryRefused = false;
        _budget->stop = CallBudget::Stop::None;
    }
    const int unboundedDepth = std::exchange(_budget->unboundedDepth, 0);
    ++_running;
    bool ran = false;
    {
        // Lua changes no engine state but through the bridge, which takes it back.
        LongWorkScope longWork;
        // Text only, named by its own text as the string loader names it.
        ran = luaL_loadbufferx(p_lua, utf8.c_str(), std::strlen(utf8.c_str()), utf8.c_str(), "t") == LUA_OK &&
              lua_pcall(p_lua, 0, LUA_MULTRET, 0) == LUA_OK;
    }
    --_running;
    _budget->unboundedDepth = unboundedDepth;
    if (!ran)
    {
        // An allocation the memory bound refused fails as Lua's own "not enough memory".
        const std::wstring message = LuaErrorMessage(p_lua);
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(
                L"(CExternScriptMgr::Load) \nscript: '{}'\nis not valid.\nerror: '{}'\n[WARNING: will restart lua VM]",
                name.empty() ? chunk : name, message)));
        _restart_pending = true;
    }
    lua_settop(p_lua, top);

    // A state is never closed under a run that is still going on: a failed inner run (Lua
    // that ran a script line that ran Lua) leaves the restart to the outermost one.
    if (_restart_pending && _running == 0)
    {
        _restart_pending = false;
        InitLuaState();
    }
    Logf(LogType::Info, L"Lua memory used:{}KB", MemoryUsedKB());
    if (p_lua)
    {
        // The collection runs the finalizers (__gc) of the game's Lua: an error in one, or a
        // bound or stop reached in one, must stay inside a protected call.
        const int collectTop = lua_gettop(p_lua);
        lua_pushcfunction(p_lua, &CollectAllLuaGarbage);
        int status = LUA_OK;
        {
            LongWorkScope longWork;
            status = lua_pcall(p_lua, 0, 0, 0);
        }
        if (status != LUA_OK)
        {
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"(CExternScriptMgr::Load) \nscript: '{}'\na finalizer "
                                                              L"failed.\nerror: '{}'\n[WARNING: will restart lua VM]",
                                                              name.empty() ? chunk : name, LuaErrorMessage(p_lua))));
            lua_settop(p_lua, collectTop);
            if (_running == 0)
                InitLuaState();
            else
                _restart_pending = true;
        }
    }

    return ran;
}

bool CExternScriptMgr::LoadFile(const std::wstring& name)
{
    const NFilepath path = NFilepath::EvalKrwPath(L"Scripts/", NHelper::unquoteString(name));
    std::shared_ptr<NStream> stream;
    if (CStreamLoadMgr::Exists())
        stream = CStreamLoadMgr::GetInstance().get_stream(path, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR);
    if (!stream)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"[CExternScriptMgr::LoadFile] FAILED! script: {}",
                                                          path.filepath_from_krw_top())));
        return false;
    }
    // The text as the file holds it: a byte-order mark reaches the compiler.
    return Load(-1, stream->GetText(), name);
}

} // namespace krw
