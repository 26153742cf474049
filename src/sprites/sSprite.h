#pragma once
// sSprite: the state record of a picture object (NSprite). After the node and location of
// every record it holds, in this order, the renderable, the picture, the transform, the
// colour, the playable (playing), the tween control, the mask reference and the shader
// control. The order is also the order of the saved "components" element. The record has
// no fields of its own: everything a picture shows and how lives in its components.

#include "sprites/sPicture.h"

namespace krw {

class sSprite : public sPicture
{
public:
    sSprite();
    sSprite(const sSprite& other) = default;
    ~sSprite() override;
};

} // namespace krw
