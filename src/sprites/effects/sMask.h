#pragma once
// sMask: the state record of a mask object (NMask): the components of an effect picture
// (sEffectImage) and no fields of its own. Between draws its picture holds the mask image,
// which the masked objects sample.

#include "sprites/effects/sEffectImage.h"

namespace krw {

class sMask : public sEffectImage
{
public:
    sMask() = default;
    sMask(const sMask& other) = default;
    ~sMask() override = default;
};

} // namespace krw
