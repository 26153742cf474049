/*
 * Keeps one process-wide record of whether a tree operation is running and what it is called.
 * Create marks the record held and hands out a handle; that handle's destructor clears the name
 * and frees it again.
 */
#include "objects/ObjMgrLock.h"

#include "foundation/FailedCheck.h"
#include "foundation/Log.h"

namespace krw {

namespace {

struct LockState
{
    LockState() { location.reserve(256); }
    bool held = false;
    // Capacity kept across operations: taking the lock for a phase allocates nothing.
    std::wstring location;
};

LockState& State()
{
    static LockState s_state;
    return s_state;
}

} // namespace

std::optional<ObjMgrLock> ObjMgrLock::Create(std::wstring_view location)
{
    if (location.empty())
        KRW_FAILED_CHECK("!location.empty()", "");
    LockState& state = State();
    if (state.held)
    {
        Logf(LogType::Error, L"Could not acquire lock for location: '{}'. possbly already locked at : '{}'", location,
             state.location);
        return std::nullopt;
    }
    state.held = true;
    state.location.assign(location);
    return ObjMgrLock();
}

bool ObjMgrLock::IsFree() { return !State().held; }

const std::wstring& ObjMgrLock::Location() { return State().location; }

ObjMgrLock::~ObjMgrLock()
{
    // Create's temporary handle is moved into the optional and then destroyed; having given up
    // ownership, it must not free the lock the caller now holds.
    if (!_owns)
        return;
    LockState& state = State();
    state.location.clear();
    state.held = false;
}

} // namespace krw
