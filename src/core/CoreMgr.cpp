#include "core/CoreMgr.h"
#include "gamestate/LineTrackVar.h"

#include "core/CoreHelper.h"
#include "core/IdleFrameGate.h"
#include "core/ObjectLoaders.h"
#include "platform/MyAppAbstract.h"
#include "core/TimeMgr.h"
#include "core/VNLayerMgr.h"
#include "audio/AudioMgr.h"
#include "buffers/BufferMgr.h"
#include "buffers/TextureMgr.h"
#include "commands/CommandMgr.h"
#include "expr/VarParserMgr.h"
#include "foundation/Debugger.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "foundation/ProcessMemory.h"
#include "foundation/StopRequest.h"
#include "gamestate/Entities.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "input/InputMgr.h"
#include "input/SdlInputBackend.h"
#include "lua/CSVMgr.h"
#include "lua/ExternScriptMgr.h"
#include "objects/ObjMgr.h"
#include "render/Camera.h"
#include "render/CameraMgr.h"
#include "render/PickingMgr.h"
#include "render/RenderMgr.h"
#include "render/SceneStamp.h"
#include "render/RendererStatus.h"
#include "render/ShaderMgr.h"
#include "resources/LogMgr.h"
#include "resources/ResourceCache.h"
#include "resources/StreamLoadMgr.h"
#include "resources/StreamMemory.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/FontMgr.h"
#include "text/TextboxTextHost.h"
#include "tilemaps/ColliderMgr.h"
#include "tilemaps/PathfinderMgr.h"
#include "tilemaps/TilemapBuffer.h"
#include "tilemaps/TilemapBufferMgr.h"
#include "tweens/TweenMgr.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace krw {

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
// A fixed-update gap this long is a stall (a debugger, a suspended machine), not work owed.
constexpr int64_t kFixedUpdateGiveUpNs = 4'000'000'000;
// Deltas above this are hitches; up to kMaxSkippedLongDelays in a row are dropped.
constexpr double kLongDelayMs = 1000.0;
constexpr int32_t kMaxSkippedLongDelays = 3;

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
    DebuggerOutput("(error) " + utf8Text);
}


bool ParsersRunning()
{
    return CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() > 0;
}

void DefaultSleep1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// The loaded-data counter keeps its bound in the current game state's system variables.
std::optional<uint64_t> ReadSysVarsMemoryBound()
{
    if (!CoreHelper::SysVars_Exists())
        return std::nullopt;
    return CoreHelper::SysVars().releaseUnusedMemoryAutoBound.getCurVal();
}

void WriteSysVarsMemoryBound(uint64_t bytes)
{
    if (CoreHelper::SysVars_Exists())
        CoreHelper::SysVars().releaseUnusedMemoryAutoBound.setCurVal(bytes);
}

// Watches the log while the start runs and keeps the first error line of the current step,
// which a failed start's boxes name as the cause; every line goes on, unchanged, to the
// log manager. It stands in front of the log manager only, never of another route: with no
// log manager the failed-check reporter's other routes stay as they are, and a filter
// installed meanwhile is never put behind it. Lives for the whole process, like the muting
// route: a thread that fetched the route just before the watch ended may still be inside it.
class StartErrorWatch final : public ILogRoute
{
public:
    void LogActual(const std::wstring& text, LogType type, bool wait) override
    {
        if (type == LogType::Error)
        {
            std::lock_guard lock(_mutex);
            if (_firstError.empty())
                _firstError = text;
        }
        if (ILogRoute* next = _next.load())
            next->LogActual(text, type, wait);
        else
            LogFallback(type, NHelper::toUtf8(text));
    }

    void LogFailedCheck(const std::wstring& text) override
    {
        if (ILogRoute* next = _next.load())
            next->LogFailedCheck(text);
        else
            LogFallback(LogType::Error, NHelper::toUtf8(text));
    }

