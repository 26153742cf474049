// The commands that keep the variable tables:
//
//   eraseVars NAME[, NAME...]           erases variables (a name without a comma ends the
//                                       list, unless it named a game variable)
//   eraseVars2 PATTERN[, PATTERN...]    the same for every variable whose whole name matches
//   clearVars [MODE]                    empties the tables; 0 and 1 keep GLOBAL and SYSTEM
//                                       variables, 2 only SYSTEM ones, other modes none; 1
//                                       and 2 also empty SaveData/, 2 drops the global save
//   varChange NAME VALUE DURATION [aN]  moves a number variable to VALUE over time
//   varChange2 ...                      the same by VALUE from where it is
//   forRun FIRST LAST TEMPLATE...       one line per counter value, "{}" taking the counter
//   saveGlobalVars                      the GLOBAL variables into the global save

#include "commands/script/CmdHandlerVar_upkeep.h"

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "core/CoreHelper.h"
#include "expr/Token.h"
#include "expr/VNVar.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperFormat.h"
#include "foundation/ScriptRegex.h"
#include "foundation/Log.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "tweens/TweenHelper.h"
#include "tweens/TweenInfo.h"
#include "tweens/TweenMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace krw {

namespace {

namespace fs = std::filesystem;

// The parser whose line runs now; none outside a turn or without parsers.
std::shared_ptr<Parser> ParsingParser()
{
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return nullptr;
    return CParserMgr::GetInstance().CurParser_Parsing_Optional();
}

bool IsProtectedRange(VNVarRange range)
{
    return range == VNVarRange::SYSTEM || range == VNVarRange::SYSTEM_NON_MODIFIABLE;
}

// The pattern compiled as a whole-name matcher; none when it does not compile.
std::optional<NHelper::ScriptRegex> CompileNamePattern(const std::wstring& pattern)
{
    if (pattern.size() > NHelper::kMaxRegexTextLength)
        return std::nullopt;
    return NHelper::ScriptRegex::Compile(pattern);
}

bool NameMatches(const std::wstring& name, const NHelper::ScriptRegex& expression)
{
    return name.size() <= NHelper::kMaxRegexTextLength &&
           expression.MatchWhole(name) == NHelper::ScriptRegex::Outcome::Matched;
}

// The names of the table that the expression matches whole, in name order, so that a
// refusal part way stops at the same variable every time.
template <typename Table>
std::vector<std::wstring> MatchingNames(const Table& table, const NHelper::ScriptRegex& expression)
{
    std::vector<std::wstring> names;
    for (const auto& [name, var] : table)
        if (NameMatches(name, expression))
            names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

// Erases the game variables of the names in turn; false (with the error line, located at
// the handler's line) at the first one of a protected range, the ones before it staying erased.
bool EraseUserVars(SysVars::UserVars& vars, const std::vector<std::wstring>& names, int32_t handlerLine)
{
    for (const std::wstring& name : names)
    {
        const auto found = vars.find(name);
        if (found == vars.end())
            continue;
        if (IsProtectedRange(found->second.range))
        {
            Log(LogType::Error, AppendSourceLocation(fmt::format(L"cannot delete var: '{}' with range: '{}'", name,
                                                                 found->second.GetRangeString()),
                                                     MakeSourceLocation(__FILE__, handlerLine, "Execute_eraseVars")));
            return false;
        }
        vars.erase(found);
    }
    return true;
}

// Whether the mode of clearVars keeps a game variable of the range. The mode is read as
// unsigned, so a negative one keeps none.
bool ClearVarsKeeps(uint32_t mode, VNVarRange range)
{
    if (mode == 0 || mode == 1)
        return range == VNVarRange::GLOBAL || range == VNVarRange::SYSTEM;
    if (mode == 2)
        return range == VNVarRange::SYSTEM;
    return false;
}

// The device of the folder, so that the walk stays on the save folder's file system.
std::optional<dev_t> DeviceOf(const fs::path& folder)
{
    struct stat info{};
    if (::lstat(folder.c_str(), &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

} // namespace

bool remove_all_in_save_folder()
{
    if (!CStreamLoadMgr::Exists())
        return false;
    CStreamLoadMgr& loader = CStreamLoadMgr::GetInstance();
    const fs::path root = fs::path(NHelper::toUtf8(loader.GetWriteDirectory())) / "SaveData";
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(root, error)))
        return true;
    const std::optional<dev_t> device = DeviceOf(root);
    if (!device)
        return true;

    // The files first, then their removal: the walk never meets a folder it changes.
    std::vector<fs::path> files;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    const fs::recursive_directory_iterator end;
    while (!error && walk != end)
    {
        const fs::path entry = walk->path();
        std::error_code statusError;
        const fs::file_status status = walk->symlink_status(statusError);
        if (!statusError && !fs::is_symlink(status))
        {
            if (fs::is_directory(status))
            {
                // A folder on another file system (a mount) is passed over with its content.
                if (DeviceOf(entry) != device)
                    walk.disable_recursion_pending();
            }
            else
                files.push_back(entry.lexically_relative(root));
        }
        walk.increment(error);
    }

    for (const fs::path& relative : files)
    {
        const std::wstring path = L"SaveData/" + NHelper::fromUtf8(relative.generic_string());
        if (!loader.remove_file(NFilepath(path), CStreamLoadMgr::PATH_WRITE_DIR))
        {
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"could not remove: '{}'", path)));
            return false;
        }
    }
    return true;
}

