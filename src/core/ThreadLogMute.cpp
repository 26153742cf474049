#include "core/ThreadLogMute.h"

#include "foundation/Helper.h"

#include <atomic>

namespace krw {

namespace {

// Lives for the whole process: a thread that fetched the route just before a mute ended
// may still be inside it.
class MutingRoute final : public ILogRoute
{
public:
    void LogActual(const std::wstring& text, LogType type, bool wait) override
    {
        if (std::this_thread::get_id() == _mutedThread.load())
            return;
        if (ILogRoute* next = _next.load())
            next->LogActual(text, type, wait);
        else
            LogFallback(type, NHelper::toUtf8(text));
    }

    // A broken invariant is never muted.
    void LogFailedCheck(const std::wstring& text) override
    {
        if (ILogRoute* next = _next.load())
            next->LogFailedCheck(text);
        else
            LogFallback(LogType::Error, NHelper::toUtf8(text));
    }

    void Begin(ILogRoute* next, std::thread::id thread)
    {
        _next.store(next);
        _mutedThread.store(thread);
    }

private:
    std::atomic<ILogRoute*> _next{nullptr};
    std::atomic<std::thread::id> _mutedThread{};
};

MutingRoute g_mutingRoute;

} // namespace

ScopedThreadLogMute::ScopedThreadLogMute()
{
    _previous = GetLogRoute();
    // Nested: the filter is in place already.
    if (_previous == &g_mutingRoute)
        return;
    g_mutingRoute.Begin(_previous, std::this_thread::get_id());
    SetLogRoute(&g_mutingRoute);
    _installed = true;
}

ScopedThreadLogMute::~ScopedThreadLogMute()
{
    if (!_installed)
        return;
    // Only when nothing replaced the filter meanwhile (a log manager that opened or closed
    // inside the scope keeps its own choice).
    if (GetLogRoute() == &g_mutingRoute)
        SetLogRoute(_previous);
}

} // namespace krw
