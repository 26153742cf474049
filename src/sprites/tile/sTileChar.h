#pragma once
// sTileChar: the state record of a tile character (NTileChar): the tile-object components
// and the name of the animation state shown now ("down.idle", "left.walk", ...).

#include "sprites/tile/sTileObject.h"

#include <string>

namespace krw {

class sTileChar : public sTileObject
{
public:
    sTileChar() = default;
    sTileChar(const sTileChar& other) = default;
    ~sTileChar() override = default;

    // Empty until the character is made.
    std::wstring _state_name;
};

} // namespace krw
