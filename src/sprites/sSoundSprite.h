#pragma once
// sSoundSprite: the state record of a sound-reactive sprite (NSoundSprite). It holds the
// components of a picture's record (sSprite), in the same order: the renderable, the
// picture, the transform, the colour, the playable (playing), the tween control, the mask
// reference and the shader control. It has no fields of its own: the thresholds, the
// sound link and the timer live in the object and always hold their latest value.

#include "sprites/sSprite.h"

namespace krw {

class sSoundSprite : public sSprite
{
public:
    sSoundSprite() = default;
    sSoundSprite(const sSoundSprite& other) = default;
    ~sSoundSprite() override = default;
};

} // namespace krw
