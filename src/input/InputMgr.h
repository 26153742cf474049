#pragma once
// CInputMgr: turns the window's keyboard, pointer-button and wheel events into a fixed
// table of named keys with one state per tick, ages those states once per tick, keeps the
// pointer in game-screen coordinates (published to scripts as vn_mouse_x/_y and their
// deltas), and runs the key triggers that scripts bind to key states.
//
// The tick cycle (core thread): between ticks the window's events set key states (a
// second event of one key in the same window is deferred to the core's main queue);
// UpdateHeldKeyStates ages the keys; the managers update and the trigger passes run
// (after them key and pointer updates are refused until StartFrame, and a release of all
// keys waits for StartFrame); StartFrame clears the per-tick flags.
//
// The devices' polled state (held keys and buttons, key names, the pointer warp) comes
// through an InputBackend; without one nothing is held and keys have no names.
//
// Where the members are defined: InputMgr.cpp (key table, events, ageing, pointer),
// InputMgr_triggers.cpp (key triggers).

#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "gamestate/KeyTriggers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace krw {

class InputBackend;

// "down", "pressed_start", "pressed", "up", "none"; "unknown" for any other value.
std::wstring_view TriggerKeyStateToString(TriggerKeyState state);

struct KeyStateInfo
{
    // The state was already set in this tick; a second event of the key is deferred.
    bool updated = false;
    TriggerKeyState state = TriggerKeyState::none;
    // The key was used in this tick; no trigger fires for it.
    bool triggered = false;
};

class CInputMgr : public CoreUtility::Singleton<CInputMgr>
{
public:
    CInputMgr();
    virtual ~CInputMgr();

    // ---- Devices -------------------------------------------------------------------
    void SetBackend(std::unique_ptr<InputBackend> backend);
    // The installed backend, or one with no devices.
    InputBackend& GetBackend();

    // ---- The tick ----------------------------------------------------------------
    // First in the tick: ages every key without an event of its own.
    void UpdateHeldKeyStates();
    // Last input step of the tick: clears the per-tick flags and re-applies the pointer.
    void StartFrame();
    // Every key becomes none (used while the engine is not ready).
    void ResetAllKeyStates();
    // Every held key becomes up for one tick (focus loss, after a message box, a screen
    // space starting or ending). Between a trigger pass and StartFrame it is refused as a
    // failed check, like every other key update there.
    void ReleaseAllKeys();

    // ---- Events ------------------------------------------------------------------
    // up false: the key goes down; true: it goes up.
    void UpdateKrwKeyState(const std::wstring& name, bool up);
    // An SDL key code; codes without a key name are logged and ignored.
    void UpdateImplKeyState(int32_t keycode, bool up);
    // The pointer in window units.
    void UpdateMouseKrwPosition(CoreMath::Vector2<float> windowPos);
    // Pointer to the game screen's (0, 0), deltas 0.
    void ResetMousePosition();
    // The vertical scroll of the current window of events.
    void SetWheelDelta(int32_t delta) { _wheel_delta = delta; }
    int32_t GetWheelDelta() const { return _wheel_delta; }
    // A UI object took the left click in this tick.
    void SetLClickConsumed() { _lclick_consumed = true; }

    // ---- Key triggers (InputMgr_triggers.cpp) -----------------------------------------
    // Binds the command to the key and state in the current screen space, replacing the
    // one bound there before. False, with an error line, for a name outside the table.
    bool AddTrigger(const std::wstring& name, TriggerKeyState state, const KeyTriggerInfo& info);
    // Drops the triggers of the current screen space.
    void ResetTriggers();
    // A non-empty command is bound to the key and state in the current screen space (and
    // the free camera is off).
    bool HasKeyTrigger(const std::wstring& name, TriggerKeyState state) const;
    // Per tick, after the script step: queues the triggers of the keys' states.
    void ExecuteTriggers();
    // Per tick with a due fixed step: queues the triggers of held keys.
    void ExecuteTriggers_Pressed();
    // A queued trigger's run: the command as a temporary line on the base parser, unless
    // the trigger is gone or the screen space is input-locked.
    void RunKeyTrigger(const std::wstring& name, const KeyStateInfo& info);