    void Begin()
    {
        _active = true;
        NextStep();
    }

    // Forgets the lines of the step before, and stands in front of a log manager that
    // opened meanwhile.
    void NextStep()
    {
        if (!_active)
            return;
        {
            std::lock_guard lock(_mutex);
            _firstError.clear();
        }
        if (!CLogMgr::Exists())
            return;
        ILogRoute* log = &CLogMgr::GetInstance();
        if (GetLogRoute() == log)
        {
            _next.store(log);
            SetLogRoute(this);
        }
    }

    // The first error line of the last step.
    std::wstring End()
    {
        _active = false;
        if (GetLogRoute() == this)
            SetLogRoute(_next.load());
        std::lock_guard lock(_mutex);
        return _firstError;
    }

    std::wstring FirstError() const
    {
        std::lock_guard lock(_mutex);
        return _firstError;
    }

private:
    std::atomic<ILogRoute*> _next{nullptr};
    // Core thread only.
    bool _active = false;
    mutable std::mutex _mutex;
    std::wstring _firstError;
};

StartErrorWatch g_startErrorWatch;

// A checked initialisation of the start begins: errors logged before it were not its doing.
void NextStartStep() { g_startErrorWatch.NextStep(); }

// A start step failed: the lines still queued (its cause among them) are written before its
// failed check is reported, since the check's line drops what is queued before it and the
// log would otherwise hold no cause of the failed start.
void WriteStartCause()
{
    if (CLogMgr::Exists())
        CLogMgr::GetInstance().WaitUntilWritten();
}

// The frames the core thread drew, as the idle gate saw them; a new core starts afresh.
IdleFrameGate g_idleGate;

// Asks the idle gate about the frame about to be drawn; true: leave it undrawn.
bool LeaveFrameUndrawn(bool forced, const CoreVars& coreVars)
{
    IdleFrameGate::Frame frame;
    frame.gameplay = coreVars.gameplaymode;
    frame.forced = forced;
    frame.normalState = coreVars.engineState == EngineState::normal;
    if (!frame.gameplay || forced || !frame.normalState || !CRenderMgr::Exists())
    {
        g_idleGate.Reset();
        return false;
    }
    // Textures still waiting for their upload do not count: a texture is uploaded when it is
    // first drawn anyway, and the upload pass gives way whenever a frame is due.
    const SceneStamp scene = ComputeSceneStamp(CRenderMgr::GetInstance());
    frame.live = scene.live;
    frame.stamp = scene.stamp;
    return g_idleGate.LeaveUndrawn(frame);
}

} // namespace

CoreMgr::CoreMgr(CoreApp::MyAppAbstract* app, const ISteadyClock* clock)
    : _app(app), _clock(clock), _sleep1ms(&DefaultSleep1ms)
{
    SetFailedCheckBoxRoute(&ShowFailedCheckInErrorBox);
    // The first frame of a new core is drawn.
    g_idleGate.Reset();
    // A release of unused resources visits the caches in this order (the loaded files
    // follow them). Both entries and store work whether or not their managers and system
    // variables exist, so they stay installed when the core goes.
    SetResourceCaches({&FindResourceCache<CBufferMgr>, &FindResourceCache<CTextureMgr>, &FindResourceCache<CFontMgr>,
                       &FindResourceCache<CAudioMgr>, &FindResourceCache<CTilemapBufferMgr>});
    SetStreamMemoryBoundStore({&ReadSysVarsMemoryBound, &WriteSysVarsMemoryBound});
    EventFunctionQueues::Hooks hooks;
    hooks.mainParserReadLine = &GetCurReadLineNo;
    _queues.SetHooks(std::move(hooks));
}

CoreMgr::~CoreMgr()
{
    SetFailedCheckBoxRoute(nullptr);
}

int CoreMgr::RunMode() const { return _app ? _app->runMode : 0; }

