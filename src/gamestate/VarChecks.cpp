/*
 * Looks up each named script variable in the current user-variable table and tests its token with
 * the predicate the public check supplies.
 */
#include "gamestate/VarChecks.h"

#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "gamestate/SysVars.h"

namespace NHelper {

namespace {

// The first failing name ends the loop: for names a, b with a missing, an empty b goes unreported.
template <typename Accepts>
bool CheckVars(TokenList names, Accepts accepts, const char* function)
{
    const krw::SysVars::UserVars& vars = krw::CoreHelper::SysVars().variables.getCurVal();
    for (const std::wstring& name : names)
    {
        auto iter = vars.find(name);
        if (iter == vars.end())
            return false;
        if (!iter->second.value)
        {
            // Every way of making a variable gives it a value: an empty one is the engine's fault.
            krw::ReportFailedCheck("iter->second.value", __FILE__, __LINE__, function, {});
            krw::DebugBreakIfAttached();
            return false;
        }
        // The dereference relies on the empty-value test above having returned already.
        if (!accepts(*iter->second.value))
            return false;
    }
    return true;
}

} // namespace

bool CheckVarsAreNumbers(TokenList names)
{
    return CheckVars(names, [](const Calc::Token& token) { return token.IsNumber(); }, "CheckVarsAreNumbers");
}

bool CheckVarsAreStrings(TokenList names)
{
    // Compares the stored type only; a number is not converted, so it fails.
    return CheckVars(names, [](const Calc::Token& token) { return token.type == Calc::TokenType::STRING; },
                     "CheckVarsAreStrings");
}

} // namespace NHelper
