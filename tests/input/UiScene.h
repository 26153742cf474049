#pragma once
// Fixture of the UI object tests: the sprite scene (offscreen 1280 x 720 GL, the engine
// started on a temporary game folder) with small solid images under Images/, the pointer
// and the left button driven by the test, and the command lines the objects hand to the
// parser manager read from its queue of temporary lines (no parser reads meanwhile, so
// every line waits there).
//
//   UiScene::SetUp();
//   auto button = MakeButton(L"b", Res(), 100, 100);   // in the tree, first state set
//   PointAt(110, 105); Step(kUp);                         // input step, picking, queues
//   EXPECT_EQ(Lines(), ...);                              // the queued command lines

#include "buffers/SpriteScene.h"
#include "input/InputMgr.h"
#include "input/UIBasicRes.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace krwtest {
class TestInputBackend;
}

namespace krw {
class NButton;
class NObj;
} // namespace krw

namespace uitest {

using spritetest::Rgba;

// The colours of the images the fixture writes.
inline const Rgba kClear{20, 40, 60, 255};
inline const Rgba kRed{255, 0, 0, 255};
inline const Rgba kGreen{0, 255, 0, 255};
inline const Rgba kBlue{0, 0, 255, 255};
inline const Rgba kYellow{255, 255, 0, 255};

// The left button's state in one input step.
inline constexpr krw::TriggerKeyState kUp = krw::TriggerKeyState::none;
inline constexpr krw::TriggerKeyState kDown = krw::TriggerKeyState::down;
inline constexpr krw::TriggerKeyState kHeld = krw::TriggerKeyState::pressed;
inline constexpr krw::TriggerKeyState kLifted = krw::TriggerKeyState::up;

class UiScene : public spritetest::SpriteScene
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Images/<name> as a solid picture of that size; with a transparent left half when asked.
    void Image(const std::string& name, int width, int height, const Rgba& colour, bool clearLeftHalf = false);
    // untouched red, touched green, clicked blue, highlighted yellow; 40 x 20 each.
    static krw::UIBasicRes Res();
    // A button under the root whose top-left corner stands at (x, y), ready for input.
    std::shared_ptr<krw::NButton> MakeButton(const std::wstring& name, const krw::UIBasicRes& res, float x, float y);
    static void AddToRoot(const std::shared_ptr<krw::NObj>& obj);

    // The pointer at a point of the game screen.
    void PointAt(float x, float y);
    // One tick for the object: the left button's state, its update (the input step), the
    // picking step and the end-of-tick queues.
    void Step(krw::NObj& obj, krw::TriggerKeyState left);
    static void EndOfTick();
    // The left button's press (up false) or release, as the window hands it to the input
    // manager; the device holds the button from its press to its release.
    void Left(bool up);
    // One tick as the core runs it for the objects: the ageing of the keys, their updates
    // (the input steps), the picking step, the end-of-tick reset and queues (where a second
    // event of a key in one window of events is applied).
    void Tick(std::initializer_list<krw::NObj*> objects);

    // The command lines queued since the last call, taken off the queue.
    std::vector<std::wstring> Lines();
    // Of each line taken: its tokens as the line handler splits them, the parser it runs
    // for and where it comes from ("obj: '<name>'").
    std::vector<std::vector<std::wstring>> _tokens;
    std::vector<int32_t> _sources;
    std::vector<std::wstring> _origins;

private:
    krwtest::TestInputBackend* _devices = nullptr;
};

} // namespace uitest