void CoreMgr::SetSleepFunction(std::function<void()> sleep1ms)
{
    _sleep1ms = sleep1ms ? std::move(sleep1ms) : std::function<void()>(&DefaultSleep1ms);
}

// ---- Start and close --------------------------------------------------------------------

bool CoreMgr::Init()
{
    BeginStartWatch();
    // Whichever way the start ends, the watch ends with it.
    struct StartWatchEnd
    {
        CoreMgr& core;
        ~StartWatchEnd() { core.EndStartWatch(); }
    } watchEnd{*this};

    RegisterObjectLoaders();
    InstallTextboxTextHost();

    const int runMode = RunMode();
    if (runMode != 3 && !InitManagers())
        return false;

    vnstates.push_back(std::make_shared<VNState>());

    krw::CoreVars& coreVars = CoreHelper::CoreVars(true);
    coreVars.runMode = runMode;
    coreVars.gameplaymode = (runMode == 1);
    coreVars.closeRequested = false;
    coreVars.gameplayLineBase = 0;
    coreVars.core_thread_id = std::this_thread::get_id();

    // The camera of the first game state is made fresh here (the game state made its other
    // system objects). It starts at the resolution 0 x 0; setting the window resolution
    // resets it.
    CoreHelper::Entities().pCamera = NCamera::Create();

    NextStartStep();
    if (runMode != 3 && !CVNLayerMgr::GetInstance().Init())
    {
        WriteStartCause();
        KRW_FAILED_CHECK("krw::CVNLayerMgr::GetInstance().Init()", "");
        return false;
    }
    Log(LogType::Info, L"CoreMgr::Init complete");
    _initialised = true;
    return true;
}

void CoreMgr::BeginStartWatch()
{
    {
        std::lock_guard lock(_startErrorMutex);
        _starting = true;
        _startError.clear();
    }
    g_startErrorWatch.Begin();
}

void CoreMgr::EndStartWatch()
{
    std::wstring lastStepError = g_startErrorWatch.End();
    std::lock_guard lock(_startErrorMutex);
    _starting = false;
    _startError = _initialised ? std::wstring() : std::move(lastStepError);
}

std::wstring CoreMgr::GetStartError() const
{
    std::lock_guard lock(_startErrorMutex);
    return _starting ? g_startErrorWatch.FirstError() : _startError;
}

bool CoreMgr::InitManagers()
{
    if (!CStreamLoadMgr::Exists())
    {
        CStreamLoadMgr::CreateInstance();
        if (!CStreamLoadMgr::GetInstance().Init(L"", L""))
        {
            WriteStartCause();
            KRW_FAILED_CHECK("CStreamLoadMgr::GetInstance().Init()", "");
            return false;
        }
    }
    CStreamLoadMgr& loader = CStreamLoadMgr::GetInstance();
    if (CLogMgr::Exists())
        Log(LogType::Warning, L"CoreMgr::InitManagers: logmgr created before here!");
    else
        CLogMgr::CreateInstance(loader);
    NextStartStep();
    Logf(LogType::Info, L"krw read directory: '{}'", loader.GetReadDirectory());
    Logf(LogType::Info, L"krw write directory: '{}'", loader.GetWriteDirectory());

    if (_clock)
        CTimeMgr::CreateInstance(*_clock);
    else
        CTimeMgr::CreateInstance();
    CRenderMgr::CreateInstance();
    CBufferMgr::CreateInstance();
    CTextureMgr::CreateInstance();
    CFontMgr::CreateInstance();
    CTilemapBufferMgr::CreateInstance();
    CAudioMgr::CreateInstance();
    CShaderMgr::CreateInstance();
    NextStartStep();
    if (!CShaderMgr::GetInstance().Init())
    {
        WriteStartCause();
        KRW_FAILED_CHECK("CShaderMgr::GetInstance().Init()", "");
        return false;
    }
    CCSVMgr::CreateInstance();
    if (!CCommandMgr::Exists())
    {
        CCommandMgr::CreateInstance();
        NextStartStep();
        if (!CCommandMgr::GetInstance().Init())
        {
            WriteStartCause();
            KRW_FAILED_CHECK("CCommandMgr::GetInstance().Init()", "");
            return false;
        }
    }
    CVNLayerMgr::CreateInstance();
    CObjMgr::CreateInstance();
    CInputMgr::CreateInstance().SetBackend(std::make_unique<SdlInputBackend>());
    CPickingMgr::CreateInstance();
    CGameStateMgr::CreateInstance();
    NextStartStep();
    if (!CGameStateMgr::GetInstance().Init())
    {
        WriteStartCause();
        KRW_FAILED_CHECK("CGameStateMgr::GetInstance().Init()", "");
        return false;
    }
    CColliderMgr::CreateInstance();
    CPathfinderMgr::CreateInstance();
    CVarParserMgr::CreateInstance();
    CTweenMgr::CreateInstance();
    CExternScriptMgr::CreateInstance();
    return true;
}

