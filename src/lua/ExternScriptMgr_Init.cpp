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
#include "foundation/StopRequest.h"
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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

CExternScriptMgr::CallBudget& LuaBudgetOf(lua_State* state)
{
    void* budget = nullptr;
    lua_getallocf(state, &budget);
    return *static_cast<CExternScriptMgr::CallBudget*>(budget);
}

// Engine work called from Lua: it holds the engine's state, and its allocations in the Lua
// state are not refused for the memory bound (a refusal would jump out of its C++ code).
class BridgeWorkScope
{
public:
    explicit BridgeWorkScope(lua_State* state) : _budget(LuaBudgetOf(state)) { ++_budget.unboundedDepth; }
    ~BridgeWorkScope() { --_budget.unboundedDepth; }
    BridgeWorkScope(const BridgeWorkScope&) = delete;
    BridgeWorkScope& operator=(const BridgeWorkScope&) = delete;

private:
    CExternScriptMgr::CallBudget& _budget;
    EngineWorkScope _engine;
};

void CountInstructions(lua_State* state, lua_Debug*);

// Raises the error of the call's stop. From then on every instruction of this thread raises
// it again: a script's pcall may catch one error, but gets back to code that raises it at once.
int RaiseStop(lua_State* state)
{
    const CExternScriptMgr::CallBudget& budget = LuaBudgetOf(state);
    lua_sethook(state, &CountInstructions, LUA_MASKCOUNT, 1);
    using Stop = CExternScriptMgr::CallBudget::Stop;
    switch (budget.stop)
    {
    case Stop::None:
        return 0;
    case Stop::Instructions:
        return luaL_error(state, "the call ran past its bound of %d million instructions",
                          static_cast<int>(budget.maxInstructions / 1000000));
    case Stop::Memory:
        return luaL_error(state, "the call needed more than its bound of %d MB",
                          static_cast<int>(budget.maxMemoryBytes >> 20));
    case Stop::Queued:
        return luaL_error(state, "the call queued more than its bound of %d script lines and releases",
                          static_cast<int>(CExternScriptMgr::CallBudget::kMaxQueued));
    case Stop::QueuedText:
        return luaL_error(state, "the call queued more than its bound of %d MB of script lines",
                          static_cast<int>(CExternScriptMgr::CallBudget::kMaxQueuedBytes >> 20));
    case Stop::Time:
    {
        // Whole seconds without a fraction ("5 seconds"); Lua's own %f would write "5.0".
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(budget.maxTimeNs) / 1e9);
        return luaL_error(state, "the call ran past its bound of %s seconds", seconds);
    }
    case Stop::Ending:
        return luaL_error(state, "the call was stopped: the program is ending");
    }
    return 0;
}

// What a bridge call hands the engine beyond its own return: nothing; text only (a log line,
// a system message or error, written out by the log's worker or shown); or a script line or
// release, queued until the call has ended.
enum class Hands
{
    Nothing,
    Text,
    Line,
};

// Room for one more line or release of the call (or, for text only, no line), with the text
// of its string arguments; once the call is to stop, none. The text is counted before
// anything is converted or queued: a line past the bound never reaches the engine.
bool TakeQueueRoom(lua_State* state, Hands handed)
{
    using Stop = CExternScriptMgr::CallBudget::Stop;
    CExternScriptMgr::CallBudget& budget = LuaBudgetOf(state);
    size_t bytes = 0;
    for (int index = 1; index <= lua_gettop(state); ++index)
        if (lua_type(state, index) == LUA_TSTRING)
            bytes += lua_rawlen(state, index);
    if (handed == Hands::Line && budget.stop == Stop::None && budget.queued >= budget.kMaxQueued)
        budget.stop = Stop::Queued;
    if (budget.stop == Stop::None && bytes > budget.kMaxQueuedBytes - budget.queuedBytes)
        budget.stop = Stop::QueuedText;
    if (budget.stop != Stop::None)
        return false;
    if (handed == Hands::Line)
        ++budget.queued;
    budget.queuedBytes += bytes;
    return true;
}

// Queues: the body hands a script line or a release to the engine, where it waits until the
// call has ended; past the call's bound of those the call stops instead.
template <BridgeBody Body, int Results, Hands Handed = Hands::Nothing>
int Bridge(lua_State* state)
{
    if (Handed != Hands::Nothing && !TakeQueueRoom(state, Handed))
        return RaiseStop(state);
    bool ok = false;
    {
        BridgeWorkScope scope(state);
        try
        {
            ok = Body(state);
        }
        catch (const std::exception& error)
        {
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"Lua bridge call failed: {}", NHelper::fromUtf8(error.what()))));
        }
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
    // The value's literal text without its quotes: a number has none and gives "".
    std::string text;
    if (!value || value->type == Calc::TokenType::UNDEFINED)
        ReportDataCheck("val", __FILE__, __LINE__, "KrGetVar");
    else
        text = NHelper::toUtf8(NHelper::unquoteString(value->literal));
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
// The same line as krSetVar.
bool SetGlobalVarBody(lua_State* state) { return SetVariable(state, L"var"); }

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
    {"krSignalExternalParseComplete", &Bridge<SignalExternalParseCompleteBody, 0, Hands::Line>},
    {"krCmd", &Bridge<CmdBody, 0, Hands::Line>},
    {"krGetVar", &Bridge<GetVarBody, 1>},
    {"krSetVar", &Bridge<SetVarBody, 0, Hands::Line>},
    {"krSetDataVar", &Bridge<SetDataVarBody, 0, Hands::Line>},
    {"krSetGlobalVar", &Bridge<SetGlobalVarBody, 0, Hands::Line>},
    // A log line counts its text: a loop of long lines wrote gigabytes to the log, only the
    // instruction bound stopping it. A system message or error writes its text out the same
    // way (an error line, a box), and counts it too.
    {"krLog", &Bridge<LogBody, 0, Hands::Text>},
    {"krSystemMessage", &Bridge<SystemMessageBody, 0, Hands::Text>},
    {"krSystemError", &Bridge<SystemErrorBody, 0, Hands::Text>},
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

