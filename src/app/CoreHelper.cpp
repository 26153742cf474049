/*
 * Holds the core variables in one function-local static and reaches the application through
 * CoreMgr.
 */
#include "app/CoreHelper.h"

#include "app/CoreMgr.h"
#include "foundation/FailedCheck.h"

namespace krw::CoreHelper {

krw::CoreVars& CoreVars(bool reset)
{
    static krw::CoreVars s_vars;
    // Assigned in place, so references handed out earlier stay valid and see the fresh values.
    if (reset)
        s_vars = krw::CoreVars{};
    return s_vars;
}

bool IsCoreThread()
{
    return CoreVars().core_thread_id.load() == std::this_thread::get_id();
}

CoreApp::MyAppAbstract* App()
{
    if (!CoreMgr::Exists())
    {
        KRW_FAILED_CHECK("CoreMgr::Exists()", "");
        return nullptr;
    }
    return CoreMgr::GetInstance().GetApp();
}

} // namespace krw::CoreHelper
