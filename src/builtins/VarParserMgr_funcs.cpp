// The registrars of the built-in function families. Each adds its family's entries to the
// expression manager's table (CVarParserMgr::AddFunction keeps the first entry of a name).
// The families arrive one by one; a family not yet here registers nothing, and a call of
// one of its names ends in "function does not exist".

#include "expr/VarParserMgr.h"

namespace krw {

void CVarParserMgr::RegisterContainerFunctions() {}

void CVarParserMgr::RegisterDataFunctions() {}

void CVarParserMgr::RegisterKeyFunctions() {}

void CVarParserMgr::RegisterMathFunctions() {}

void CVarParserMgr::RegisterObjectFunctions() {}

void CVarParserMgr::RegisterStringFunctions() {}

void CVarParserMgr::RegisterSystemFunctions() {}

} // namespace krw
