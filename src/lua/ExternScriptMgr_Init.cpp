// The Lua state's libraries and the bridge functions through which Lua reaches the script.
//
// A Lua error leaves a C function by a long jump, past any C++ destructor: every bridge
// function does its work (and lets its objects go) in a body that answers whether the
// arguments were good, and raises "input error" only after that body has returned.

#include "lua/ExternScriptMgr.h"

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "expr/Token.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/NFilepath.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cmath>
#include <exception>
#include <initializer_list>
#include <string_view>

namespace krw {

namespace {

// ---- Arguments -------------------------------------------------------------------------

enum class ArgKind
{
    Number, // what Lua takes as a number (a number, or a text that reads as one)
    String, // what Lua takes as a string (a string, or a number in its Lua text form)
};

// Exactly these arguments, each of its kind.
bool ArgsAre(lua_State* state, std::initializer_list<ArgKind> kinds)
{
    if (lua_gettop(state) != static_cast<int>(kinds.size()))
        return false;
    int index = 1;
    for (const ArgKind kind : kinds)
    {
        const bool ok = kind == ArgKind::Number ? lua_isnumber(state, index) : lua_isstring(state, index);
        if (!ok)
            return false;
        ++index;
    }
    return true;
}

// A string argument (checked by ArgsAre) as wide text; text that is not UTF-8 comes back
// as "invalid_string".
std::wstring WideArg(lua_State* state, int index)
{
    size_t length = 0;
    const char* bytes = lua_tolstring(state, index, &length);
    return NHelper::fromUtf8(std::string_view(bytes, length));
}

// A body pushes its results and answers false for arguments it does not take.
using BridgeBody = bool (*)(lua_State*);

template <BridgeBody Body, int Results>
int Bridge(lua_State* state)
{
    bool ok = false;
    try
    {
        ok = Body(state);
    }
    catch (const std::exception& error)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"Lua bridge call failed: {}", NHelper::fromUtf8(error.what()))));
    }
    if (!ok)
        return luaL_error(state, "input error");
    return Results;
}

// ---- Script lines ------------------------------------------------------------------------

// A line of the source "lua" for the parser being parsed, or the base parser: it runs at
// once or on the parser manager's next pass over temporary lines, as that manager decides.
void RunLuaLine(std::wstring line)
{
    ParseHandler::ParseInfo info(std::move(line), 1);
    info.source = L"lua";
    int32_t sourceId = -1;
    if (CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() > 0)
    {
        CParserMgr& parsers = CParserMgr::GetInstance();
        std::shared_ptr<Parser> parser = parsers.CurParser_Parsing_Optional();
        if (!parser)
            parser = parsers.BaseParser();
        if (parser)
            sourceId = parser->unique_id;
    }
    ParseHandler::PushTemporaryParse(sourceId, std::move(info), false);
}

bool IsBlank(wchar_t c) { return c == L'\n' || c == L'\r' || c == L'\f' || NHelper::isTrimmableSpace(c); }

// Text that the line handler keeps as one token and that adds no segment, comment or
// substitution.
bool IsPlainToken(std::wstring_view text)
{
    if (text.empty() || text.ends_with(L'\\'))
        return false;
    for (const wchar_t c : text)
        if (c == L'"' || c == L'|' || IsBlank(c))
            return false;
    return text.find(L"//") == std::wstring_view::npos && text.find(L"{{") == std::wstring_view::npos;
}

// ---- The bridge functions ------------------------------------------------------------

bool SignalExternalParseCompleteBody(lua_State* state)
{
    if (!ArgsAre(state, {ArgKind::Number}))
        return false;
    // Toward zero; a value no parser id can have names no parser.
    const double value = std::trunc(lua_tonumber(state, 1));
    const bool inRange = std::isfinite(value) && value >= -2147483648.0 && value <= 2147483647.0;
    CExternScriptMgr::SignalExternalParseComplete(inRange ? static_cast<int32_t>(value) : -1);
    return true;
}

bool CmdBody(lua_State* state)
{
    if (!ArgsAre(state, {ArgKind::String}))
        return false;
    RunLuaLine(WideArg(state, 1));
    return true;
}

bool GetVarBody(lua_State* state)
{
    if (!ArgsAre(state, {ArgKind::String}))
        return false;
    const std::wstring name = WideArg(state, 1);
    const Calc::TokenPtr value =
        CVarParserMgr::Exists() ? CVarParserMgr::GetInstance().getVariableValue(name, false) : nullptr;
    std::string text;
    if (!value || value->type == Calc::TokenType::UNDEFINED)
        KRW_DATA_CHECK_FAILED("val", NHelper::toUtf8(L"krGetVar: " + name));
    else
        text = NHelper::toUtf8(value->ToString());
    lua_pushlstring(state, text.data(), text.size());
    return true;
}

bool SetVariable(lua_State* state, std::wstring_view command)
{
    if (!ArgsAre(state, {ArgKind::String, ArgKind::String}))
        return false;
    const bool valueIsNumber = lua_type(state, 2) == LUA_TNUMBER;
    std::optional<std::wstring> line =
        CExternScriptMgr::SetterLine(command, WideArg(state, 1), WideArg(state, 2), valueIsNumber);
    if (!line)
        return false;
    RunLuaLine(std::move(*line));
    return true;
}