std::wstring formatForRunLine(const std::wstring& pattern, int64_t counter)
{
    if (std::optional<std::wstring> line = NHelper::formatBounded(pattern, counter))
        return std::move(*line);
    Log(LogType::Error, fmt::format(L"could not format: '{}'", pattern));
    return pattern;
}

CommandResult NCommands::Execute_saveGlobalVars(const ParseInfo&)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (CGameStateMgr::Exists())
        CGameStateMgr::GetInstance().record_global_variables();
    return CMD_OK;
}

CommandResult NCommands::Execute_eraseVars(const ParseInfo& info)
{
    const bool byPattern = !info.tokens.empty() && NHelper::strEndsWith2(info.tokens[0]);
    const std::shared_ptr<Parser> parser = ParsingParser();
    SysVars& sysvars = CoreHelper::SysVars();
    CVarParserMgr& expressions = CVarParserMgr::GetInstance();

    for (size_t i = 1; i < info.tokens.size(); ++i)
    {
        std::wstring token = info.tokens[i];
        const bool listGoesOn = !token.empty() && token.back() == L',';
        if (listGoesOn)
            token.pop_back();
        const std::wstring name = expressions.UnquoteAndReplaceBraces(token);

        if (byPattern)
        {
            std::optional<NHelper::ScriptRegex> expression;
            if (NHelper::strIsValidRegex(name))
                expression = CompileNamePattern(name);
            if (!expression)
            {
                Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"[getObjsWithNameRegex] regex error: {}", name)));
                return CMD_INVALID_TOKENS;
            }
            const std::vector<std::wstring> names = MatchingNames(sysvars.variables.getCurVal(), *expression);
            if (!names.empty() && !EraseUserVars(sysvars.variables.pushCurVal(), names, __LINE__))
                return CMD_ERROR;
            if (parser)
            {
                const std::vector<std::wstring> locals = MatchingNames(parser->variables.getCurVal(), *expression);
                if (!locals.empty())
                {
                    Parser::Vars& table = parser->variables.pushCurVal();
                    for (const std::wstring& local : locals)
                        table.erase(local);
                }
            }
        }
        else
        {
            if (sysvars.variables.getCurVal().count(name) != 0)
            {
                if (!EraseUserVars(sysvars.variables.pushCurVal(), {name}, __LINE__))
                    return CMD_ERROR;
                // A game variable was erased: the list goes on, comma or not.
                continue;
            }
            if (parser && parser->variables.getCurVal().count(name) != 0)
                parser->variables.pushCurVal().erase(name);
        }
        if (!listGoesOn)
            return CMD_OK;
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_clearVars(const ParseInfo& info)
{
    uint32_t mode = 0;
    if (info.tokens.size() == 2 && NHelper::checkTokensAreNumbers(info.tokens, {1}))
        // Checked above: a sign, one to eight digits; read as unsigned like the mode it is.
        mode = static_cast<uint32_t>(std::stoi(info.tokens[1]));
    if (mode != 0 && !CoreHelper::CoreVars().gameplaymode)
        return CMD_APP_MODE_ONLY;

    if (CParserMgr::Exists())
        for (const std::shared_ptr<Parser>& parser : CParserMgr::GetInstance().GetParsers())
            if (parser)
                parser->variables.setCurVal(parser->variables.Initial());

    SysVars& sysvars = CoreHelper::SysVars();
    SysVars::UserVars kept;
    for (const auto& [name, var] : sysvars.variables.getCurVal())
        if (!name.empty() && ClearVarsKeeps(mode, var.range))
            kept.emplace(name, var);
    sysvars.variables.setCurVal(kept);

    if (mode != 1 && mode != 2)
        return CMD_OK;
    if (!remove_all_in_save_folder())
        return CMD_ERROR;
    if (mode == 2 && CGameStateMgr::Exists())
        // Its answer changes nothing: the variables and the save folder are cleared.
        CGameStateMgr::GetInstance().DeleteGlobalSave();
    return CMD_OK;
}

