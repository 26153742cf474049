#pragma once
// sMask: the state record of a mask object (NMask): the components of an effect picture
// (sPicture) and no fields of its own. Between draws its picture holds the mask image,
// which the masked objects sample.

#include "sprites/sPicture.h"

namespace krw {

class sMask : public sPicture
{
public:
    sMask() = default;
    sMask(const sMask& other) = default;
    ~sMask() override = default;
};

} // namespace krw
