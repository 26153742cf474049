#pragma once
// The key-trigger data the system variables hold: which command runs when a named key is in
// a given state within a screen space. The input manager fills and reads them; they travel
// with the system variables through saves and rollback.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace krw {

// The state of a named key in a tick, and the condition of a key trigger.
enum class TriggerKeyState : uint8_t
{
    down = 0,          // the tick in which the key went down
    pressed_start = 1, // the next tick, key still down
    pressed = 2,       // every later tick while the key stays down
    up = 3,            // the tick in which the key was released
    none = 4,          // idle
};

struct KeyTriggerInfo
{
    // The command line to run.
    std::wstring trigger_function;
    // The script position that registered it ("script:line").
    std::wstring created_at;
};

// Screen-space name -> key name -> key state -> trigger. At most one trigger per
// (screen space, key, state).
using KeyTriggerMap =
    std::unordered_map<std::wstring, std::unordered_map<std::wstring, std::unordered_map<TriggerKeyState, KeyTriggerInfo>>>;

} // namespace krw
