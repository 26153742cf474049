// Names and calls: what an identifier or a function call in an expression stands for.

#include "expr/VarParserMgr.h"

#include "core/CoreMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "script/CreatedAt.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/Backlog.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

using Calc::Token;
using Calc::TokenPtr;
using Calc::TokenType;

namespace {

constexpr std::wstring_view kBacklogPosName = L"vn_backlog_pos";
constexpr std::wstring_view kDevTestFunctionName = L"krDevTestFunction";

// A table entry's value as a lookup hands it out: the variable's own token. A write
// stamps where it happened.
template <typename Table>
TokenPtr FindIn(Table& table, const std::wstring& name, bool forWrite, bool& found)
{
    auto entry = table.find(name);
    found = entry != table.end();
    if (!found)
        return nullptr;
    VNVar& var = entry->second;
    if (!var.value)
    {
        ReportFailedCheck("var.value", __FILE__, __LINE__, "getVariableValue");
        DebugBreakIfAttached();
        return Token::CreateUndefined();
    }
    if (forWrite)
        var.created_at = GetCurCreatedAtText();
    return var.value;
}

} // namespace

bool CVarParserMgr::NameIsLookedUpInTables(std::wstring_view name)
{
    return !name.empty() && name.front() != L'"' && !NHelper::checkStringIsNumber(name) && name != kBacklogPosName;
}

TokenPtr CVarParserMgr::getVariableValue(const std::wstring& name, bool forWrite)
{
    if (!CoreMgr::Exists())
    {
        Log(LogType::Error, L"coremgr doesn't exist!");
        return Token::CreateUndefined();
    }
    if (name.empty())
    {
        Log(LogType::Warning, L"[getVariableValue] var name is empty");
        return Token::CreateUndefined();
    }
    if (name.front() == L'"')
        return Token::CreateString(NHelper::unquoteString(name));
    // At single precision, as every number text of a script; an underflowing one is
    // INVALID with its error line.
    if (NHelper::checkStringIsNumber(name))
        return Token::Str2Token(name);

    // With no parser on the stack there is no local table: the global one answers alone.
    // The current parser is only looked at here, so no share of it is taken unless the
    // index is off the stack (CurParser reports that).
    Parser* parser = nullptr;
    std::shared_ptr<Parser> reportedParser;
    if (CParserMgr::Exists())
    {
        CParserMgr& parsers = CParserMgr::GetInstance();
        const int32_t index = parsers.GetCurParserIndex();
        if (parsers.GetParserCount() > 0)
        {
            if (index >= 0 && static_cast<size_t>(index) < parsers.GetParserCount())
                parser = parsers.GetParsers()[static_cast<size_t>(index)].get();
            else
            {
                reportedParser = parsers.CurParser();
                parser = reportedParser.get();
            }
        }
    }

    const auto& states = CoreMgr::GetInstance().GetVNStates();
    const VNState* state = states.empty() ? nullptr : states.back().get();

    if (name == kBacklogPosName)
    {
        float ratio = 0.0f;
        if (state && state->entities && state->entities->pBacklog)
            ratio = state->entities->pBacklog->GetScrollRatio();
        return Token::CreateNumberOfType(TokenType::FLOAT, static_cast<double>(ratio));
    }

    bool found = false;
    if (parser)
    {
        Parser::Vars& locals = forWrite ? parser->variables.pushCurVal() : parser->variables.getCurVal();
        if (TokenPtr value = FindIn(locals, name, forWrite, found); found)
            return value;
    }
    if (state && state->sysvars)
    {
        LineTrackVar<SysVars::UserVars>& table = state->sysvars->variables;
        SysVars::UserVars& globals = forWrite ? table.pushCurVal() : table.getCurVal();
        if (TokenPtr value = FindIn(globals, name, forWrite, found); found)
            return value;
    }

    Logf(LogType::Warning, L"[getVariableValue] value:'{}' DOES NOT EXIST. (parser idx: {})", name,
         parser ? parser->stack_index : -1);
    return Token::CreateUndefined();
}

TokenPtr CVarParserMgr::getFunctionEval(const std::wstring& name, Calc::TokenDeque arguments)
{
    if (name == kDevTestFunctionName)
        return krDevTestFunction(arguments);

    // Every bare name is resolved before the function is looked up, so a call of a missing
    // function still warns about its undefined arguments.
    for (TokenPtr& argument : arguments)
    {
        if (!argument)
        {
            KRW_FAILED_CHECK("val", "");
            return nullptr;
        }
        if (argument->type == TokenType::IDENTIFIER)
            argument = _varparser.EvalIdentifier(argument->literal, true);
    }

    auto entry = _functions.find(name);
    if (entry != _functions.end() && entry->second.func)
        return entry->second.func(arguments, _varparser);

    Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"function does not exist: '{}'", name)));
    return Token::CreateUndefined();
}

TokenPtr CVarParserMgr::krDevTestFunction(const Calc::TokenDeque& arguments)
{
    if (arguments.empty())
        return Token::Str2Token(L"3");
    const TokenPtr& first = arguments.front();
    if (!first)
        return Token::CreateUndefined();
    // A container answers whole: a plain token of the LIST or HASH_MAP type holds no
    // elements, and an element assignment into such a variable would take it for a container
    // and write past the token.
    if (first->type == TokenType::LIST || first->type == TokenType::HASH_MAP)
        return first->Clone();
    return std::make_shared<Token>(first->type, first->literal, first->number);
}

} // namespace krw
