/*
 * Resets the shared flag record at both ends of a scope.
 */
#include "support/ScopedCoreVars.h"

#include <thread>

namespace krwtest {

ScopedCoreVars::ScopedCoreVars() { krw::CoreHelper::CoreVars(true); }
ScopedCoreVars::~ScopedCoreVars() { krw::CoreHelper::CoreVars(true); }

// Delegates first, so the reset cannot wipe the two fields set here.
ScopedCoreVars::ScopedCoreVars(AsCoreThread coreThread)
    : ScopedCoreVars()
{
    krw::CoreVars& vars = krw::CoreHelper::CoreVars();
    vars.core_thread_id = std::this_thread::get_id();
    vars.runMode = coreThread.runMode;
}

} // namespace krwtest
