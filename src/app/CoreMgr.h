#pragma once
// CoreMgr: the engine core. It holds the application interface that CoreHelper::App hands
// out and, while it exists, shows failed checks in the application's error box when no
// log manager is there to take them.

#include "foundation/Singleton.h"

namespace CoreApp {
class MyAppAbstract;
}

namespace krw {

class CoreMgr : public CoreUtility::Singleton<CoreMgr>
{
public:
    // The application is not owned; it outlives the core.
    explicit CoreMgr(CoreApp::MyAppAbstract* app);
    virtual ~CoreMgr();

    CoreApp::MyAppAbstract* GetApp() const { return _app; }

private:
    CoreApp::MyAppAbstract* _app;
};

} // namespace krw