void CoreMgr::CloseEngine()
{
    if (RunMode() == 3 || _engineClosed)
        return;
    _engineClosed = true;
    const CloseWorkScope closing;

    // A start that did not complete has nothing worth saving, and may lack the managers
    // the save steps need. The read lines go into the global save document first, so the
    // global save written next carries them.
    if (_initialised && ParsersRunning())
        if (const std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser())
            main->SaveCurReadlineTracker();
    if (_initialised && CGameStateMgr::Exists())
        NoteClosingWrites(CGameStateMgr::GetInstance().SaveGlobal(true));

    Log(LogType::Info, L"\nCloseEngine \n");
    if (CLogMgr::Exists())
        CLogMgr::GetInstance().Close();

    _queues.EmptyMainQueue();

    CoreHelper::CoreVars().closeRequested = true;
    vnstates.clear();

    CObjMgr::DestroyInstance();
    CCommandMgr::DestroyInstance();
    CParserMgr::DestroyInstance();
    CRenderMgr::DestroyInstance();
    // No finished fetch may reach a resource manager that is gone.
    if (CStreamLoadMgr::Exists())
        CStreamLoadMgr::GetInstance().StopFetchWorker();
    CTextureMgr::DestroyInstance();
    CTilemapBufferMgr::DestroyInstance();
    CFontMgr::DestroyInstance();
    CAudioMgr::DestroyInstance();
    CShaderMgr::DestroyInstance();
    CBufferMgr::DestroyInstance();
    CColliderMgr::DestroyInstance();
    CPathfinderMgr::DestroyInstance();
    CLogMgr::DestroyInstance();

    if (_app)
        _app->Quit();
}

// ---- The frame --------------------------------------------------------------------------

