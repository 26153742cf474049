#pragma once
// NAxes and NGrid: the debug geometry of the world axes and of a ground grid ("vn_axes",
// type axes). They exist from the start of a game state, cannot be destroyed, are not part
// of the object tree and share the default state record.
//
// The engine runs in application mode, where neither one draws: the lines are kept on the
// CPU side only and no GL object is made for them.

#include "foundation/Vector.h"
#include "objects/NObj.h"

#include <array>
#include <vector>

namespace krw {

// One two-point line with its colour (red, green, blue, alpha, each 0 to 1).
struct DebugLine
{
    CoreMath::Vector3<float> from;
    CoreMath::Vector3<float> to;
    std::array<float, 4> colour{};
};

// The part NAxes and NGrid share: a permanent debug object holding its lines, which
// neither updates nor draws in application mode.
class NDebugLines : public NObj
{
public:
    ~NDebugLines() override;

    void Update() override {}
    // Application mode draws no debug geometry.
    void Render() override {}

    const std::vector<DebugLine>& GetLines() const { return _lines; }

protected:
    explicit NDebugLines(NType type, const wchar_t* name);

    std::vector<DebugLine> _lines;
};

class NAxes : public NDebugLines
{
public:
    static constexpr const wchar_t* kName = L"vn_axes";

    // The six half-axes: each axis split at the origin, the negative half in the axis's
    // colour (x red, y green, z blue), the positive half paled to 0.8 on the other channels.
    NAxes();
    ~NAxes() override;
};

} // namespace krw
