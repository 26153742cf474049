/*
 * Matches a tokenized script line against a command's accepted names and token limits, runs the
 * command's function, and turns the result into log lines and parser states. createCommand builds
 * a command and enters it in the maps of CCommandMgr, which must exist by then; names added later
 * reach the name map through AddAlias. Each rebuild or extension of a name list also moves a
 * shared generation counter, which CommandNamesGeneration exposes.
 */
#include "commands/Command.h"

#include "commands/CommandMgr.h"
#include "commands/ParseInfo.h"
#include "core/IdleFrameGate.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <atomic>
#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

// Error lines of a result name the command execution as their place in the engine.
std::wstring WithExecutionLocation(const std::wstring& message)
{
    return AppendSourceLocation(message, MakeSourceLocation(__FILE__, __LINE__, "try_ExecuteCommand"));
}

// Relaxed order keeps the count itself atomic but orders no other memory: seeing a new value does
// not make name lists written by another thread visible.
std::atomic<uint64_t> g_commandNamesGeneration{0};

// Gives null for a negative id or when there is no parser manager, so callers must test the
// result.
Parser* FindParser(int32_t uniqueId)
{
    if (uniqueId < 0 || !CParserMgr::Exists())
        return nullptr;
    return CParserMgr::GetInstance().FindParserByUniqueId(uniqueId);
}

} // namespace

NCommand::NCommand(const std::wstring& name, ExecFunc execfunc, std::vector<std::wstring> variants,
                   int32_t minTokens, int32_t maxTokens, int32_t isPrefix)
    : _min_tokens(minTokens), _max_tokens(maxTokens), _variants(std::move(variants)), _token_name(name),
      _registered_name(name), _is_prefix(isPrefix), _execfunc(std::move(execfunc))
{
    // Fills the name list. The alias step inside finds the name already listed and returns, so
    // construction leaves the manager's maps alone.
    Reset_WithCommandToken(name);
    // A maximum of 0 stands for "exactly the minimum": 3 and 0 accept three tokens, no more and no
    // fewer.
    if (maxTokens == 0)
        _max_tokens = minTokens;
}

bool NCommand::checkCommandMatch(const std::vector<std::wstring>& tokens) const
{
    if (tokens.empty())
        return false;
    // The count includes the command name, so limits of 2 and 3 mean one or two arguments. A
    // minimum of -1 switches off both limits, even a maximum that is set; a maximum of -1 lifts
    // only the upper one.
    if (_min_tokens != -1)
    {
        const auto count = static_cast<int64_t>(tokens.size());
        if (count < _min_tokens)
            return false;
        if (_max_tokens != -1 && count > _max_tokens)
            return false;
    }
    return checkNameMatch(tokens.front());
}

bool NCommand::checkNameMatch(std::wstring_view token) const
{
    if (_is_prefix != 0)
    {
        // An empty name would match every token here, which is why both reset methods keep empty
        // names out of the list.
        for (const std::wstring& name : _names)
            if (token.starts_with(name))
                return true;
        return false;
    }
    for (const std::wstring& name : _names)
        if (token == name)
            return true;
    return false;
}

// The registered name stays accepted whatever the new one is. Registered "a" with variant "x",
// reset to "b", gives a, ax, b, bx. Variants go into _names but not into _name_set.
void NCommand::Reset_WithCommandToken(const std::wstring& newTokenName)
{
    if (newTokenName.empty())
    {
        KRW_DATA_CHECK_FAILED("!new_token_name.empty()", "");
        return;
    }
    _token_name = newTokenName;
    g_commandNamesGeneration.fetch_add(1, std::memory_order_relaxed);
    _names.clear();
    _name_set.clear();
    _names.push_back(_registered_name);
    _name_set.insert(_registered_name);
    for (const std::wstring& variant : _variants)
        _names.push_back(_registered_name + variant);
    AddAlias(newTokenName);
}

void NCommand::Reset_WithStringConfiguration(const StringConfiguration& configuration)
{
    if (configuration.main_name.empty())
    {
        KRW_DATA_CHECK_FAILED("!main_new_token_name.empty()", "");
        return;
    }
    // The reset must come before the aliases, because it clears the list they are added to.
    Reset_WithCommandToken(configuration.main_name);
    for (const std::wstring& name : configuration.OrderedNames())
        if (!name.empty())
            AddAlias(name);
    _string_configuration = configuration;
}

void NCommand::AddAlias(const std::wstring& name)
{
    // A known name changes nothing, not even the generation. Variants count as known: with "a" and
    // variant "x" listed, the alias "ax" ends here.
    for (const std::wstring& known : _names)
        if (known == name)
            return;
    g_commandNamesGeneration.fetch_add(1, std::memory_order_relaxed);
    _names.push_back(name);
    _name_set.insert(name);
    for (const std::wstring& variant : _variants)
        _names.push_back(name + variant);

    // Prefix commands are not kept in the name map; createCommand files them separately.
    if (_is_prefix != 0 || !CCommandMgr::Exists())
        return;
    auto& nameMap = CCommandMgr::GetInstance().GetData().cmdNameMap;
    const auto registered = nameMap.find(_registered_name);
    // A command that createCommand has not entered yet has no entry here. The map is also the
    // source of the shared pointer that the new entries need.
    if (registered == nameMap.end())
        return;
    const std::shared_ptr<NCommand> command = registered->second;
    for (const std::wstring& accepted : _names)
        nameMap.emplace(accepted, command);
}

