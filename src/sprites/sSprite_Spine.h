#pragma once
// sSprite_Spine: the state record of a skeletal-animation sprite (NSprite_Spine). It holds
// the components of a picture's record (sSprite) in the same order, then the animation
// state whose name says which animation the sprite is to play. It has no fields of its
// own: the skeleton and its animation state live in the object.

#include "sprites/sSprite.h"

namespace krw {

class sSprite_Spine : public sSprite
{
public:
    sSprite_Spine();
    sSprite_Spine(const sSprite_Spine& other) = default;
    ~sSprite_Spine() override;
};

} // namespace krw
