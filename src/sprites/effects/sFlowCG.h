#pragma once
// sFlowCG: the state record of a flowing image (NFlowCG): the components of an effect
// picture (sPicture) and the flow, line-tracked with the record.

#include "foundation/Vector.h"
#include "sprites/sPicture.h"

#include <cstdint>

namespace krw {

class sFlowCG : public sPicture
{
public:
    sFlowCG() = default;
    sFlowCG(const sFlowCG& other) = default;
    ~sFlowCG() override = default;

    // 0: the content flows along x; any other value: along y (the commands write 1).
    uint8_t direction = 0;
    // Pixels per second; the sign gives the sense of the flow.
    float move_units_per_second = 0.f;
    // The flow offset in pixels; only the flow axis changes, and it stays within the open
    // range (-size, size) of the picture along that axis.
    CoreMath::Vector2<float> offset_px{0.f, 0.f};
};

} // namespace krw