void CoreMgr::Update()
{
    krw::CoreVars& coreVars = CoreHelper::CoreVars();
    if (coreVars.closeRequested)
    {
        CloseEngine();
        return;
    }
    // Nothing to pace or update before the managers and the first game state exist.
    if (!_initialised)
        return;

    CTimeMgr& time = CTimeMgr::GetInstance();
    const int64_t now = time.NowNs();
    if (!_lastSleepSet)
    {
        _lastSleepNs = now;
        _lastSleepSet = true;
    }
    const bool gameplay = coreVars.gameplaymode;
    if (!time.IsTimeToUpdate())
    {
        const int32_t level = coreVars.cpu_low_usage_mode;
        if (level <= 0 && gameplay)
            return;
        if (_slept)
            return;
        const int64_t waitMs = std::max(15 - 5 * level, 0);
        if (gameplay && (now - _lastSleepNs) / kNsPerMs < waitMs)
            return;
        _sleep1ms();
        _lastSleepNs = now;
        _slept = true;
        return;
    }
    _slept = false;

    time.PerFrameSettingsHook();
    if (CLogMgr::Exists())
    {
        CLogMgr& log = CLogMgr::GetInstance();
        log.SetTextSkipActive(CoreHelper::TextSkipActive());
        log.Update();
    }

    if (coreVars.runMode == 1 && _app)
        _app->setWindowTitle(BuildWindowTitle());

    time.UpdateFpsCounters();
    time.AddUpdateFrame();
    const double delta = time.GetDeltaUpdateMs();

    if (delta > kLongDelayMs)
    {
        if (_longDelayCount < kMaxSkippedLongDelays)
        {
            Logf(LogType::Verbose, L"skipping odd long-delay frame. delta-ms: {}. count: {}", delta, _longDelayCount + 1);
            time.ResetTimePoints();
            ++_longDelayCount;
            return;
        }
    }
    else
    {
        _longDelayCount = 0;
    }

    CInputMgr& input = CInputMgr::GetInstance();
    if (coreVars.engineState == EngineState::breakpoint)
    {
        input.UpdateHeldKeyStates();
        if (CCameraMgr::Exists())
            CCameraMgr::GetInstance().UpdateFreeCamera();
        input.StartFrame();
        _queues.ClearEventFunctionsExcept({});
        return;
    }
    if (CVNLayerMgr::GetInstance().IsStarted() && ParsersRunning())
    {
        input.UpdateHeldKeyStates();
        UpdateManagers(delta);
        input.StartFrame();
        _queues.ProcessEventFunctionQueues();
        return;
    }
    input.ResetAllKeyStates();
    _queues.ClearEventFunctionsExcept({});
}

std::string CoreMgr::BuildWindowTitle() const
{
    const krw::CoreVars& coreVars = CoreHelper::CoreVars();
    std::string title = NHelper::toUtf8(coreVars.novelTitle);
    if (CoreHelper::SysVars_Exists())
    {
        LineTrackVar<std::wstring>& suffix = CoreHelper::SysVars().title_suffix;
        title += NHelper::toUtf8(suffix.getCurVal());
    }
    title += " - Kirrow";
    title += " (Tarn Works)";
    title += " ";
    if (coreVars.displayFPS || coreVars.displayRAM)
    {
        title += "(";
        if (coreVars.displayFPS)
        {
            const int renderFps = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetRenderFPS() : 0;
            const int updateFps = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetUpdateFPS() : 0;
            title += fmt::format("fps render: {} update: {}", renderFps, updateFps);
        }
        if (coreVars.displayRAM)
        {
            if (coreVars.displayFPS)
                title += " ";
            title += fmt::format("RAM: {}mb", GetStreamMemoryMB());
        }
        title += ")";
    }
    return title;
}

void CoreMgr::UpdateManagers(double deltaMs)
{
    CTextureMgr::GetInstance().Update();
    CoreHelper::CurVNState().Update();
    CGameStateMgr::GetInstance().Update();
    CObjMgr& objects = CObjMgr::GetInstance();
    objects.Update_First();
    if (CCameraMgr::Exists())
        CCameraMgr::GetInstance().UpdateFreeCamera();
    CColliderMgr& colliders = CColliderMgr::GetInstance();
    colliders.StartFrame();
    CTilemapBufferMgr& tilemaps = CTilemapBufferMgr::GetInstance();
    if (tilemaps.HasCachedBuffers())
        for (const std::shared_ptr<CTilemapBuffer>& buffer : tilemaps.GetCachedBuffers())
            buffer->Update();
    objects.Update();
    CTweenMgr& tweens = CTweenMgr::GetInstance();
    tweens.Update();
    CPickingMgr::GetInstance().Evaluate();
    colliders.Update();
    CPathfinderMgr::GetInstance().Update();
    CCSVMgr::GetInstance().Update();
    CTimeMgr& time = CTimeMgr::GetInstance();
    CVNLayerMgr::GetInstance().Update(deltaMs);
    if (time.IsTimeToFixedUpdate())
    {
        FixedUpdate();
        time.AddFixedUpdateFrame();
    }
    CInputMgr::GetInstance().ExecuteTriggers();
    // Dead objects may have been the last users of resources: a good moment to get back
    // under the memory bound.
    if (objects.RemoveDead() && IsStreamMemoryOverBound())
        Release_UnusedResources(false);
}