// ---- The sandbox -------------------------------------------------------------------------

// Instructions between two calls of the count hook: its cost stays below a thousandth, and
// a stopped call is left within a few microseconds.
constexpr int kLuaCountHookInterval = 1000;


// The state's allocator: the memory bound of the budget, counted over every block.
void* AllocateWithinBudget(void* userData, void* block, size_t oldSize, size_t newSize)
{
    auto& budget = *static_cast<CExternScriptMgr::CallBudget*>(userData);
    // Without a block the old size tells the kind of object, not a size.
    const size_t held = block ? oldSize : 0;
    if (newSize == 0)
    {
        std::free(block);
        budget.memoryBytes -= held;
        return nullptr;
    }
    const bool grows = newSize > held;
    bool secondTry = false;
    if (grows && budget.refusalPending)
    {
        // Lua tries a refused request once more after a full collection; any other request
        // shows that the refusal was final (the library's buffers, say, raise at once).
        budget.refusalPending = false;
        secondTry =
            block == budget.refusedBlock && oldSize == budget.refusedOldSize && newSize == budget.refusedNewSize;
        if (!secondTry)
            budget.memoryRefused = true;
    }
    if (grows && budget.unboundedDepth == 0 && budget.memoryBytes - held + newSize > budget.maxMemoryBytes)
    {
        if (secondTry)
        {
            budget.memoryRefused = true;
            return nullptr;
        }
        budget.refusalPending = true;
        budget.refusedBlock = block;
        budget.refusedOldSize = oldSize;
        budget.refusedNewSize = newSize;
        return nullptr;
    }
    void* resized = std::realloc(block, newSize);
    if (!resized)
        return nullptr;
    budget.memoryBytes = budget.memoryBytes - held + newSize;
    return resized;
}

// Raises the error of the stop, at every instruction once the call is to stop: a script's
// pcall may catch one error, but the next instruction raises it again.
void CountInstructions(lua_State* state, lua_Debug*)
{
    CExternScriptMgr::CallBudget& budget = LuaBudgetOf(state);
    budget.instructions += kLuaCountHookInterval;
    using Stop = CExternScriptMgr::CallBudget::Stop;
    if (budget.stop == Stop::None)
    {
        if (StopRequested())
            budget.stop = Stop::Ending;
        else if (budget.memoryRefused)
            budget.stop = Stop::Memory;
        else if (budget.instructions > budget.maxInstructions)
            budget.stop = Stop::Instructions;
        else if (NHelper::steadyClockNs() - budget.startNs > budget.maxTimeNs)
            budget.stop = Stop::Time;
    }
    if (budget.stop != Stop::None)
        RaiseStop(state);
}

// load as the base library has it, always with mode "t": binary chunks are refused.
int LoadTextOnly(lua_State* state)
{
    const int arguments = lua_gettop(state);
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_pushvalue(state, 1);
    if (arguments >= 2)
        lua_pushvalue(state, 2);
    else
        lua_pushnil(state);
    lua_pushliteral(state, "t");
    if (arguments >= 4)
        lua_pushvalue(state, 4);
    lua_call(state, arguments >= 4 ? 4 : 3, LUA_MULTRET);
    return lua_gettop(state) - arguments;
}

// setmetatable as the base library has it, for a metatable without "__gc": Lua runs
// finalizers with its hooks off, so a finalizer would be beyond the instruction bound.
int SetMetatableWithoutFinalizer(lua_State* state)
{
    if (lua_type(state, 2) == LUA_TTABLE)
    {
        lua_pushliteral(state, "__gc");
        if (lua_rawget(state, 2) != LUA_TNIL)
            return luaL_error(state, "setmetatable: finalizers (__gc) are not available");
        lua_pop(state, 1);
    }
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
    return lua_gettop(state);
}

// "a.b-c" -> "a/b-c"; none for a name that could leave the scripts folder or name nothing.
std::optional<std::wstring> LuaModulePath(std::string_view name)
{
    if (name.empty() || name.size() > 200 || name.front() == '.' || name.back() == '.' ||
        name.find("..") != std::string_view::npos)
        return std::nullopt;
    std::wstring path;
    for (const char c : name)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-';
        if (c == '.')
            path += L'/';
        else if (plain)
            path += static_cast<wchar_t>(c);
        else
            return std::nullopt;
    }
    return path;
}

