/*
 * Dispatches one parsed script segment to a command and answers lookups of option and object-type
 * words. ExecuteLine tries the exact name map first, then the prefix commands, and sends a segment
 * nobody takes to one shared report that picks error or warning. FindNamedCommand lets a caller
 * keep the name lookup for repeated runs, with a generation number telling when it is stale. The
 * word helpers read the command manager's maps at each call, so they follow whatever configuration
 * is loaded and fall back to neutral answers without a manager.
 */
#include "commands/CommandHelper.h"

#include "core/CoreHelper.h"
#include "commands/Command.h"
#include "commands/CommandMgr.h"
#include "commands/ParseInfo.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"

#include <cwchar>
#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

bool ErrorOnNoCommandMatch()
{
    // Before the system variables exist, an unmatched line counts as an error.
    if (!CoreHelper::SysVars_Exists())
        return true;
    return CoreHelper::SysVars().errorOnNoCommandMatch.getCurVal();
}

CommandResult ReportUnmatchedLine(const ParseInfo& info)
{
    std::wstring message = fmt::format(L"unmatched line: '{}'", info.line);
    if (ErrorOnNoCommandMatch())
    {
        Log(LogType::Error, AppendSourceLocation(message, MakeSourceLocation(__FILE__, __LINE__, "ExecuteLine")));
        return CMD_UNMATCHED_LINE;
    }
    Log(LogType::Warning, message);
    return CMD_OK;
}

// The pointer refers into the manager's option map, which CCommandMgr::Init replaces, so use it at
// once and do not store it.
const StringConfiguration* FindOption(const std::wstring& key)
{
    if (!CCommandMgr::Exists())
        return nullptr;
    const auto& options = CCommandMgr::GetInstance().GetData().cmdOptionMap;
    const auto found = options.find(key);
    return found == options.end() ? nullptr : &found->second;
}

// Quote removal and brace substitution need the expression language; without it only the
// quotes go.
std::wstring SubstituteTypeWord(const std::wstring& token)
{
    if (CVarParserMgr::Exists())
        return CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token);
    return NHelper::unquoteString(token);
}

} // namespace

// The default NamedCommand holds no command, which forces the lookup by name.
CommandResult ExecuteLine(const ParseInfo& info) { return ExecuteLine(info, NamedCommand{}); }

NamedCommand FindNamedCommand(const std::wstring& token)
{
    NamedCommand named;
    // Stamped even when no command is found; ExecuteLine then still looks the name up, because it
    // also requires a non-null command.
    named.generation = CommandNamesGeneration();
    if (!CCommandMgr::Exists())
        return named;
    const CCommandMgr::Data& data = CCommandMgr::GetInstance().GetData();
    if (const auto found = data.cmdNameMap.find(token); found != data.cmdNameMap.end())
        named.command = found->second;
    return named;
}

// The caller must pass a command found for this segment's own first token: only the generation is
// compared, not the name.
CommandResult ExecuteLine(const ParseInfo& info, const NamedCommand& known)
{
    if (info.line.empty())
        return CMD_OK;
    if (!CCommandMgr::Exists())
        return ReportUnmatchedLine(info);
    const CCommandMgr::Data& data = CCommandMgr::GetInstance().GetData();

    // A non-empty line without tokens skips both searches and is reported as unmatched.
    if (!info.tokens.empty())
    {
        NCommand* command = nullptr;
        if (known.command && known.generation == CommandNamesGeneration())
            command = known.command.get();
        else if (const auto named = data.cmdNameMap.find(info.tokens.front()); named != data.cmdNameMap.end())
            command = named->second.get();
        if (command)
        {
            // A name that belongs to a command is never re-read as a prefix, even when the
            // command refuses the segment's token count.
            const auto [matched, result] = command->try_ExecuteCommand(info);
            // The flag decides, not the result: a refusal also carries CMD_OK.
            if (matched)
                return result;
            return ReportUnmatchedLine(info);
        }
        // The first prefix command that accepts the segment ends the search, so registration order
        // settles overlapping prefixes.
        for (const std::shared_ptr<NCommand>& command : data.prefixCmdOrder)
        {
            const auto [matched, result] = command->try_ExecuteCommand(info);
            if (matched)
                return result;
        }
    }
    return ReportUnmatchedLine(info);
}

bool IsCmdOption(std::wstring_view token, const std::wstring& key, std::wstring_view suffix)
{
    std::wstring_view word = token;
    // With the suffix "=", "x=" is looked up as "x", while "x==" fails because its first "=" is at
    // 1, not at 2.
    if (!suffix.empty())
    {
        // The suffix must end the token, and that must be its first occurrence.
        if (token.size() < suffix.size() || token.find(suffix) != token.size() - suffix.size())
            return false;
        word = token.substr(0, token.size() - suffix.size());
    }
    const StringConfiguration* option = FindOption(key);
    return option && option->names.count(std::wstring(word)) != 0;
}

bool IsCmdOptionAt(std::span<const std::wstring> tokens, int32_t index, const std::wstring& key)
{
    // Handlers can probe optional trailing tokens without checking the count first.
    if (index < 0 || static_cast<size_t>(index) >= tokens.size())
        return false;
    return IsCmdOption(tokens[static_cast<size_t>(index)], key);
}

std::wstring GetCmdOption(const std::wstring& key)
{
    if (const StringConfiguration* option = FindOption(key))
        return option->main_name;
    // A handler asks for an option the game's command file does not list: the file's
    // fault, reported at every call, and the handler goes on with a word no token equals.
    KRW_DATA_CHECK_FAILED("iter != cache.end()", NHelper::toUtf8(fmt::format(L"unknown key: '{}'", key)));
    return L"unknown_option";
}

// Brace substitution may evaluate expressions in the token; use CCommandMgr::GetTypeFromWord where
// a word must only be compared.
NType GetTypeFromString(const std::wstring& token)
{
    if (!CCommandMgr::Exists())
        return NType::undefined;
    return CCommandMgr::GetInstance().GetTypeFromWord(SubstituteTypeWord(token));
}

std::wstring GetTypeString(NType type)
{
    if (CCommandMgr::Exists())
    {
        const CCommandMgr::TypeMap& types = CCommandMgr::GetInstance().GetTypeMap();
        const auto found = types.find(type);
        if (found != types.end())
            return found->second.main_name;
    }
    return ntype2str(type);
}

std::wstring EvaluatedToken(const std::wstring& token)
{
    return CVarParserMgr::Exists() ? CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token)
                                   : NHelper::unquoteString(token);
}

// "12abc" gives 12 and "abc" gives 0, so a zero alone does not show that a number was written;
// IsNumberTokenAt tells them apart.
double NumberOfToken(const std::wstring& token) { return std::wcstod(token.c_str(), nullptr); }

// 2.9 becomes 2 and -2.9 becomes -2.
int32_t TruncatedIntegerOf(const std::wstring& token) { return static_cast<int32_t>(NumberOfToken(token)); }

bool IsNumberTokenAt(std::span<const std::wstring> tokens, size_t index)
{
    // The bounds test must stay first, since it guards the element access.
    return index < tokens.size() && NHelper::checkStringIsNumber(tokens[index]);
}

} // namespace krw