// Results without a case of their own, such as CMD_WAIT_FETCH, log nothing.
void NCommand::LogResult(CommandResult result, const ParseInfo& info) const
{
    switch (result)
    {
    case CMD_FAILED_HANDLED:
        Logf(LogType::Info, L"Command: {} failed. assuming handled", _token_name);
        break;
    case CMD_PLAY_MODE_ONLY:
        Logf(LogType::Info, L"Command: {} only works in play mode.", _token_name);
        break;
    case CMD_APP_MODE_ONLY:
        Logf(LogType::Info, L"Command: {} only works in app mode", _token_name);
        break;
    case CMD_SCRIPT_ONLY:
        Logf(LogType::Info,
             L"Command: {} only works when executed within a script. will fail ex. through key triggers",
             _token_name);
        break;
    case CMD_INVALID_SOURCE:
        Log(LogType::Error,
            WithExecutionLocation(fmt::format(L"Command: {} triggered with invalid source_parser_unique_id: {}",
                                              _token_name, info.source_parser_unique_id)));
        break;
    case CMD_NOT_IMPLEMENTED:
        Log(LogType::Error, WithExecutionLocation(fmt::format(L"Command: {} is not_implemented.", _token_name)));
        break;
    case CMD_DEPRECATED:
        Log(LogType::Error, WithExecutionLocation(fmt::format(L"Command: {} is deprecated.", _token_name)));
        break;
    case CMD_INVALID_TOKENS:
        Log(LogType::Error,
            WithExecutionLocation(fmt::format(L"Command: {} error. invalid tokens: {}", _token_name, info.line)));
        break;
    default:
        break;
    }
}

// The first value tells whether the command took the line, the second is its result. When the
// first is false, the CMD_OK beside it carries no meaning.
std::pair<bool, CommandResult> NCommand::try_ExecuteCommand(const ParseInfo& info) const
{
    if (!checkCommandMatch(info.tokens))
        return {false, CMD_OK};
    if (!_execfunc)
    {
        KRW_FAILED_CHECK("_execfunc", "");
        return {false, CMD_OK};
    }

    // A command may change anything on screen: the next due frame is drawn.
    IdleFrameGate::NoteActivity();
    const CommandResult result = _execfunc(info);
    LogResult(result, info);

    // Only parse type 0 puts the source parser into the waiting state; for other types the result
    // is just passed on.
    if (result == CMD_WAIT_FETCH && info.parse_type == 0)
    {
        Parser* const target_parser = FindParser(info.source_parser_unique_id);
        if (!target_parser)
        {
            KRW_FAILED_CHECK("target_parser", "");
            return {false, CMD_OK};
        }
        target_parser->setParserState(ParserState::WAIT_THREADED_RESOURCE_FETCH);
    }

    // The parser is looked up by id after the function has run, so one that is gone by then gives
    // null. Only TRY_WAIT_CMDFIN is moved on; a parser set to wait for a fetch just above keeps
    // waiting.
    if (Parser* const source = FindParser(info.source_parser_unique_id))
        if (source->getParserState() == ParserState::TRY_WAIT_CMDFIN)
            source->setParserState(ParserState::PARSE_CONT);

    return {true, result};
}

uint64_t CommandNamesGeneration() { return g_commandNamesGeneration.load(std::memory_order_relaxed); }

std::shared_ptr<NCommand> createCommand(const std::wstring& name, NCommand::ExecFunc execfunc,
                                        std::vector<std::wstring> variants, int32_t minTokens, int32_t maxTokens,
                                        int32_t isPrefix)
{
    if (!CCommandMgr::Exists())
    {
        KRW_FAILED_CHECK("CCommandMgr::Exists()", "");
        return nullptr;
    }
    auto command =
        std::make_shared<NCommand>(name, std::move(execfunc), std::move(variants), minTokens, maxTokens, isPrefix);
    CCommandMgr::Data& data = CCommandMgr::GetInstance().GetData();
    // Assignment lets a later command of the same name replace the earlier one in this map, while
    // emplace below keeps the entry that is already there.
    data.cmdMap[name] = command;
    if (isPrefix != 0)
    {
        // The order list grows only when the name is new, so it holds one command per prefix name,
        // in order of registration.
        if (data.prefixCmdMap.emplace(name, command).second)
            data.prefixCmdOrder.push_back(command);
    }
    else
    {
        data.cmdNameMap.emplace(name, command);
        for (const std::wstring& variant : command->GetVariants())
            data.cmdNameMap.emplace(name + variant, command);
    }
    return command;
}

} // namespace krw
