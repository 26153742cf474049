#pragma once
// The engine-wide flag record (CoreVars) for one test: every field goes back to its initial
// value when the scope starts and again when it ends, so what a test sets there reaches no
// other test. Keep it the first member of a fixture: it is then reset before the rest is
// made and after the rest is gone.
//
//   krwtest::ScopedCoreVars vars;                          // initial values
//   vars->appResolution = {1280, 720};
//   krwtest::ScopedCoreVars core{krwtest::AsCoreThread{1}}; // as the core's start-up leaves it

#include "core/CoreHelper.h"

#include <cstdint>

namespace krwtest {

// The record as the core's start-up leaves it: the calling thread is the core thread, in the
// given run mode (1: the application).
struct AsCoreThread
{
    int32_t runMode = 1;
};

class ScopedCoreVars
{
public:
    ScopedCoreVars();
    explicit ScopedCoreVars(AsCoreThread coreThread);
    ~ScopedCoreVars();
    ScopedCoreVars(const ScopedCoreVars&) = delete;
    ScopedCoreVars& operator=(const ScopedCoreVars&) = delete;

    krw::CoreVars& operator*() const { return krw::CoreHelper::CoreVars(); }
    krw::CoreVars* operator->() const { return &krw::CoreHelper::CoreVars(); }
};

} // namespace krwtest
