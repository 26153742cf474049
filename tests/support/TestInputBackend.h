#pragma once
// The input devices of a test: the keys and mouse buttons held, and key names, are what
// the test sets between ticks; pointer warps are recorded. Install one on the input
// manager; the manager owns it, the test keeps the reference:
//
//   krwtest::TestInputBackend& devices = krwtest::TestInputBackend::Install(input);
//   devices.heldKeycodes = {SDLK_a};       // "a" stays held through the next ageing pass
//   devices.buttonMask = 1;                // the left button is down
//
// A key without a name set here has SDL's name for it.

#include "input/InputBackend.h"

#include <map>
#include <set>
#include <vector>

namespace krw {
class CInputMgr;
}

namespace krwtest {

class TestInputBackend final : public krw::InputBackend
{
public:
    static TestInputBackend& Install(krw::CInputMgr& input);

    bool IsKeycodeHeld(int32_t keycode) override { return heldKeycodes.count(keycode) != 0; }
    uint32_t GetMouseButtonMask() override { return buttonMask; }
    std::string GetKeyName(int32_t keycode) override;
    void WarpMouseInWindow(CoreMath::Vector2<int> windowPos) override { warps.push_back(windowPos); }

    std::set<int32_t> heldKeycodes;
    uint32_t buttonMask = 0;
    std::map<int32_t, std::string> keyNames;
    std::vector<CoreMath::Vector2<int>> warps;
};

} // namespace krwtest
