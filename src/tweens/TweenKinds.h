#pragma once
// The kinds of tweens: applyTween sends each step of a tween to the function of its kind
// (colour, hsl, speed, acceleration, move, local move, tile move, rotate, zoom, volume,
// variable, shader, delayed destroy, jump), which changes the target and answers whether
// the tween goes on. The moving kinds correct their moves against immovable colliders.

#include "foundation/Vector.h"

#include <cstdint>

namespace krw {

class NState_Abstract;
struct TweenInfo;

// One step of the tween's kind at `time` ms since its start, the step lasting `step` ms:
// 0 go on, 1 the kind ended the tween, 2 ended, destroy the target. The method NoApply
// applies nothing.
uint8_t applyTween(TweenInfo& tween, double time, double step);

// One component's value at `time`: the destination once the time is over; eased between
// start and destination (linear tweens other than rotations never move the current value
// backwards nor past the destination); the current value when start or destination is
// the no-value sentinel.
double GetTweenedValue(const TweenInfo& tween, double time, float current, double init, double dest,
                       double duration);

// A corrected position and the direction of the push that corrected it: 0 none, 1 towards
// -x, 2 towards +x, 3 towards -y, 4 towards +y, 5 towards -z, 6 towards +z.
struct ImmovableCorrection
{
    CoreMath::Vector3<float> position;
    int32_t direction = 0;
};

// Tests the object's first living collider_rect child whose collider prevents entry
// against the immovable colliders: first one unit along the move (when it moves), then at
// the new position. Leaves the object at a test position; the caller sets the final one.
ImmovableCorrection position_xyz_after_any_immovable_collision(NState_Abstract& state,
                                                               const CoreMath::Vector3<float>& oldPos,
                                                               const CoreMath::Vector3<float>& newPos,
                                                               const TweenInfo& tween);

// Applies a push of `amount` on the axis of `direction` when it opposes the move `delta`;
// otherwise the direction becomes 0 and the position stays.
ImmovableCorrection ApplyImmovablePush(const CoreMath::Vector3<float>& position, const CoreMath::Vector3<float>& delta,
                                       int32_t direction, float amount);

} // namespace krw
