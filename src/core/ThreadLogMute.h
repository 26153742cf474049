#pragma once
// Silences the log lines of the calling thread for one scope while every other thread's
// lines pass on as before. The core thread uses it around searches that would log once
// per object they look at, without losing what the loader or the log worker write in the
// meantime.
//
// While a mute is active the log entry point routes through a filter that drops the muted
// thread's lines and hands all others to the route that was installed before. Core thread
// only; mutes may nest.

#include "foundation/Log.h"

#include <thread>

namespace krw {

class ScopedThreadLogMute
{
public:
    ScopedThreadLogMute();
    ~ScopedThreadLogMute();
    ScopedThreadLogMute(const ScopedThreadLogMute&) = delete;
    ScopedThreadLogMute& operator=(const ScopedThreadLogMute&) = delete;

private:
    ILogRoute* _previous = nullptr;
    bool _installed = false;
};

} // namespace krw
