/*
 * Fills the line list with grey ground segments, under the axes object's name and type.
 */
#include "objects/NGrid.h"

namespace krw {

NGrid::NGrid() : NDebugLines(NType::axes, NAxes::kName)
{
    constexpr float kFar = 10000.f;
    constexpr std::array<float, 4> kGrey{0.5f, 0.5f, 0.5f, 1.f};
    _lines.reserve(400);
    // Steps of 1 are exact in float, so this runs 200 times.
    for (float k = -100.f; k < 100.f; k += 1.f)
        _lines.push_back({{-kFar, 0.f, 100.f * k}, {kFar, 0.f, 100.f * k}, kGrey});
    for (float k = -100.f; k < 100.f; k += 1.f)
        _lines.push_back({{100.f * k, 0.f, -kFar}, {100.f * k, 0.f, kFar}, kGrey});
}

NGrid::~NGrid() = default;

} // namespace krw
