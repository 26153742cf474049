#pragma once
// sNineCG: the state record of a nine-slice image (NNineCG): the components of an effect
// picture (sPicture) and the nine-slice values, line-tracked with the record.

#include "foundation/Vector.h"
#include "sprites/sPicture.h"

#include <cstdint>

namespace krw {

class sNineCG : public sPicture
{
public:
    sNineCG() = default;
    sNineCG(const sNineCG& other) = default;
    ~sNineCG() override = default;

    // 0: the middle column and row stretch; 1: they repeat a whole number of times, the
    // size rounded up to fit; 2: they repeat a whole number of times, each copy stretched
    // slightly to fill.
    int32_t stretch_type = 0;
    // The drawn size of the whole image in pixels.
    CoreMath::Vector2<int> start_size{0, 0};
    // Left and right cut, in texture pixels from the image's left edge.
    CoreMath::Vector2<int> cut_x{0, 0};
    // Top and bottom cut, in texture pixels from the image's top edge.
    CoreMath::Vector2<int> cut_y{0, 0};
};

} // namespace krw
