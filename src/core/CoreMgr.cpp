#include "core/CoreMgr.h"
#include "gamestate/LineTrackVar.h"

#include "core/CoreHelper.h"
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
#include "gamestate/Entities.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "input/InputMgr.h"
#include "lua/CSVMgr.h"
#include "lua/ExternScriptMgr.h"
#include "objects/ObjMgr.h"
#include "render/Camera.h"
#include "render/CameraMgr.h"
#include "render/PickingMgr.h"
#include "render/RenderMgr.h"
#include "render/RendererStatus.h"
#include "render/ShaderMgr.h"
#include "resources/LogMgr.h"
#include "resources/ResourceCache.h"
#include "resources/StreamLoadMgr.h"
#include "resources/StreamMemory.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/FontMgr.h"
#include "tilemaps/ColliderMgr.h"
#include "tilemaps/PathfinderMgr.h"
#include "tilemaps/TilemapBuffer.h"
#include "tilemaps/TilemapBufferMgr.h"
#include "tweens/TweenMgr.h"

#include <algorithm>
#include <chrono>
#include <optional>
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

bool TextSkipActive()
{
    return CoreHelper::CoreVars().gameplaymode && CoreHelper::SysVars_Exists() &&
           CoreHelper::SysVars().sysTextReadMethod == TextReadMethod::skip;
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

} // namespace

CoreMgr::CoreMgr(CoreApp::MyAppAbstract* app, const ISteadyClock* clock)
    : _app(app), _clock(clock), _sleep1ms(&DefaultSleep1ms)
{
    SetFailedCheckBoxRoute(&ShowFailedCheckInErrorBox);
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

    // The camera and the mouse cursor of the first game state are made fresh here. The
    // camera starts at the resolution 0 x 0; setting the window resolution resets it. The
    // cursor object arrives with the cursor class, until then its slot stays empty.
    krw::Entities& entities = CoreHelper::Entities();
    entities.pCamera = NCamera::Create();
    entities.pMouseCursor.reset();

    if (runMode != 3 && !CVNLayerMgr::GetInstance().Init())
    {
        KRW_FAILED_CHECK("krw::CVNLayerMgr::GetInstance().Init()", "");
        return false;
    }
    Log(LogType::Info, L"CoreMgr::Init complete");
    _initialised = true;
    return true;
}

bool CoreMgr::InitManagers()
{
    if (!CStreamLoadMgr::Exists())
    {
        CStreamLoadMgr::CreateInstance();
        if (!CStreamLoadMgr::GetInstance().Init(L"", L""))
        {
            KRW_FAILED_CHECK("CStreamLoadMgr::GetInstance().Init()", "");
            return false;
        }
    }
    CStreamLoadMgr& loader = CStreamLoadMgr::GetInstance();
    if (CLogMgr::Exists())
        Log(LogType::Warning, L"CoreMgr::InitManagers: logmgr created before here!");
    else
        CLogMgr::CreateInstance(loader);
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
    if (!CShaderMgr::GetInstance().Init())
    {
        KRW_FAILED_CHECK("CShaderMgr::GetInstance().Init()", "");
        return false;
    }
    CCSVMgr::CreateInstance();
    if (!CCommandMgr::Exists())
    {
        CCommandMgr::CreateInstance();
        if (!CCommandMgr::GetInstance().Init())
        {
            KRW_FAILED_CHECK("CCommandMgr::GetInstance().Init()", "");
            return false;
        }
    }
    CVNLayerMgr::CreateInstance();
    CObjMgr::CreateInstance();
    CInputMgr::CreateInstance();
    CPickingMgr::CreateInstance();
    CGameStateMgr::CreateInstance();
    if (!CGameStateMgr::GetInstance().Init())
    {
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

    // A start that did not complete has nothing worth saving, and may lack the managers
    // the save steps need. The read lines go into the global save document first, so the
    // global save written next carries them.
    if (_initialised && ParsersRunning())
        if (const std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser())
            main->SaveCurReadlineTracker();
    if (_initialised && CGameStateMgr::Exists())
        CGameStateMgr::GetInstance().SaveGlobal(true);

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
        log.SetTextSkipActive(TextSkipActive());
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
        suffix.trimToCurLine();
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
    CVNLayerMgr::GetInstance().Update(deltaMs);
    CTimeMgr& time = CTimeMgr::GetInstance();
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
    time.AddRenderFrame();
    CRenderMgr::GetInstance().Render();
    if (coreVars.engineState == EngineState::saveScreenshot)
        return;
    CheckRendererStatus(__FILE__, __LINE__);
    _app->swapBuffers();
    CheckRendererStatus(__FILE__, __LINE__);
}

} // namespace krw
