#pragma once
// CCSVMgr: CSV tables loaded for the script. The engine core creates it right after the
// shader manager's initialisation and updates it every update; tables arrive with the Lua
// and CSV subsystem.

#include "foundation/Singleton.h"

namespace krw {

class CCSVMgr : public CoreUtility::Singleton<CCSVMgr>
{
public:
    CCSVMgr();
    virtual ~CCSVMgr();

    // Per update: trims each table's line history past the current script line.
    void Update();
};

} // namespace krw
