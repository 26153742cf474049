/*
 * Gives access to the engine flags and to the last game state on CoreMgr's stack. Accessors that
 * hand out a game state or a part of it check first and end the process on failure, while the
 * yes-or-no questions answer false. A reference fetched before PushVNStateCopy keeps naming the
 * earlier state, so it has to be fetched again afterwards.
 */
#include "core/CoreHelper.h"

#include "core/CoreMgr.h"
#include "foundation/Debugger.h"
#include "foundation/FailedCheck.h"
#include "foundation/LibraryOutput.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace krw::CoreHelper {

namespace {

// After an accessor's failed check: the trace "<expression>  file: <file>  line: <line>",
// then the end of the process. abort, not exit: exit-time deletion would run destructors
// that expect the state the accessor could not give.
[[noreturn]] void EndAfterFailedAccessor(const char* expression, const char* file, int line)
{
    const std::string text = fmt::format("{}  file: {}  line: {}", expression, StripSourcePathPrefix(file), line);
    std::ostream& error = LibraryOutput::Get(LibraryOutput::Stream::Error);
    error << text << '\n';
    // abort does not promise to flush open streams, so the trace must be flushed before it.
    error.flush();
    // When library errors go to another stream, the trace is repeated on stderr; otherwise it
    // would appear there twice.
    if (&error != &std::cerr)
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
    DebugBreakIfAttached();
    std::abort();
}

// A macro, so that file, line and function name are those of the accessor. The do-while makes it
// one statement, usable in an if without braces.
#define KRW_ACCESSOR_CHECK(condition, expressionText)                                     \
    do                                                                                    \
    {                                                                                     \
        if (!(condition))                                                                 \
        {                                                                                 \
            ::krw::ReportFailedCheck((expressionText), __FILE__, __LINE__, __func__, {}); \
            EndAfterFailedAccessor((expressionText), __FILE__, __LINE__);                 \
        }                                                                                 \
    } while (0)

} // namespace

// The reset assigns into the same static object, so references handed out earlier stay valid and
// see the initial values.
krw::CoreVars& CoreVars(bool reset)
{
    static krw::CoreVars s_vars;
    if (reset)
        s_vars = krw::CoreVars{};
    return s_vars;
}

bool IsCoreThread()
{
    // Until an id is recorded the field holds the default id, which matches no running thread, so
    // the answer is false.
    return CoreVars().core_thread_id.load() == std::this_thread::get_id();
}

CoreApp::MyAppAbstract* App()
{
    KRW_ACCESSOR_CHECK(CoreMgr::Exists(), "CoreMgr::Exists()");
    CoreApp::MyAppAbstract* app = CoreMgr::GetInstance().GetApp();
    KRW_ACCESSOR_CHECK(app != nullptr, "app");
    return app;
}

bool SysVars_Exists()
{
    if (!CoreMgr::Exists())
        return false;
    const auto& states = CoreMgr::GetInstance().GetVNStates();
    // The order matters: back() needs a stack that is not empty, and the entry must be non-null
    // before its sysvars are read.
    return !states.empty() && states.back() && states.back()->sysvars != nullptr;
}

bool TextSkipActive()
{
    return CoreVars().gameplaymode && SysVars_Exists() && SysVars().sysTextReadMethod == TextReadMethod::skip;
}

krw::SysVars& SysVars()
{
    KRW_ACCESSOR_CHECK(SysVars_Exists(), "SysVars_Exists()");
    return *CoreMgr::GetInstance().GetVNStates().back()->sysvars;
}

krw::VNState& CurVNState()
{
    KRW_ACCESSOR_CHECK(CoreMgr::Exists() && !CoreMgr::GetInstance().GetVNStates().empty(),
                       "vnstates.empty() == false");
    return *CoreMgr::GetInstance().GetVNStates().back();
}

krw::Entities& Entities()
{
    krw::VNState& state = CurVNState();
    KRW_ACCESSOR_CHECK(state.entities != nullptr, "entities");
    return *state.entities;
}

void PushVNStateCopy()
{
    const krw::VNState& current = CurVNState();
    // The reference names the state object itself, not its slot in the stack, so growth of the
    // stack does not affect it.
    CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>(current));
}

bool DialogScriptExists()
{
    if (!SysVars_Exists())
        return false;
    const NFilepath& script = SysVars().sysMsgboxScript.getCurVal();
    if (script.IsEmpty() || !CStreamLoadMgr::Exists())
        return false;
    // Fetches the stream instead of merely testing the path, so a script that cannot be loaded
    // also counts as absent.
    return CStreamLoadMgr::GetInstance().get_stream(script, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR) != nullptr;
}

} // namespace krw::CoreHelper

namespace krw {

namespace {

// Kept outside the CoreVars record, so CoreVars(true) does not clear it.
std::atomic<bool> g_parseHoldRequested{false};

} // namespace

// Gameplay mode masks the flag without clearing it: a hold set to true reads as false there and as
// true again once the mode is left.
bool CoreVars::IsParseHoldRequested()
{
    if (CoreHelper::CoreVars().gameplaymode)
        return false;
    return g_parseHoldRequested.load();
}

bool CoreVars::SetParseHoldRequested(bool hold) { return g_parseHoldRequested.exchange(hold); }

} // namespace krw
