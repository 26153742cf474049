#pragma once
// Whether an object still plays a limited sprite animation: its state has a sprite
// animation control whose animation has frames and a repeat count of 1 or more, and it has
// played fewer repeats than that. A script waiting for animations to finish asks this of
// every object it names.

namespace krw {

class NObj;

bool IsPlayingLimitedSpriteAnimation(NObj& obj);

} // namespace krw
