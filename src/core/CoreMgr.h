#pragma once
// CoreMgr: the engine core. It creates every engine manager in a fixed order, builds the
// first game state and starts the layer manager (Init); carries the per-tick update with
// its pacing, the fixed steps and the draw; holds the three deferred event-function queues
// and the stack of game states; and shuts the engine down in a fixed order (CloseEngine).
// While no log manager exists it also shows failed checks in the application's error box.
//
// Core thread only, except the queue pushes, which any thread may make.

#include "core/EventFunctionQueues.h"
#include "foundation/Singleton.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace CoreApp {
class MyAppAbstract;
}

namespace krw {

class ISteadyClock;
class VNState;

class CoreMgr : public CoreUtility::Singleton<CoreMgr>
{
public:
    // The application is not owned; it outlives the core. The clock (which must outlive
    // the core) is the one the time manager is created with; null: the process clock.
    explicit CoreMgr(CoreApp::MyAppAbstract* app, const ISteadyClock* clock = nullptr);
    virtual ~CoreMgr();

    CoreApp::MyAppAbstract* GetApp() const { return _app; }

    // ---- Start and close -----------------------------------------------------------
    // Creates the managers (unless in run mode 3), pushes the first game state, resets
    // CoreVars for the run and starts the layer manager. False ends the start; the
    // managers created so far stay until CloseEngine or process exit.
    bool Init();
    // Creates and initialises the managers in their fixed order; false at the first
    // initialisation that fails.
    bool InitManagers();
    // What a failed start's boxes name as its cause: the first error line logged in the
    // step of Init that failed (a step is one checked initialisation and what leads up to
    // it; lines of the steps before it that succeeded do not count). While Init runs, the
    // first of the step running now. Empty before Init, after a start that succeeded, and
    // when the step logged no error line. Any thread.
    std::wstring GetStartError() const;
    // Writes the system variables, closes the log, drops the main queue, saves the read
    // lines, releases the game states, destroys the managers in their fixed order and quits
    // the application. Runs its body once; after a failed start only the steps whose manager
    // exists, and without the save steps.
    void CloseEngine();

    // ---- The frame -----------------------------------------------------------------
    // Once per loop pass: pacing, title, update delta, the managers, the queues.
    void Update();
    // When a render frame is due (or forced): post shaders, world transforms, cameras,
    // render, then the renderer check and the buffer swap.
    void Draw(bool forced = false);
    // One update of every manager in the fixed order; the delta goes to the layer manager.
    void UpdateManagers(double deltaMs);
    // The fixed steps that are due (20 ms each), then one collider pass.
    void FixedUpdate();
    // The window title: game title, title suffix, " - Kirrow (Tarn Works) " and the
    // optional frame-rate and memory group.
    std::string BuildWindowTitle() const;

    // ---- Deferred event functions ----------------------------------------------------
    void PushEventFunction(EventFunction& record, EventPushMode mode) { _queues.PushEventFunction(record, mode); }
    void PushEventFunction(EventFunction&& record, EventPushMode mode)
    {
        _queues.PushEventFunction(std::move(record), mode);
    }
    void PushEventFunction_Immediate(EventFunction& record, EventPushMode mode)
    {
        _queues.PushEventFunction_Immediate(record, mode);
    }
    void PushEventFunction_Immediate(EventFunction&& record, EventPushMode mode)
    {
        _queues.PushEventFunction_Immediate(std::move(record), mode);
    }
    void PushEventFunction_Lazy(EventFunction& record, EventPushMode mode) { _queues.PushEventFunction_Lazy(record, mode); }
    void PushEventFunction_Lazy(EventFunction&& record, EventPushMode mode)
    {
        _queues.PushEventFunction_Lazy(std::move(record), mode);
    }
    void ProcessEventFunctionQueues() { _queues.ProcessEventFunctionQueues(); }
    void ClearEventFunctionsExcept(EventFunctionTypeSet keep) { _queues.ClearEventFunctionsExcept(keep); }
    void ClearEventFunctionsOfTypes(EventFunctionTypeSet types) { _queues.ClearEventFunctionsOfTypes(types); }
    bool HasPendingParserEventFunction() const { return _queues.HasPendingParserEventFunction(); }
    const EventFunctionQueues& GetEventFunctionQueues() const { return _queues; }

    // ---- State -----------------------------------------------------------------------
    // The stack of game states; the back is the current one.
    std::deque<std::shared_ptr<VNState>>& GetVNStates() { return vnstates; }
    const std::deque<std::shared_ptr<VNState>>& GetVNStates() const { return vnstates; }
    bool IsInitialised() const { return _initialised; }
    bool IsEngineClosed() const { return _engineClosed; }

    // How an update that is not due yet sleeps 1 ms; tests count instead of sleeping.
    void SetSleepFunction(std::function<void()> sleep1ms);

private:
    int RunMode() const;
    // The watch of the log that finds GetStartError's line, around Init.
    void BeginStartWatch();
    void EndStartWatch();

    EventFunctionQueues _queues;
    std::deque<std::shared_ptr<VNState>> vnstates;
    CoreApp::MyAppAbstract* _app;
    const ISteadyClock* _clock;
    bool _initialised = false;
    bool _engineClosed = false;
    mutable std::mutex _startErrorMutex;
    bool _starting = false;
    std::wstring _startError;

    // Pacing of Update.
    std::function<void()> _sleep1ms;
    int64_t _lastSleepNs = 0;
    bool _lastSleepSet = false;
    bool _slept = false;
    int32_t _longDelayCount = 0;
};

} // namespace krw
