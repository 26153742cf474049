#pragma once
// ObjMgrLock: the object manager's phase lock. One per process; it is held for the whole
// of one tree operation (a phase walk, a burial, a clearing, an insertion) and refuses a
// second one while it is held. It guards against re-entry from inside a walk, not against
// other threads: everything here runs on the core thread, so it is a plain flag (a mutex
// would make a second try on the holding thread undefined behaviour, and re-entry on that
// thread is exactly what it must refuse).
//
// The lock keeps the name of the operation that holds it (its location). Releasing the
// handle, on whatever path the operation leaves, empties the location and frees the lock.

#include <optional>
#include <string>
#include <string_view>

namespace krw {

class ObjMgrLock
{
public:
    // Takes the lock for the operation named by location. While it is held: the error
    // "Could not acquire lock for location: '{}'. possbly already locked at : '{}'" and
    // nothing; the holder keeps the lock and its location. An empty location is the failed
    // check "!location.empty()" (the lock is still taken).
    [[nodiscard]] static std::optional<ObjMgrLock> Create(std::wstring_view location);

    static bool IsFree();
    // The holder's location; empty while the lock is free.
    static const std::wstring& Location();

    ObjMgrLock(ObjMgrLock&& other) noexcept : _owns(other._owns) { other._owns = false; }
    ObjMgrLock& operator=(ObjMgrLock&&) = delete;
    ObjMgrLock(const ObjMgrLock&) = delete;
    ObjMgrLock& operator=(const ObjMgrLock&) = delete;
    ~ObjMgrLock();

private:
    ObjMgrLock() = default;
    bool _owns = true;
};

} // namespace krw
