#include "expr/VarParserMgr.h"

#include "core/ManagerTrace.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

using Calc::Token;
using Calc::TokenPtr;

CVarParserMgr::CVarParserMgr()
{
    ManagerTrace::Created("CVarParserMgr");
    RegisterContainerFunctions();
    RegisterDataFunctions();
    RegisterKeyFunctions();
    RegisterMathFunctions();
    RegisterObjectFunctions();
    RegisterStringFunctions();
    RegisterSystemFunctions();
}

CVarParserMgr::~CVarParserMgr() { ManagerTrace::Destroyed("CVarParserMgr"); }

bool CVarParserMgr::AddFunction(const std::wstring& name, FunctionEntry entry)
{
    return _functions.emplace(name, std::move(entry)).second;
}

std::wstring CVarParserMgr::ReplaceBraceExpressions(const std::wstring& text, bool logErrors)
{
    // Without an opening pair nothing is substituted: a stray "}}" stays as written.
    if (text.find(L"{{") == std::wstring::npos)
        return text;

    std::wstring output;
    std::wstring expression;
    output.reserve(text.size());
    bool quoted = false;
    bool open = false;
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i)
    {
        const wchar_t c = text[i];
        // Quotes toggle inside an expression too, so a string literal there may hold "}}".
        if (c == L'"' && (i == 0 || text[i - 1] != L'\\'))
            quoted = !quoted;
        if (!quoted && c == L'{' && i + 1 < size && text[i + 1] == L'{')
        {
            if (open)
            {
                Log(LogType::Error, L"found bracket inside bracket. invalid.");
                return text;
            }
            open = true;
            ++i;
            continue;
        }
        if (!quoted && open && c == L'}' && i > 0 && text[i - 1] == L'}')
        {
            // The first brace of the pair went into the expression.
            if (!expression.empty() && expression.back() == L'}')
                expression.pop_back();
            output += _varparser.Parse(expression, logErrors)->ToString();
            expression.clear();
            open = false;
            continue;
        }
        (open ? expression : output) += c;
    }
    if (open)
    {
        // Nothing is lost: the unclosed expression stays in the text as written.
        Log(LogType::Error, L"[ReplaceBraceExpressions] '{{' without a closing '}}', kept as written: " + text);
        output += L"{{";
        output += expression;
    }
    return output;
}

std::wstring CVarParserMgr::ReplaceParenthesisExpressions(const std::wstring& text, bool logErrors)
{
    if (text.find(L'(') == std::wstring::npos)
        return text;

    std::wstring output;
    std::wstring group;
    output.reserve(text.size());
    size_t depth = 0;
    bool quoted = false;
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i)
    {
        const wchar_t c = text[i];
        // Inside a group a quote is an ordinary character and protects nothing.
        if (c == L'"' && depth == 0 && (i == 0 || text[i - 1] != L'\\'))
            quoted = !quoted;
        if (!quoted && c == L'(')
        {
            group += c;
            ++depth;
            continue;
        }
        // A ")" with no group open is an ordinary character.
        if (!quoted && c == L')' && depth > 0)
        {
            group += c;
            if (--depth == 0)
            {
                output += _varparser.Parse(group, logErrors)->ToQuotedString();
                group.clear();
            }
            continue;
        }
        (depth > 0 ? group : output) += c;
    }
    // A group still open at the end stays as written.
    output += group;
    return output;
}

std::wstring CVarParserMgr::UnquoteAndReplaceBraces(const std::wstring& text)
{
    return ReplaceBraceExpressions(NHelper::unquoteString(text), true);
}

std::wstring CVarParserMgr::UnquoteAndReplaceAllExpressions(const std::wstring& text)
{
    return ReplaceParenthesisExpressions(ReplaceBraceExpressions(NHelper::unquoteString(text), true), true);
}

std::wstring CVarParserMgr::ParseToString(const std::wstring& text)
{
    const TokenPtr value = _varparser.Parse(UnquoteAndReplaceBraces(text), true);
    if (value->IsNumber())
        return fmt::format(L"{:f}", value->number);
    return NHelper::unquoteString(value->literal);
}

KrwNumberResult CVarParserMgr::ParseKrwNumberExpression(const std::wstring& text)
{
    const TokenPtr value = _varparser.Parse(UnquoteAndReplaceBraces(text), true);
    if (value->IsNumber())
        return {value->number, false};
    Log(LogType::Error,
        KRW_WITH_LOCATION(fmt::format(L"{} does not evaluate to a number. result: '{}'", text, value->literal)));
    return {0.0, true};
}

} // namespace krw