    // ---- Queries -----------------------------------------------------------------
    // The live record (callers may set triggered); a name outside the table is a failed
    // check and yields a scratch record whose changes are discarded.
    KeyStateInfo& GetKrwKeyStateInfo(const std::wstring& name);
    std::optional<KeyStateInfo> FindKrwKeyStateInfo(const std::wstring& name) const;
    CoreMath::Vector2<float> GetMousePosition() const { return _mouse_pos; }
    // Where the pointer was when the left button's release came, in the tick that reads
    // "l.click" up from that release; where it is now otherwise (no release read, or a key
    // made up without its event: the ageing pass, a release of all keys).
    CoreMath::Vector2<float> GetLeftReleasePosition() const { return _lclick_released_at.value_or(_mouse_pos); }
    CoreMath::Vector2<float> WindowToScreenPos(CoreMath::Vector2<float> p) const;
    CoreMath::Vector2<float> ScreenToWindowPos(CoreMath::Vector2<float> p) const;
    // The key name of an SDL key code; empty when it has none.
    std::wstring_view KeyNameOfImplCode(int32_t keycode) const;
    // The SDL key codes of a keyboard key name (null for mouse names and unknown names).
    const std::unordered_set<int32_t>* ImplCodesOfKey(const std::wstring& name) const;
    bool IsMouseKey(const std::wstring& name) const { return _mouse_key_set.count(name) != 0; }
    // A keyboard or mouse name of the table.
    bool IsKrwKey(const std::wstring& name) const { return IsMouseKey(name) || _key_impl_codes.count(name) != 0; }
    // The key names in table order: the mouse keys, then the keyboard keys.
    std::vector<std::wstring> KeyNamesInOrder() const;
    bool TriggersRanThisFrame() const { return _keyriggers_triggered_this_frame; }

private:
    using KeyStates = std::unordered_map<std::wstring, KeyStateInfo>;

    struct Transform
    {
        float scale = 1.0f;
        CoreMath::Vector2<float> offset{0.0f, 0.0f};
    };
    Transform ScreenTransform() const;
    bool IsHeld(const std::wstring& name);
    // Reports the failed check in the name of the refused operation.
    bool RefuseAfterTriggers(const char* function);
    void PublishMouseVariables(CoreMath::Vector2<float> delta);
    // UpdateKrwKeyState with the pointer where the event came (a deferred event keeps it).
    void ApplyKrwKeyState(const std::wstring& name, bool up, CoreMath::Vector2<float> pointerAtEvent);
    // Queues the key's trigger event on the core's immediate queue and marks the key.
    void QueueKeyTrigger(const std::wstring& name, KeyStateInfo& info);

    KeyStates krwkey_states;
    int32_t _wheel_delta = 0;
    bool _lclick_consumed = false;
    std::unordered_map<int32_t, std::wstring> _impl_key_names;
    std::unordered_map<int32_t, std::wstring> _mouse_key_names;
    std::unordered_map<std::wstring, std::unordered_set<int32_t>> _key_impl_codes;
    std::unordered_set<std::wstring> _mouse_key_set;
    CoreMath::Vector2<float> _mouse_pos{0.0f, 0.0f};
    // Set by the release event that made "l.click" up; cleared by whatever moves the key on.
    std::optional<CoreMath::Vector2<float>> _lclick_released_at;
    bool _frame_started = false;
    bool _keyriggers_triggered_this_frame = false;

    // The entries of krwkey_states in table order, so every pass visits keys in one order
    // (the map's nodes never move).
    std::vector<KeyStates::value_type*> _key_order;
    // Mouse key name -> SDL button mask that holds it (0: never held).
    std::unordered_map<std::wstring, uint32_t> _mouse_held_masks;
    KeyStateInfo _scratch;
    std::unique_ptr<InputBackend> _backend;
};

} // namespace krw
