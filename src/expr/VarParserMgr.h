#pragma once
// CVarParserMgr: the expression manager (variable lookup, built-in functions, brace
// substitution in script lines). The engine core creates it after the path-finder
// manager; its lookup and the built-in functions arrive with the expression subsystem.

#include "foundation/Singleton.h"

namespace krw {

class CVarParserMgr : public CoreUtility::Singleton<CVarParserMgr>
{
public:
    CVarParserMgr();
    virtual ~CVarParserMgr();
};

} // namespace krw
