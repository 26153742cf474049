#pragma once
// What the expression evaluator needs from the variable manager: names to values,
// function calls by name, and the double-brace substitution inside string literals.
// The variable manager implements it and owns the engine's one VarParser; tests plug in
// a small table.

#include "expr/Token.h"

#include <string>

namespace Calc {

class IVarResolver
{
public:
    virtual ~IVarResolver() = default;

    // The value token a name stands for, never empty: a variable's own token (shared, so
    // changing it in place changes the variable), or a new token for anything else
    // (UNDEFINED when the name stands for nothing). forWrite: the caller means to change
    // the returned token in place.
    virtual TokenPtr getVariableValue(const std::wstring& name, bool forWrite) = 0;

    // Calls the built-in function of that name with the arguments as the evaluator gathered
    // them: a bare name is still an IDENTIFIER token, everything else a value. UNDEFINED for
    // a name that no function has; empty only after a failed check.
    virtual TokenPtr getFunctionEval(const std::wstring& name, TokenDeque arguments) = 0;

    // The text with every "{{expression}}" replaced by its value's text.
    virtual std::wstring ReplaceBraceExpressions(const std::wstring& text, bool logErrors) = 0;

    // Whether ReplaceBraceExpressions hands a text without "{{" back as it is (and does
    // nothing else), so that an evaluator may keep such string literals from one evaluation
    // to the next instead of asking again.
    virtual bool KeepsTextWithoutBraces() const { return false; }
};

} // namespace Calc