void CoreMgr::FixedUpdate()
{
    if (!CoreHelper::SysVars_Exists())
        return;
    CInputMgr::GetInstance().ExecuteTriggers_Pressed();

    CObjMgr& objects = CObjMgr::GetInstance();
    CTweenMgr& tweens = CTweenMgr::GetInstance();
    const auto step = [&objects, &tweens] {
        objects.Update_Fixed();
        tweens.Update_Fixed();
    };

    if (CoreHelper::CoreVars().FixedUpdateMethod != 0)
    {
        step();
    }
    else
    {
        CTimeMgr& time = CTimeMgr::GetInstance();
        const int64_t start = time.NowNs();
        const int64_t elapsed = start - time.GetFixedUpdateTimePointNs();
        const int64_t elapsedMs = elapsed / kNsPerMs;
        if (elapsed >= kFixedUpdateGiveUpNs)
        {
            Logf(LogType::Verbose, L"skipping fixed update due to dt_ms_from_now high. value: {}", elapsedMs);
            time.AdvanceFixedUpdateTime(static_cast<int>(elapsedMs));
            return;
        }
        const double lapse = time.GetFixedUpdateLapseMs();
        const int count = static_cast<int>(static_cast<double>(elapsedMs) / lapse);
        if (count >= 2)
            Logf(LogType::Verbose, L"IsTimeToFixedUpdate count: {}. catchup-delay: {}ms", count, elapsedMs);
        int done = 0;
        for (; done < count; ++done)
        {
            if (done > 0)
            {
                const int64_t spentMs = (time.NowNs() - start) / kNsPerMs;
                if (static_cast<double>(spentMs) > lapse * 0.5)
                {
                    Logf(LogType::Verbose, L"consecutive fixed updates, stopped at: {}", done);
                    break;
                }
            }
            step();
        }
        if (done != count)
            Logf(LogType::Verbose, L"IsTimeToFixedUpdate count: {} (actual)", done);
        // The steps that did not fit are dropped, not owed.
        time.AdvanceFixedUpdateTime(static_cast<int>(lapse * count));
    }
    CColliderMgr::GetInstance().FixedUpdate();
}

void CoreMgr::Draw(bool forced)
{
    if (!_initialised || !_app)
        return;
    const krw::CoreVars& coreVars = CoreHelper::CoreVars();
    if ((RunMode() != 3 && !_app->IsWindowShown()) || !coreVars.renderAllowed)
        return;
    CTimeMgr& time = CTimeMgr::GetInstance();
    if (coreVars.engineState == EngineState::breakpoint)
    {
        if (!forced && !time.IsTimeToRender())
            return;
    }
    else
    {
        if (!forced)
        {
            if (!time.IsTimeToRender())
                return;
            CRenderMgr::GetInstance().UpdatePostShaders();
        }
        CObjMgr::GetInstance().Update_Last();
    }
    if (CCameraMgr::Exists())
        CCameraMgr::GetInstance().UpdateMatrices();
    if (LeaveFrameUndrawn(forced, coreVars))
    {
        // The window keeps the last picture; the frame still counts, so the pacing and
        // the frame rate go on as if it had been drawn.
        time.AddRenderFrame();
        return;
    }
    time.AddRenderFrame();
    CRenderMgr::GetInstance().Render();
    if (coreVars.engineState == EngineState::saveScreenshot)
        return;
    CheckRendererStatus(__FILE__, __LINE__);
    _app->swapBuffers();
    CheckRendererStatus(__FILE__, __LINE__);
}

} // namespace krw
