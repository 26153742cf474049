#pragma once
// A window onto the managers for tests: each manager reports its creation, its
// destruction and the engine's calls into it, and an installed observer sees them in
// order. Without an observer a report is one atomic load.

#include <atomic>
#include <string_view>

namespace krw {

class IManagerObserver
{
public:
    enum class Event
    {
        Created,
        Destroyed,
        Called,
    };

    virtual ~IManagerObserver() = default;
    // what: the manager's class name (Created, Destroyed) or "Class::Operation" (Called).
    virtual void OnManagerEvent(Event event, std::string_view what) = 0;
};

namespace ManagerTrace {

// nullptr removes the observer. The observer must outlive its installation.
void SetObserver(IManagerObserver* observer);

namespace detail {
inline std::atomic<IManagerObserver*> g_observer{nullptr};
}

inline void Report(IManagerObserver::Event event, std::string_view what)
{
    if (IManagerObserver* observer = detail::g_observer.load(std::memory_order_acquire))
        observer->OnManagerEvent(event, what);
}
inline void Created(std::string_view manager) { Report(IManagerObserver::Event::Created, manager); }
inline void Destroyed(std::string_view manager) { Report(IManagerObserver::Event::Destroyed, manager); }
inline void Called(std::string_view operation) { Report(IManagerObserver::Event::Called, operation); }

} // namespace ManagerTrace

} // namespace krw