bool SetVarBody(lua_State* state) { return SetVariable(state, L"var"); }
bool SetDataVarBody(lua_State* state) { return SetVariable(state, L"datavar"); }
bool SetGlobalVarBody(lua_State* state) { return SetVariable(state, L"globalvar"); }

bool LogBody(lua_State* state)
{
    if (!ArgsAre(state, {ArgKind::String}))
        return false;
    size_t length = 0;
    const char* bytes = lua_tolstring(state, 1, &length);
    LogNarrow(LogType::Info, std::string_view(bytes, length));
    return true;
}

// The command's handler called directly on the prefixed text; its result is not used.
bool RunSystemCommand(lua_State* state, const wchar_t* word, std::wstring_view prefix,
                      CommandResult (*handler)(const ParseInfo&))
{
    if (!ArgsAre(state, {ArgKind::String}))
        return false;
    ParseInfo info;
    info.tokens = {word, std::wstring(prefix) + WideArg(state, 1)};
    info.line = info.tokens[0] + L" " + info.tokens[1];
    info.line_non_parsed = info.line;
    info.parse_type = 1;
    handler(info);
    return true;
}

bool SystemMessageBody(lua_State* state)
{
    return RunSystemCommand(state, L"SystemMessage", L"[Lua message]\n", &NCommands::Execute_SystemMessage);
}

bool SystemErrorBody(lua_State* state)
{
    return RunSystemCommand(state, L"SystemError", L"[Lua error]\n", &NCommands::Execute_SystemError);
}

bool FileExistsBody(lua_State* state)
{
    if (!ArgsAre(state, {ArgKind::String}))
        return false;
    // From the top of the resources, no folder put in front; the file layer refuses paths
    // that leave the game's folders, which then do not exist.
    const NFilepath path(WideArg(state, 1));
    const bool exists = CStreamLoadMgr::Exists() &&
                        CStreamLoadMgr::GetInstance().get_stream(path, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR);
    lua_pushboolean(state, exists ? 1 : 0);
    return true;
}

struct BridgeFunction
{
    const char* name;
    lua_CFunction function;
};

// In the order they are registered.
constexpr BridgeFunction kBridgeFunctions[] = {
    {"krSignalExternalParseComplete", &Bridge<SignalExternalParseCompleteBody, 0>},
    {"krCmd", &Bridge<CmdBody, 0>},
    {"krGetVar", &Bridge<GetVarBody, 1>},
    {"krSetVar", &Bridge<SetVarBody, 0>},
    {"krSetDataVar", &Bridge<SetDataVarBody, 0>},
    {"krSetGlobalVar", &Bridge<SetGlobalVarBody, 0>},
    {"krLog", &Bridge<LogBody, 0>},
    {"krSystemMessage", &Bridge<SystemMessageBody, 0>},
    {"krSystemError", &Bridge<SystemErrorBody, 0>},
    {"krFileExists", &Bridge<FileExistsBody, 1>},
};

// ---- Libraries ---------------------------------------------------------------------------

void OpenLibrary(lua_State* state, const char* name, lua_CFunction open)
{
    luaL_requiref(state, name, open, 1);
    lua_pop(state, 1);
}

// The os table keeps only the functions that read the clock and the calendar.
void OpenClockOfOs(lua_State* state)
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

std::optional<std::wstring> CExternScriptMgr::SetterLine(std::wstring_view command, std::wstring_view name,
                                                         std::wstring_view value, bool valueIsNumber)
{
    if (!IsPlainToken(name))
        return std::nullopt;
    std::wstring token;
    if (valueIsNumber || IsPlainToken(value))
        token = value;
    else if (value.find(L"{{") != std::wstring_view::npos)
        return std::nullopt;
    else if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
    {
        // One literal as the script writes it: no quote inside, none escaped at its end.
        const std::wstring_view inside = value.substr(1, value.size() - 2);
        if (inside.find(L'"') != std::wstring_view::npos || inside.ends_with(L'\\'))
            return std::nullopt;
        token = value;
    }
    else
    {
        // Any other text is the text it is.
        if (value.find(L'"') != std::wstring_view::npos || value.ends_with(L'\\'))
            return std::nullopt;
        token = NHelper::quoteString(value);
    }
    return fmt::format(L"{} {} = {}", command, name, token);
}

void CExternScriptMgr::InitLuaState()
{
    CloseLuaState();
    p_lua = luaL_newstate();
    if (!p_lua)
    {
        KRW_FAILED_CHECK("p_lua", "luaL_newstate");
        return;
    }
    OpenLibrary(p_lua, "_G", luaopen_base);
    OpenLibrary(p_lua, LUA_COLIBNAME, luaopen_coroutine);
    OpenLibrary(p_lua, LUA_TABLIBNAME, luaopen_table);
    OpenLibrary(p_lua, LUA_STRLIBNAME, luaopen_string);
    OpenLibrary(p_lua, LUA_MATHLIBNAME, luaopen_math);
    OpenLibrary(p_lua, LUA_UTF8LIBNAME, luaopen_utf8);
    OpenClockOfOs(p_lua);
    // Files come only through the stream loader.
    for (const char* name : {"dofile", "loadfile"})
    {
        lua_pushnil(p_lua);
        lua_setglobal(p_lua, name);
    }
    for (const BridgeFunction& bridge : kBridgeFunctions)
        lua_register(p_lua, bridge.name, bridge.function);
}

void CExternScriptMgr::CloseLuaState()
{
    if (p_lua)
        lua_close(p_lua);
    p_lua = nullptr;
}

} // namespace krw
