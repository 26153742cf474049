#pragma once
// SdlInputBackend: the devices as SDL sees them (keyboard and mouse state, key names, the
// pointer warp in the window of the current GL context). Installed by the core.

#include "input/InputBackend.h"

namespace krw {

class SdlInputBackend final : public InputBackend
{
public:
    bool IsKeycodeHeld(int32_t keycode) override;
    uint32_t GetMouseButtonMask() override;
    std::string GetKeyName(int32_t keycode) override;
    void WarpMouseInWindow(CoreMath::Vector2<int> windowPos) override;
};

} // namespace krw
