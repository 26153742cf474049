/*
 * Builds the six coloured half-axis segments once, in the constructor, and gives the shared base
 * its permanent run state, so that Destroy refuses these objects.
 */
#include "objects/NAxes.h"

namespace krw {

// Runs after NObj's constructor has recorded its own run state, which this call replaces.
NDebugLines::NDebugLines(NType type, const wchar_t* name) : NObj(type, name) { MakeRunStatePermanent(); }

NDebugLines::~NDebugLines() = default;

NAxes::NAxes() : NDebugLines(NType::axes, kName)
{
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
