/*
 * Supplies the tests with short token builders and with a resolver that answers from plain maps.
 * The resolver owns the parser it serves, and the two call each other: the parser asks for
 * variables and function results, and a call goes back to the parser to resolve bare names. Calls
 * and brace texts are recorded in order and pile up until a test clears them.
 */
#pragma once
// A resolver over a small table of named tokens and test functions, with the VarParser it
// serves. Brace substitution hands the text back as it is (and remembers it).

#include "expr/IVarResolver.h"
#include "expr/Token.h"
#include "expr/VarParser.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace exprtest {

inline Calc::TokenPtr Int(double value) { return Calc::Token::CreateNumberOfType(Calc::TokenType::INTEGER, value); }
inline Calc::TokenPtr Float(double value) { return Calc::Token::CreateNumberOfType(Calc::TokenType::FLOAT, value); }
inline Calc::TokenPtr Str(const std::wstring& text) { return Calc::Token::CreateString(text); }

// Returns the concrete type, so a test can change elements afterwards.
inline std::shared_ptr<Calc::ListToken> List(std::initializer_list<Calc::TokenPtr> elements)
{
    auto list = std::make_shared<Calc::ListToken>();
    list->elements.assign(elements.begin(), elements.end());
    return list;
}

inline std::shared_ptr<Calc::HashMapToken> Map(std::initializer_list<std::pair<const std::wstring, Calc::TokenPtr>> entries)
{
    auto map = std::make_shared<Calc::HashMapToken>();
    map->entries.insert(entries.begin(), entries.end());
    return map;
}

class TableResolver : public Calc::IVarResolver
{
public:
    using Function = std::function<Calc::TokenPtr(const Calc::TokenDeque&)>;
    struct Call
    {
        std::wstring name;
        Calc::TokenDeque arguments;
    };

    std::map<std::wstring, Calc::TokenPtr> variables;
    std::map<std::wstring, Function> functions;
    std::vector<Call> calls;
    std::vector<std::wstring> braceTexts;
    // Declared after the tables, which are therefore already built when the parser receives this
    // pointer.
    Calc::VarParser parser{this};

    Calc::TokenPtr getVariableValue(const std::wstring& name, bool) override
    {
        auto found = variables.find(name);
        // Hands out the table's own token, and an UNDEFINED token instead of null for an unknown
        // name.
        return found != variables.end() ? found->second : Calc::Token::CreateUndefined();
    }

    // As the variable manager does: bare names become the variables' own tokens first.
    Calc::TokenPtr getFunctionEval(const std::wstring& name, Calc::TokenDeque arguments) override
    {
        for (Calc::TokenPtr& argument : arguments)
            if (argument->type == Calc::TokenType::IDENTIFIER)
                argument = parser.EvalIdentifier(argument->literal, true);
        // Recorded before the lookup, so unknown functions are listed too. The function then gets
        // the local arguments, not the stored entry, because a nested call may grow the vector and
        // move its entries.
        calls.push_back({name, arguments});
        auto found = functions.find(name);
        return found != functions.end() ? found->second(arguments) : Calc::Token::CreateUndefined();
    }

    std::wstring ReplaceBraceExpressions(const std::wstring& text, bool) override
    {
        braceTexts.push_back(text);
        return text;
    }
};

} // namespace exprtest
