#pragma once
// Whether an object still plays a limited sprite animation: its state has a sprite
// animation control whose animation has frames and a repeat count of 1 or more, and it has
// played fewer repeats than that. A script waiting for animations to finish asks this of
// every object it names. The sprite animation component answers through the registered
// query; while none is registered no record holds such a control, so no object animates.

namespace krw {

class NObj;

using SpriteAnimationQuery = bool (*)(NObj& obj);

void SetSpriteAnimationQuery(SpriteAnimationQuery query);
bool IsPlayingLimitedSpriteAnimation(NObj& obj);

} // namespace krw
