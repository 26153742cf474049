/*
 * Gives the shared resource manager its font side: the accepted file extensions, and log and trace
 * output at creation and teardown.
 */
#include "text/FontMgr.h"

#include "core/ManagerTrace.h"

namespace krw {

CFontMgr::CFontMgr() { ManagerTrace::Created("CFontMgr"); }

CFontMgr::~CFontMgr()
{
    printPool();
    Log(LogType::Info, L"[~CFontMgr] DESTRUCTION COMPLETE");
    ManagerTrace::Destroyed("CFontMgr");
}

const ExtensionSet& CFontMgr::GetSupportedExtensions() const
{
    static const ExtensionSet extensions = MakeExtensionSet({L"ttf", L"otf"});
    return extensions;
}

} // namespace krw
