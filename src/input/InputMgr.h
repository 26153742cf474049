#pragma once
// CInputMgr: turns the window's keyboard, pointer-button and wheel events into a fixed
// table of named keys with one state per tick, ages those states once per tick, and keeps
// the pointer in game-screen coordinates (published to scripts as vn_mouse_x/_y and
// their deltas).
//
// The tick cycle (core thread): between ticks the window's events set key states (a
// second event of one key in the same window is deferred to the core's main queue);
// UpdateHeldKeyStates ages the keys; the managers update and the trigger passes run
// (after them key and pointer updates are refused until StartFrame); StartFrame clears
// the per-tick flags.

#include "foundation/Singleton.h"
#include "foundation/Vector.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace krw {

// The state of a key in a tick, and the condition of a key trigger.
enum class TriggerKeyState : uint8_t
{
    down = 0,          // the tick in which the key went down
    pressed_start = 1, // the next tick, key still down
    pressed = 2,       // every later tick while the key stays down
    up = 3,            // the tick in which the key was released
    none = 4,          // idle
};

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
    // Whether the named key is physically held; the default asks SDL's mouse and keyboard
    // state. Tests, which have no input devices, install their own.
    using HeldKeyQuery = bool (*)(std::wstring_view keyName, const CInputMgr& input);

    CInputMgr();
    virtual ~CInputMgr();

    // ---- The tick ----------------------------------------------------------------
    // First in the tick: ages every key without an event of its own.
    void UpdateHeldKeyStates();
    // Last input step of the tick: clears the per-tick flags and re-applies the pointer.
    void StartFrame();
    // Every key becomes none (used while the engine is not ready).
    void ResetAllKeyStates();
    // Every held key becomes up for one tick (focus loss, after a message box).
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

    // ---- Trigger passes (the trigger table arrives with the key-trigger commands) ---
    // Per tick, after the script step.
    void ExecuteTriggers();
    // Per fixed-update call, for held keys.
    void ExecuteTriggers_Pressed();

    // ---- Queries -----------------------------------------------------------------
    // The live record (callers may set triggered); a name outside the table is a failed
    // check and yields a scratch record.
    KeyStateInfo& GetKrwKeyStateInfo(const std::wstring& name);
    std::optional<KeyStateInfo> FindKrwKeyStateInfo(const std::wstring& name) const;
    CoreMath::Vector2<float> GetMousePosition() const { return _mouse_pos; }
    CoreMath::Vector2<float> WindowToScreenPos(CoreMath::Vector2<float> p) const;
    CoreMath::Vector2<float> ScreenToWindowPos(CoreMath::Vector2<float> p) const;
    // The key name of an SDL key code; empty when it has none.
    std::wstring_view KeyNameOfImplCode(int32_t keycode) const;
    // The SDL key codes of a keyboard key name (empty for mouse names and unknown names).
    const std::unordered_set<int32_t>* ImplCodesOfKey(const std::wstring& name) const;
    bool IsMouseKey(const std::wstring& name) const { return _mouse_key_set.count(name) != 0; }
    bool TriggersRanThisFrame() const { return _keyriggers_triggered_this_frame; }

    static void SetHeldKeyQuery(HeldKeyQuery query);

private:
    struct Transform
    {
        float scale = 1.0f;
        CoreMath::Vector2<float> offset{0.0f, 0.0f};
    };
    Transform ScreenTransform() const;
    bool IsHeld(const std::wstring& name) const;
    bool RefuseAfterTriggers();
    void PublishMouseVariables(CoreMath::Vector2<float> delta);

    std::unordered_map<std::wstring, KeyStateInfo> krwkey_states;
    int32_t _wheel_delta = 0;
    bool _lclick_consumed = false;
    std::unordered_map<int32_t, std::wstring> _impl_key_names;
    std::unordered_map<int32_t, std::wstring> _mouse_key_names;
    std::unordered_map<std::wstring, std::unordered_set<int32_t>> _key_impl_codes;
    std::unordered_set<std::wstring> _mouse_key_set;
    CoreMath::Vector2<float> _mouse_pos{0.0f, 0.0f};
    bool _frame_started = false;
    bool _keyriggers_triggered_this_frame = false;
    KeyStateInfo _scratch;
};

} // namespace krw
