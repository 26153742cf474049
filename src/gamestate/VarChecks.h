#pragma once
// Checks on named script variables of the current game state (the user-variable table of
// its system variables). Core thread only.

#include "foundation/Helper.h"

namespace NHelper {

// Every name is a variable holding a number (INTEGER or FLOAT). An empty list passes; a
// name without a variable fails without a report.
bool CheckVarsAreNumbers(TokenList names);
// The same for variables holding a STRING.
bool CheckVarsAreStrings(TokenList names);

} // namespace NHelper
