#include "objects/NAxes.h"

namespace krw {

NAxes::NAxes() : NObj(NType::axes, kName)
{
    MakeRunStatePermanent();
    constexpr float kFar = 10000.f;
    const CoreMath::Vector3<float> origin{0.f, 0.f, 0.f};
    _lines = {
        {{-kFar, 0.f, 0.f}, origin, {1.f, 0.f, 0.f, 1.f}},
        {origin, {kFar, 0.f, 0.f}, {1.f, 0.8f, 0.8f, 1.f}},
        {{0.f, -kFar, 0.f}, origin, {0.f, 1.f, 0.f, 1.f}},
        {origin, {0.f, kFar, 0.f}, {0.8f, 1.f, 0.8f, 1.f}},
        {{0.f, 0.f, -kFar}, origin, {0.f, 0.f, 1.f, 1.f}},
        {origin, {0.f, 0.f, kFar}, {0.8f, 0.8f, 1.f, 1.f}},
    };
}

NAxes::~NAxes() = default;

} // namespace krw
