#pragma once
// sTileSprite: the state record of a tile sprite (NTileSprite): the tile-object
// components and nothing of its own.

#include "sprites/tile/sTileObject.h"

namespace krw {

class sTileSprite : public sTileObject
{
public:
    sTileSprite() = default;
    sTileSprite(const sTileSprite& other) = default;
    ~sTileSprite() override = default;
};

} // namespace krw
