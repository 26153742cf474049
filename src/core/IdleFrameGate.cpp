#include "core/IdleFrameGate.h"

namespace krw {

bool IdleFrameGate::LeaveUndrawn(const Frame& frame)
{
    const uint64_t activity = ActivityCount();
    const bool quiet = _seen && !frame.live && activity == _lastActivity && frame.stamp == _lastStamp;
    const bool allowed = frame.gameplay && !frame.forced && frame.normalState;
    _lastActivity = activity;
    if (allowed && quiet && _quietDrawn >= 1)
        return true;
    _quietDrawn = quiet ? _quietDrawn + 1 : 0;
    _lastStamp = frame.stamp;
    _seen = true;
    return false;
}

void IdleFrameGate::Reset()
{
    _seen = false;
    _quietDrawn = 0;
}

} // namespace krw
