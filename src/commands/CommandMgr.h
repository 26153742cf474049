#pragma once
// CCommandMgr: the table of script commands with their handlers, token-count bounds and
// name variants, and the command configuration under Config/. The engine core creates it
// once (a manager that already exists is kept) and initialises it; the object manager,
// then this one are the first managers destroyed at close.

#include "foundation/Singleton.h"

namespace krw {

class CCommandMgr : public CoreUtility::Singleton<CCommandMgr>
{
public:
    CCommandMgr();
    virtual ~CCommandMgr();

    // Registers the command table and applies the command configuration; false ends the
    // engine's start. The table and the configuration arrive with the command subsystem,
    // so there is nothing yet that can fail.
    bool Init();
    bool IsInitialised() const { return _initialised; }

private:
    bool _initialised = false;
};

} // namespace krw
