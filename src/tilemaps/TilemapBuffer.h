#pragma once
// CTilemapBuffer: the GPU-side data of one tile map (tilesets, layers, animated tiles).
// The tile-map subsystem fills it from its JSON file; until then a buffer has no animated
// tiles and its per-update step has nothing to advance.

namespace krw {

class CTilemapBuffer
{
public:
    CTilemapBuffer() = default;
    virtual ~CTilemapBuffer() = default;
    CTilemapBuffer(const CTilemapBuffer&) = delete;
    CTilemapBuffer& operator=(const CTilemapBuffer&) = delete;

    // Advances the animated-tile timers by the update delta; once per update for every
    // cached buffer.
    virtual void Update();
};

} // namespace krw
