#pragma once
// Turns a posed skeleton into render commands: textured triangle lists in slot order.
//
// Every shown region attachment gives a quad: 4 vertices (its rectangle, shrunk to the
// packed part of its region, through the attachment's own offset, rotation and scale and
// its bone's world transform) and 6 indices. Consecutive quads of one atlas page and one
// blend mode share a command; a command closes before it would pass 65,535 vertices, so
// its indices fit 16 bits. Texture coordinates are measured from the page's top. No
// vertex colours are produced: the whole skeleton takes its object's colour.

#include "sprites/skeleton/SkeletonData.h"

#include <cstdint>
#include <span>
#include <vector>

namespace krw {
class Texture;
}

namespace krw::skeleton {

class Skeleton;

struct RenderCommand
{
    // x, y per vertex.
    std::vector<float> positions;
    // u, v per vertex.
    std::vector<float> uvs;
    std::vector<uint16_t> indices;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    SlotBlend blendMode = SlotBlend::Normal;
    // The page's texture; null when the page image is missing.
    Texture* texture = nullptr;
};

class SkeletonRenderer
{
public:
    static constexpr int32_t kMaxVertices = 65535;

    // The commands of the skeleton's current pose and world transforms, valid until the
    // next call (their storage is reused).
    std::span<const RenderCommand> Render(const Skeleton& skeleton);

private:
    RenderCommand& Open(const void* page, Texture* texture, SlotBlend blend);

    std::vector<RenderCommand> _commands;
    size_t _used = 0;
    const void* _openPage = nullptr;
};

} // namespace krw::skeleton
