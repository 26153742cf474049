// The registrars of the built-in families not built yet: each registers nothing, and a call
// of one of its names ends in "function does not exist". A family that arrives moves its
// registrar to its own source file, VarParserMgr_funcs_<family>.cpp, beside this one.

#include "expr/VarParserMgr.h"

namespace krw {

void CVarParserMgr::RegisterDataFunctions() {}

} // namespace krw
