#pragma once
// NGrid: the debug ground grid in the plane y = 0: 200 lines along x, then 200 along z,
// 100 world units apart from -10000 to 9900, all grey. See NAxes for what the debug
// objects are and why they never draw.

#include "objects/NAxes.h"

namespace krw {

class NGrid : public NDebugLines
{
public:
    NGrid();
    ~NGrid() override;
};

} // namespace krw