CommandResult NCommands::Execute_varChange(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (tokens.size() < 3 || !NHelper::checkTokensAreNumbers(tokens, {2}))
        return CMD_INVALID_TOKENS;
    const CTweenHelper::DurationResult duration = CTweenHelper::getDurationFromToken(tokens, 3);
    const CTweenHelper::MethodResult method = CTweenHelper::ParseTweenMethodToken(tokens.back());
    const std::wstring name = NHelper::unquoteString(tokens[1]);

    const VNVar* var = nullptr;
    if (CParserMgr::Exists())
        if (const std::shared_ptr<Parser> source =
                CParserMgr::GetInstance().GetParserByUniqueId(info.source_parser_unique_id))
        {
            const Parser::Vars& locals = source->variables.getCurVal();
            if (const auto found = locals.find(name); found != locals.end())
                var = &found->second;
        }
    if (!var)
    {
        const SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
        if (const auto found = vars.find(name); found != vars.end())
            var = &found->second;
    }
    if (!var)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"var: '{}' does not exist", name)));
        return CMD_ERROR;
    }
    if (!var->value || !var->value->IsNumber())
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"var: '{}' type is not a number", name)));
        return CMD_ERROR;
    }

    const float start = static_cast<float>(var->value->number);
    const float target = std::stof(tokens[2]);
    const float end = NHelper::strEndsWith2(tokens[0]) ? target + start : target;
    TweenInfo::Target tweenTarget = name;
    const TweenInfo tween(std::move(tweenTarget), TweenType::var_change,
                          method.found ? method.method : TweenMethod::Linear, duration.duration, {start}, {end}, false);
    if (CTweenMgr::Exists())
        CTweenMgr::GetInstance().pushExternalTween(tween);
    return CMD_OK;
}

CommandResult NCommands::Execute_forRun(const ParseInfo& info)
{
    const std::shared_ptr<Parser> parser = ParsingParser();
    if (!parser)
        return CMD_SCRIPT_ONLY;
    const std::vector<std::wstring>& tokens = info.tokens;
    if (tokens.size() < 4 || !NHelper::checkTokensAreNumbers(tokens, {1, 2}))
        return CMD_INVALID_TOKENS;
    const std::wstring pattern =
        NHelper::unquoteString(NHelper::joinWithSpaces(std::span<const std::wstring>(tokens).subspan(3)));
    // Checked above: a sign, one to eight digits, a fraction that is cut off.
    const int64_t first = std::stoi(tokens[1]);
    const int64_t last = std::stoi(tokens[2]);
    if (first >= last)
        return CMD_INVALID_TOKENS;
    // Every repetition is a queued line: an unbounded range would queue lines until memory
    // runs out.
    const int64_t repetitions = last - first + 1;
    if (repetitions > kMaxForRunRepetitions)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"forRun range too large: {}", repetitions)));
        return CMD_INVALID_TOKENS;
    }
    CVarParserMgr& expressions = CVarParserMgr::GetInstance();
    for (int64_t counter = first; counter <= last; ++counter)
    {
        ParseHandler::ParseInfo line(expressions.UnquoteAndReplaceAllExpressions(formatForRunLine(pattern, counter)), 1);
        ParseHandler::PushTemporaryParse(parser->unique_id, std::move(line), true);
    }
    return CMD_OK;
}

} // namespace krw
