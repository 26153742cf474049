#pragma once
// CClickable: turns the pointer into clicks on one object. A small state machine (idle,
// touched, pressed, held, released) advances once per frame in the container's input step
// from the left button ("l.click") and a hit test the owner supplies. Every change calls
// the owner's callable for the new state and offers a pick candidate; when the picking
// step of the same tick runs the candidate, the command line of the change (touch start,
// touch exit, clicked up) is queued as a temporary script line, and a click releases a
// script that waits for a button selection.
//
// The component knows no shapes or images: buttons, trackbars and the other UI objects
// install the hit test and the callables, its screen space and whether a press may leave
// the object; commands set the command lines, the minimum alpha, the touch mode and a
// forced state.

#include "components/Component.h"
#include "foundation/Vector.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace krw {

class CClickable : public CComponent
{
public:
    enum class State : uint8_t
    {
        idle = 0,
        touched = 1,
        pressed = 2,
        held = 3,     // re-entered every frame while the press lasts
        released = 4, // the click
    };

    // hover: passing over the object without a press makes it touched (mouse use);
    // touch: no hovering, a press goes from idle through touched to pressed at once.
    enum class TouchMode : uint8_t
    {
        hover = 0,
        touch = 1,
    };

    // Whether the pointer, at the game-screen position given, is on the object.
    using HitTest = std::function<bool(CoreMath::Vector2<float> pointer)>;
    using StateCallback = std::function<void()>;

    // The touch mode is the engine-wide default.
    CClickable();
    CClickable(const CClickable&) = default;
    ~CClickable() override;

    // Copies every member, the callables included.
    std::unique_ptr<CComponent> Clone() const override;
    void SaveToData(pugi::xml_node components_node) const override;
    // Missing values take the defaults above; a "state", "state_prev" or "state_forced"
    // outside 0 to 4 is an error line and the default. The hit test, the callables, the
    // keep-press flag and the screen space come back with the owning UI object's own load.
    // None (after the data check) for another element.
    static std::unique_ptr<CClickable> CreateFromData(const pugi::xml_node& component_node);

    // One input step; true when the pointer drove the clickable into pressed, held or
    // released. The container ignores the answer.
    bool UpdateInput() override;

    // Whether the clickable may take the pointer now: owner alive, its screen space on top
    // and not input-locked, world alpha at least touch_min_alpha, and no command of its
    // last click still queued.
    bool IsInteractable();
    // The state change with its callable and pick candidate (a request equal to the current
    // state does nothing, except held, which repeats).
    void UpdateState(State state);

    void SetHitTest(HitTest hitTest) { _hit_test = std::move(hitTest); }
    void SetOnState0(StateCallback callback) { _on_idle = std::move(callback); }
    void SetOnState1(StateCallback callback) { _on_touched = std::move(callback); }
    void SetOnState2(StateCallback callback) { _on_pressed = std::move(callback); }
    void SetOnState3(StateCallback callback) { _on_held = std::move(callback); }
    void SetOnState4(StateCallback callback) { _on_released = std::move(callback); }
    void SetKeepPressOutside(bool keep) { _keep_press_outside = keep; }

    State GetState() const { return state; }
    State GetPreviousState() const { return state_prev; }
    // Sets both states without a callable or a pick candidate: the owner's first state.
    void SetStates(State current, State previous)
    {
        state = current;
        state_prev = previous;
    }

    TouchMode _touch_mode;
    std::optional<State> state_forced;
    std::wstring on_touch_start_krw_command;
    std::wstring on_touch_exit_krw_command;
    std::wstring on_clicked_up_krw_command;
    std::wstring _screenspace_name;
    float touch_min_alpha = 255.0f;
    // The temporary id of the command queued by the last click, while it waits to run.
    std::optional<int32_t> waiting_for_parse_info_id;

private:
    bool UpdateInput_Hover();
    bool UpdateInput_Touch();
    // The hit test for this step, given whether the left button is down.
    bool IsPointerOn(bool down) const;
    // With _keep_press_outside, a press or hold off the object: held while the button is
    // down, released once it is up; true when it did either.
    bool KeepPressOutside(bool down);
    // Offers the change to the picking step (see the class comment).
    void OfferPickCandidate(const std::wstring& command);

    State state = State::idle;
    State state_prev = State::idle;
    HitTest _hit_test;
    StateCallback _on_idle;
    StateCallback _on_touched;
    StateCallback _on_pressed;
    StateCallback _on_held;
    StateCallback _on_released;
    bool _keep_press_outside = false;
};

} // namespace krw
