/*
 * Keeps a failed-check route installed while a CoreMgr lives, so that such failures reach the
 * application's native error box.
 */
#include "app/CoreMgr.h"

#include "app/MyAppAbstract.h"
#include "foundation/Debugger.h"
#include "foundation/FailedCheck.h"

namespace krw {

namespace {

// Failed checks reported while no log manager exists.
void ShowFailedCheckInErrorBox(const std::string& utf8Text)
{
    if (CoreMgr::Exists())
    {
        if (CoreApp::MyAppAbstract* app = CoreMgr::GetInstance().GetApp())
        {
            app->ShowNativeMessageBoxError(utf8Text);
            return;
        }
    }
    // Reached when no CoreMgr exists or its application pointer is null, so the text still goes
    // somewhere.
    DebuggerOutput("(error) " + utf8Text);
}

} // namespace

CoreMgr::CoreMgr(CoreApp::MyAppAbstract* app) : _app(app)
{
    SetFailedCheckBoxRoute(&ShowFailedCheckInErrorBox);
}

CoreMgr::~CoreMgr()
{
    SetFailedCheckBoxRoute(nullptr);
}

} // namespace krw
