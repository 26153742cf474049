#pragma once
// sTilemap and sTilelayer: the state records of a tile map (NTilemap) and of one of its
// layers (NTilelayer). Neither has fields of its own: each holds what an empty object's
// record holds, in the same order (the playable, playing; the tween control; the
// renderable; the colour; the transform), which is also the order of the saved
// "components" element.

#include "sprites/sEmpty.h"

namespace krw {

class sTilemap : public sEmpty
{
public:
    sTilemap() = default;
    sTilemap(const sTilemap& other) = default;
};

class sTilelayer : public sEmpty
{
public:
    sTilelayer() = default;
    sTilelayer(const sTilelayer& other) = default;
};

} // namespace krw
