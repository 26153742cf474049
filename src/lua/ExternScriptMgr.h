#pragma once
// CExternScriptMgr: the embedded Lua state and its bridge to the script. The engine core
// creates it last of all its managers; the Lua state arrives with the Lua subsystem.

#include "foundation/Singleton.h"

namespace krw {

class CExternScriptMgr : public CoreUtility::Singleton<CExternScriptMgr>
{
public:
    CExternScriptMgr();
    virtual ~CExternScriptMgr();
};

} // namespace krw
