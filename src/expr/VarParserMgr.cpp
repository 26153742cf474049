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

    // The text is copied in runs: from runStart to where an expression opens, and each
    // expression (from expressionStart) is evaluated straight from the text.
    const std::wstring_view view(text);
    std::wstring output;
    output.reserve(text.size());
    size_t runStart = 0;
    size_t openedAt = 0;
    size_t expressionStart = 0;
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
            output.append(view.substr(runStart, i - runStart));
            open = true;
            openedAt = i;
            ++i;
            expressionStart = i + 1;
            continue;
        }
        if (!quoted && open && c == L'}' && i > 0 && text[i - 1] == L'}')
        {
            // The expression ends before the first brace of the pair (which lies inside it,
            // as the opening pair's second brace never is a "}").
            _varparser.ParseAppendingText(view.substr(expressionStart, i - 1 - expressionStart), logErrors, false,
                                          output);
            open = false;
            runStart = i + 1;
            continue;
        }
    }
    // Nothing is lost: an expression still open at the end stays in the text as written.
    if (open)
    {
        output.append(view.substr(openedAt));
        return output;
    }
    output.append(view.substr(runStart));
    return output;
}

std::wstring CVarParserMgr::ReplaceParenthesisExpressions(const std::wstring& text, bool logErrors)
{
    if (text.find(L'(') == std::wstring::npos)
        return text;

    // The text is copied in runs; each outermost group (from groupStart through its closing
    // parenthesis) is evaluated straight from the text.
    const std::wstring_view view(text);
    std::wstring output;
    output.reserve(text.size());
    size_t runStart = 0;
    size_t groupStart = 0;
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
            if (depth++ == 0)
            {
                output.append(view.substr(runStart, i - runStart));
                groupStart = i;
            }
            continue;
        }
        // A ")" with no group open is an ordinary character.
        if (!quoted && c == L')' && depth > 0)
        {
            if (--depth == 0)
            {
                _varparser.ParseAppendingText(view.substr(groupStart, i + 1 - groupStart), logErrors, true, output);
                runStart = i + 1;
            }
            continue;
        }
    }
    // A group still open at the end stays as written.
    output.append(view.substr(depth > 0 ? groupStart : runStart));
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
