#pragma once
// CVarParserMgr: the manager of the expression language. It owns the engine's one
// VarParser and the table of built-in functions, answers the names and calls of every
// expression (variables of the current parser, then the global table), and gives command
// handlers and line handling their text services: double-brace and parenthesis
// substitution, and an argument evaluated to a text or a number.
//
// Core thread only. The engine core creates it after the path-finder manager.

#include "expr/IVarResolver.h"
#include "expr/Token.h"
#include "expr/VarParser.h"
#include "foundation/Singleton.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace krw {

// One entry of the built-in function table.
struct FunctionEntry
{
    // Takes the arguments (bare names already resolved to the variables' own tokens) and
    // the evaluating parser (for its error information); returns the result.
    std::function<Calc::TokenPtr(const Calc::TokenDeque&, Calc::VarParser&)> func;
    // The built-in changes its first argument in place (list and hash-map operations).
    // Every entry is called the same way; a save's expressions are judged by it.
    bool mutatesArgument = false;
    // The built-in writes a save file.
    bool writesSaves = false;
};

// A numeric argument: the value, or failed with value 0.
struct KrwNumberResult
{
    double value = 0.0;
    bool failed = false;
};

class CVarParserMgr : public CoreUtility::Singleton<CVarParserMgr>, public Calc::IVarResolver
{
public:
    // Creates the parser and fills the function table through the registrars, in order.
    CVarParserMgr();
    virtual ~CVarParserMgr();

    Calc::VarParser& GetVarParser() { return _varparser; }

    // ---- Lookup --------------------------------------------------------------------
    // The token a name stands for, in this order: a quoted text, a number text (single
    // precision), "vn_backlog_pos", a local variable of the current parser, a variable of
    // the global table; else a new UNDEFINED with a warning. A variable's own token is
    // handed out (not a copy); forWrite takes the tables' writable entries and stamps the
    // variable's created_at with the current script position.
    Calc::TokenPtr getVariableValue(const std::wstring& name, bool forWrite) override;
    // Whether getVariableValue answers the name from the variable tables alone (no quoted
    // text, number text or "vn_backlog_pos"), so that with the core there a caller that
    // found the name's variable in the table getVariableValue reads knows the answer.
    static bool NameIsLookedUpInTables(std::wstring_view name);
    // Calls a built-in: bare-name arguments are resolved to the variables' own tokens first
    // (so the built-in may change a variable in place). UNDEFINED with an error line for a
    // name the table lacks; empty only after a failed check on a missing argument token.
    Calc::TokenPtr getFunctionEval(const std::wstring& name, Calc::TokenDeque arguments) override;
    // The built-in that getFunctionEval answers itself: a new token like the first
    // argument as it arrived (a container cloned whole), or INTEGER 3 without arguments.
    static Calc::TokenPtr krDevTestFunction(const Calc::TokenDeque& arguments);

    // ---- Substitution ---------------------------------------------------------------
    // Each "{{expression}}" outside double quotes is replaced by its value's text. A "{{"
    // inside an open expression logs "found bracket inside bracket. invalid." and gives the
    // text back unchanged; an expression left open is kept as written (with an error line),
    // a "}}" with no expression open stays as it is.
    std::wstring ReplaceBraceExpressions(const std::wstring& text, bool logErrors) override;
    bool KeepsTextWithoutBraces() const override { return true; }
    // Each outermost "( ... )" group outside double quotes is replaced by its value's
    // quoted text. A ")" with no group open is an ordinary character; a group left open is
    // kept as written.
    std::wstring ReplaceParenthesisExpressions(const std::wstring& text, bool logErrors);
    // Unquote, then brace substitution.
    std::wstring UnquoteAndReplaceBraces(const std::wstring& text);
    // Unquote, then brace substitution, then parenthesis substitution.
    std::wstring UnquoteAndReplaceAllExpressions(const std::wstring& text);
    // Unquote, braces, evaluate: a number with six decimals (also an INTEGER), anything
    // else its literal without enclosing quotes.
    std::wstring ParseToString(const std::wstring& text);
    // Unquote, braces, evaluate: a number, or failed with "{} does not evaluate to a
    // number. result: '{}'" logged.
    KrwNumberResult ParseKrwNumberExpression(const std::wstring& text);

    // ---- Built-in function table ------------------------------------------------------
    // Adds an entry unless the name has one already (the first registration keeps it);
    // true when added. The registrars fill the table this way during construction.
    bool AddFunction(const std::wstring& name, FunctionEntry entry);
    bool HasFunction(const std::wstring& name) const { return _functions.count(name) != 0; }
    // The entry of a name; null when the table has none.
    const FunctionEntry* FindFunction(const std::wstring& name) const
    {
        auto found = _functions.find(name);
        return found != _functions.end() ? &found->second : nullptr;
    }
    size_t FunctionCount() const { return _functions.size(); }

private:
    // The registrars of the built-in families; the constructor calls them in this order.
    void RegisterContainerFunctions();
    void RegisterDataFunctions();
    void RegisterKeyFunctions();
    void RegisterMathFunctions();
    void RegisterObjectFunctions();
    void RegisterStringFunctions();
    void RegisterSystemFunctions();

    Calc::VarParser _varparser{this};
    std::unordered_map<std::wstring, FunctionEntry> _functions;
};

} // namespace krw