// Pushes the module's text and its chunk name ("@Scripts/a/b.lua"); false with the Lua
// error message pushed instead.
bool PushModuleText(lua_State* state, std::string_view name)
{
    std::string text;
    std::string chunkName;
    std::string error;
    {
        BridgeWorkScope scope(state);
        const std::optional<std::wstring> relative = LuaModulePath(name);
        std::shared_ptr<NStream> stream;
        if (!relative)
            error = fmt::format("module '{}' is not a name of a file under Scripts/", name);
        else if (CStreamLoadMgr::Exists())
            stream = CStreamLoadMgr::GetInstance().get_stream(NFilepath::EvalKrwPath(L"Scripts/", *relative + L".lua"),
                                                              LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR);
        if (relative && !stream && error.empty())
            error = fmt::format("module '{}' not found: Scripts/{}.lua cannot be read", name,
                                NHelper::toUtf8(*relative));
        if (stream)
        {
            std::wstring wide = stream->GetText();
            if (wide.starts_with(L'\uFEFF'))
                wide.erase(0, 1);
            text = NHelper::toUtf8(wide);
            chunkName = "@Scripts/" + NHelper::toUtf8(*relative) + ".lua";
        }
        if (error.empty())
        {
            lua_pushlstring(state, text.data(), text.size());
            lua_pushlstring(state, chunkName.data(), chunkName.size());
        }
        else
            lua_pushlstring(state, error.data(), error.size());
    }
    return error.empty();
}

int RequireModule(lua_State* state)
{
    const char* name = luaL_checkstring(state, 1);
    lua_settop(state, 1);
    luaL_getsubtable(state, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_getfield(state, 2, name);
    if (lua_toboolean(state, -1))
        return 1;
    lua_pop(state, 1);
    // The copies below outlive nothing of C++: only Lua calls follow.
    if (!PushModuleText(state, name))
        return lua_error(state);
    size_t length = 0;
    const char* text = lua_tolstring(state, -2, &length);
    const char* chunkName = lua_tostring(state, -1);
    if (luaL_loadbufferx(state, text, length, chunkName, "t") != LUA_OK)
        return lua_error(state);
    lua_pushvalue(state, 1);
    lua_call(state, 1, 1);
    if (lua_isnil(state, -1))
    {
        lua_pop(state, 1);
        lua_pushboolean(state, 1);
    }
    lua_pushvalue(state, -1);
    lua_setfield(state, 2, name);
    return 1;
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

void CExternScriptMgr::SetCallBounds(int64_t maxInstructions, size_t maxMemoryBytes)
{
    _budget->maxInstructions = std::max<int64_t>(maxInstructions, 1);
    _budget->maxMemoryBytes = std::max<size_t>(maxMemoryBytes, 1);
}

void CExternScriptMgr::SetCallTimeBound(std::chrono::milliseconds maxTime)
{
    _budget->maxTimeNs = std::max<int64_t>(std::chrono::nanoseconds(maxTime).count(), 1);
}

int64_t CExternScriptMgr::MaxInstructions() const { return _budget->maxInstructions; }

std::chrono::milliseconds CExternScriptMgr::MaxCallTime() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(_budget->maxTimeNs));
}

size_t CExternScriptMgr::MaxMemoryBytes() const { return _budget->maxMemoryBytes; }

void CExternScriptMgr::InitLuaState()
{
    CloseLuaState();
    // The libraries and the bridge are set up past the bound: a small bound would otherwise
    // leave a state without them.
    ++_budget->unboundedDepth;
    p_lua = lua_newstate(&AllocateWithinBudget, _budget.get());
    // Without a state the manager stays without one; Load reports it when a script comes.
    if (!p_lua)
    {
        --_budget->unboundedDepth;
        return;
    }
    lua_sethook(p_lua, &CountInstructions, LUA_MASKCOUNT, kLuaCountHookInterval);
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
    // Text chunks only: no binary chunk is made or loaded.
    lua_getglobal(p_lua, LUA_STRLIBNAME);
    lua_pushnil(p_lua);
    lua_setfield(p_lua, -2, "dump");
    lua_pop(p_lua, 1);
    lua_getglobal(p_lua, "load");
    lua_pushcclosure(p_lua, &LoadTextOnly, 1);
    lua_setglobal(p_lua, "load");
    lua_getglobal(p_lua, "setmetatable");
    lua_pushcclosure(p_lua, &SetMetatableWithoutFinalizer, 1);
    lua_setglobal(p_lua, "setmetatable");
    lua_register(p_lua, "require", &RequireModule);
    for (const BridgeFunction& bridge : kBridgeFunctions)
        lua_register(p_lua, bridge.name, bridge.function);
    --_budget->unboundedDepth;
}

void CExternScriptMgr::CloseLuaState()
{
    if (p_lua)
        lua_close(p_lua);
    p_lua = nullptr;
}

} // namespace krw
