#pragma once
// InputBackend: what the input manager asks the devices outside their events. Events reach
// the manager through the application's handlers; the polled state here is read when keys
// age (is a key or a mouse button still down), when an unhandled key is named in the log,
// and when a tween moves the pointer. SDL's polled state does not follow events pushed by a
// program, so tests install a backend whose state they set themselves.

#include "foundation/Vector.h"

#include <cstdint>
#include <string>

namespace krw {

class InputBackend
{
public:
    virtual ~InputBackend() = default;

    // Whether a key of this SDL keycode is down now.
    virtual bool IsKeycodeHeld(int32_t keycode) = 0;
    // The mouse buttons down now, as SDL's button mask (left 1, middle 2, right 4).
    virtual uint32_t GetMouseButtonMask() = 0;
    // The UTF-8 name of the key, for the log.
    virtual std::string GetKeyName(int32_t keycode) = 0;
    // Moves the pointer to a point of the application's window, in window units.
    virtual void WarpMouseInWindow(CoreMath::Vector2<int> windowPos) = 0;
};

} // namespace krw
