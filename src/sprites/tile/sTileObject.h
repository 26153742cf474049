#pragma once
// sTileObject: the components every object on the walk grid starts its record with (the
// tile sprite's and the tile character's). After the node and location of every record it
// holds, in this order, the tile configuration, the renderable, the picture, the
// transform, the colour, the playable (playing), the tween control, the mask reference and
// the shader control; the order is also the order of the saved "components" element.
//
// The tween control refuses the ordinary moves along x, y and z and the local moves
// (kTileGridExclusions): only the tile-walk tweens and the depth move change where a tile
// object stands.
//
// A tile object's walk speed, in milliseconds per cell, is the picture's
// frames_total_duration_ms_override: the walk commands read and write it there, and a
// multi-frame picture plays one cycle per cell.

#include "components/TweenCtrl.h"
#include "objects/NState_Abstract.h"

#include <cstdint>

namespace krw {

class sTileObject : public NState_Abstract
{
public:
    sTileObject();
    sTileObject(const sTileObject& other) = default;
    ~sTileObject() override;

    // A loaded record takes its tween control from the save; the grid's exclusions are put
    // back whatever the save held.
    void KeepOnGrid();
};

// The tween kinds a tile object refuses: move x, y, z and local move x, y, z.
const CTweenCtrl::TweenTypeSet& TileGridExclusions();

// The walk speed a new tile object takes: the default walk speed of the system variables
// truncated toward zero to whole milliseconds (0.5 gives 0).
int32_t DefaultWalkSpeedMs();

} // namespace krw
