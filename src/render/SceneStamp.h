#pragma once
// What tells an unchanged scene from a changed one without drawing it (RenderMgr_stamp.cpp).

#include <cstdint>

namespace krw {

class CRenderMgr;

// What the next frame would draw, as a hash, and whether the scene changes by itself (a
// movie, particles, a text reveal, a tween, an effect with a clock, an animated wait icon).
// Two frames with the same stamp and nothing running by itself show the same picture.
struct SceneStamp
{
    uint64_t stamp = 0;
    bool live = false;
};

// Collects the render list of the current game state, as a frame does first, and stamps it.
SceneStamp ComputeSceneStamp(CRenderMgr& render);

} // namespace krw
