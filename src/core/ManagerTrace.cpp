#include "core/ManagerTrace.h"

namespace krw::ManagerTrace {

void SetObserver(IManagerObserver* observer)
{
    detail::g_observer.store(observer, std::memory_order_release);
}

} // namespace krw::ManagerTrace
