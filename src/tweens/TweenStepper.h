#pragma once
// The one call an object's tween control makes into the tween manager: advance one tween
// by a delta. The tween manager installs itself as the stepper; until one is installed
// (and in tests that install their own) a time-only step stands in, which moves passed_ms
// and ends the tween at its duration without touching the target.

#include <cstdint>

namespace krw {

struct TweenInfo;

// What a step answers.
enum TweenStepResult : uint8_t
{
    TWEEN_RUNNING = 0,
    TWEEN_FINISHED = 1,
    TWEEN_FINISHED_DESTROY_TARGET = 2,
};

class ITweenStepper
{
public:
    virtual ~ITweenStepper() = default;
    // Advances the tween by deltaMs and answers a TweenStepResult.
    virtual uint8_t execTween(TweenInfo& tween, double deltaMs) = 0;
};

// The stepper used from now on; null restores the time-only step. The stepper must
// outlive its installation.
void SetTweenStepper(ITweenStepper* stepper);
ITweenStepper* GetTweenStepper();

// The installed stepper's execTween, or the time-only step.
uint8_t ExecTween(TweenInfo& tween, double deltaMs);

// The time-only step: passed_ms grows by the delta (by at most 1 ms on a first step,
// unless the tween replaced a running one); a tween that ends by time is finished once
// passed_ms reaches _duration_ms, and then destroys its target when it says so (a delayed
// destroy always does). Endless tweens run on.
uint8_t ExecTweenTimeOnly(TweenInfo& tween, double deltaMs);

} // namespace krw
