/*
 * Keeps one pointer, not owned, to the installed stepper and passes each tween step to it, or to a
 * step that only counts time while none is installed.
 */
#include "tweens/TweenStepper.h"

#include "tweens/TweenInfo.h"

#include <algorithm>

namespace krw {

namespace {

ITweenStepper* g_stepper = nullptr;

} // namespace

void SetTweenStepper(ITweenStepper* stepper) { g_stepper = stepper; }

ITweenStepper* GetTweenStepper() { return g_stepper; }

uint8_t ExecTween(TweenInfo& tween, double deltaMs)
{
    return g_stepper != nullptr ? g_stepper->execTween(tween, deltaMs) : ExecTweenTimeOnly(tween, deltaMs);
}

uint8_t ExecTweenTimeOnly(TweenInfo& tween, double deltaMs)
{
    // A tween pushed in the middle of a long frame starts from its beginning, not part-way.
    if (tween.passed_ms == 0.0 && !tween.replaced_running_tween && deltaMs > 0.0)
        tween.passed_ms += std::min(deltaMs, 1.0);
    else
        tween.passed_ms += deltaMs;

    const bool endsByTime = tween.duration.type == TweenInfo::total_time_ms ||
                            tween.duration.type == TweenInfo::unit_per_sec;
    // A one_frame_only tween ends on its first step whatever the clock says. Otherwise a 500 ms
    // tween runs on at 499 ms and ends at 500; a duration type outside those two never ends here.
    if (!tween.duration.one_frame_only && (!endsByTime || tween.passed_ms < tween._duration_ms))
        return TWEEN_RUNNING;
    if (tween.killEntityWhenDone || tween.tweenType == TweenType::delayed_destroy)
        return TWEEN_FINISHED_DESTROY_TARGET;
    return TWEEN_FINISHED;
}

} // namespace krw
