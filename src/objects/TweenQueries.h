#pragma once
// What the object model asks of an object's tween control (IsDeadOrDying, the wait for
// tweens of named objects). The tween control answers through these when it exists and
// registers them at start; while none is registered no record holds a tween control, so
// no object is dying by a tween and no tween holds a wait.

namespace krw {

class NState_Abstract;

struct TweenQueries
{
    // The record has a tween control with an active tween that destroys its object when it
    // ends.
    bool (*hasKillEntityTween)(NState_Abstract& state) = nullptr;
    // The record has a tween control whose tweens do not all repeat forever.
    bool (*hasTweenThatEnds)(NState_Abstract& state) = nullptr;
};

void SetTweenQueries(const TweenQueries& queries);
const TweenQueries& GetTweenQueries();

} // namespace krw
