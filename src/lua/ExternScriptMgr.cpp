#include "lua/ExternScriptMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/ManagerTrace.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/NFilepath.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <string_view>

namespace krw {

namespace {

void ReleaseWaitingParser(int32_t uniqueId)
{
    if (!CParserMgr::Exists())
        return;
    const std::shared_ptr<Parser> parser = CParserMgr::GetInstance().GetParserByUniqueId(uniqueId);
    if (parser && parser->getParserState() == ParserState::WAIT_EXTERNAL_SCRIPT_FINISH)
        parser->setParserState(ParserState::PARSE_CONT);
}

int SignalExternalParseComplete(lua_State* state)
{
    const auto uniqueId = static_cast<int32_t>(luaL_checkinteger(state, 1));
    if (!CoreHelper::CoreVars().gameplaymode || !CoreMgr::Exists())
    {
        ReleaseWaitingParser(uniqueId);
        return 0;
    }
    // At the end of the tick, so the parser reads on at its next turn at the earliest.
    CoreMgr::GetInstance().PushEventFunction(
        EventFunction::Generic(fmt::format(L"krSignalExternalParseComplete: {}", uniqueId),
                               [uniqueId]() { ReleaseWaitingParser(uniqueId); }),
        EventPushMode::Append);
    return 0;
}

void OpenLibrary(lua_State* state, const char* name, lua_CFunction open)
{
    luaL_requiref(state, name, open, 1);
    lua_pop(state, 1);
}

// The os table keeps only the functions that read the clock and the calendar.
void RestrictOs(lua_State* state)
{
    luaL_requiref(state, LUA_OSLIBNAME, luaopen_os, 0);
    lua_newtable(state);
    for (const char* name : {"clock", "date", "time", "difftime"})
    {
        lua_getfield(state, -2, name);
        lua_setfield(state, -2, name);
    }
    lua_setglobal(state, LUA_OSLIBNAME);
    lua_pop(state, 1);
}

} // namespace

CExternScriptMgr::CExternScriptMgr()
{
    OpenState();
    ManagerTrace::Created("CExternScriptMgr");
}

CExternScriptMgr::~CExternScriptMgr()
{
    CloseState();
    ManagerTrace::Destroyed("CExternScriptMgr");
}

void CExternScriptMgr::OpenState()
{
    _state = luaL_newstate();
    if (!_state)
    {
        KRW_FAILED_CHECK("_state", "luaL_newstate");
        return;
    }
    OpenLibrary(_state, "_G", luaopen_base);
    OpenLibrary(_state, LUA_COLIBNAME, luaopen_coroutine);
    OpenLibrary(_state, LUA_TABLIBNAME, luaopen_table);
    OpenLibrary(_state, LUA_STRLIBNAME, luaopen_string);
    OpenLibrary(_state, LUA_MATHLIBNAME, luaopen_math);
    OpenLibrary(_state, LUA_UTF8LIBNAME, luaopen_utf8);
    RestrictOs(_state);
    for (const char* name : {"dofile", "loadfile"})
    {
        lua_pushnil(_state);
        lua_setglobal(_state, name);
    }
    lua_register(_state, "krSignalExternalParseComplete", SignalExternalParseComplete);
}

void CExternScriptMgr::CloseState()
{
    if (_state)
        lua_close(_state);
    _state = nullptr;
}

int32_t CExternScriptMgr::MemoryUsedKB() const { return _state ? lua_gc(_state, LUA_GCCOUNT, 0) : 0; }

bool CExternScriptMgr::Load(int32_t waitId, const std::wstring& source)
{
    if (!_state)
        OpenState();
    std::wstring text = source;
    if (waitId >= 0)
        text += fmt::format(L";\nkrSignalExternalParseComplete({});", waitId);
    const std::string utf8 = NHelper::toUtf8(text);
    const bool ok = luaL_loadbuffer(_state, utf8.data(), utf8.size(), "=krw") == LUA_OK &&
                    lua_pcall(_state, 0, 0, 0) == LUA_OK;
    if (!ok)
    {
        const char* error = lua_tostring(_state, -1);
        Log(LogType::Error,
            fmt::format(L"(CExternScriptMgr::Load) \nscript: '{}'\nis not valid.\nerror: '{}'\n[WARNING: will restart lua VM]",
                        text, NHelper::fromUtf8(error ? error : "")));
        CloseState();
        OpenState();
        return false;
    }
    Logf(LogType::Info, L"Lua memory used:{}KB", MemoryUsedKB());
    lua_gc(_state, LUA_GCCOLLECT, 0);
    return true;
}

bool CExternScriptMgr::LoadFile(const std::wstring& path)
{
    const NFilepath filepath = NFilepath::EvalKrwPath(L"Scripts/", path);
    std::shared_ptr<NStream> stream;
    if (CStreamLoadMgr::Exists())
        stream = CStreamLoadMgr::GetInstance().get_stream(filepath, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR);
    if (!stream)
    {
        Log(LogType::Error, fmt::format(L"[CExternScriptMgr::LoadFile] FAILED! script: {}", path));
        return false;
    }
    return Load(-1, stream->GetText());
}

} // namespace krw
