#pragma once
// The engine-wide flag record (CoreVars) and the accessors through which every subsystem
// reaches the engine core's state.

#include "foundation/Vector.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace CoreApp {
class MyAppAbstract;
}

namespace krw {

class SysVars;
class VNState;
struct Entities;

// A field of CoreVars that other threads read while the core thread writes it (the log
// worker asks for the run mode, any logging thread for the core thread's id). It reads and
// assigns like the plain value; copying the record copies the current value.
template <typename T>
class SharedField
{
public:
    SharedField(T value = T{}) noexcept : _value(value) {}
    SharedField(const SharedField& other) noexcept : _value(other.load()) {}
    SharedField& operator=(const SharedField& other) noexcept
    {
        store(other.load());
        return *this;
    }
    SharedField& operator=(T value) noexcept
    {
        store(value);
        return *this;
    }
    operator T() const noexcept { return load(); }
    T load() const noexcept { return _value.load(std::memory_order_acquire); }
    void store(T value) noexcept { _value.store(value, std::memory_order_release); }

private:
    std::atomic<T> _value;
};

// The engine's busy state. Readers that wait for `normal` treat every other value as busy.
enum class EngineState : uint8_t
{
    normal = 0,
    breakpoint = 1,      // a script breakpoint; only outside application mode
    saveScreenshot = 2,  // the screenshot of a save renders one frame
    saveWrite = 3,       // a save writes the system variables
    loadApply = 4,       // a loaded save is applied
};

// The engine-wide flags and settings. Written by the core thread only; the fields other
// threads read are SharedFields.
struct CoreVars
{
    std::wstring novelTitle;
    uint8_t windowMode = 1;
    EngineState engineState = EngineState::normal;
    uint8_t inputType = 0;
    // Default-constructed id: no core thread recorded yet.
    SharedField<std::thread::id> core_thread_id;
    CoreMath::Vector2<int> appResolution{0, 0};
    CoreMath::Vector2<int> windowSize{0, 0};
    SharedField<int32_t> runMode{0};
    bool windowSizeAdjustable = false;
    bool windowSizeAllowFreeRatio = false;
    bool closeRequested = false;
    bool displayFPS = false;
    bool displayRAM = false;
    bool copy_dialogue_to_clipboard = false;
    bool cap_update_dt_to_fixed_update_dt = false;
    bool renderAllowed = true;
    CoreMath::Vector3<float> originDefault{0.f, 0.f, 0.f};
    int32_t render_fps = 120;
    int32_t cpu_low_usage_mode = 0;
    bool memory_auto_release_display_error = true;
    SharedField<bool> gameplaymode{true};
    uint32_t gameplayLineBase = 0;
    bool playAudioOutsideGameplay = false;
    bool debugDrawOutlines = false;
    bool debugDrawAxesGrid = false;
    bool debugDrawColliders = false;
    bool debugDrawMasks = false;
    bool textboxEditorFlag = false;
    bool patchOverlay = true;
    uint8_t sysMemoryManagementType = 0;
    std::wstring sysProjectFolder;
    uint8_t FixedUpdateMethod = 0;
    bool saveDataFetchReady = false;

    // Whether the script should hold its reading for this frame: never in gameplay mode;
    // otherwise the process-wide script-hold flag (false at start).
    static bool IsParseHoldRequested();
    // Stores a new value in the script-hold flag (atomic exchange); answers the previous.
    static bool SetParseHoldRequested(bool hold);
};

namespace CoreHelper {

// The process-wide record, created on first use. With reset, every field goes back to
// its initial value first (only the core's start-up resets it).
krw::CoreVars& CoreVars(bool reset = false);

// True when the calling thread is the recorded core thread.
bool IsCoreThread();

// The accessors below answer what their callers rely on. A missing precondition (no
// CoreMgr, no game state) is a failed check and then ends the process with a trace, the
// way a missing singleton does: callers never get a null reference to carry on with.

// The application interface held by CoreMgr (never null). Failed check "CoreMgr::Exists()".
CoreApp::MyAppAbstract* App();
// True when CoreMgr exists and its current game state holds system variables; never a
// failed check. Code that may run before the first game state exists asks this first.
bool SysVars_Exists();
// The system variables of the current game state. Failed check "SysVars_Exists()".
krw::SysVars& SysVars();
// True in gameplay mode while the system variables' text-read method is skip; never a
// failed check. Core thread only.
bool TextSkipActive();
// The current (last) game state of CoreMgr's stack. Failed check "vnstates.empty() == false".
krw::VNState& CurVNState();
// The entity record of the current game state.
krw::Entities& Entities();
// Pushes a snapshot copy of the current game state, which becomes the current one.
void PushVNStateCopy();
// True when the dialog script named by the system variables (sysMsgboxScript) is set and
// can be read from the data directory; false before the first game state exists.
bool DialogScriptExists();

} // namespace CoreHelper

} // namespace krw
