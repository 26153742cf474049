#pragma once
// Turns a posed skeleton into render commands: textured triangle lists in draw order.
//
// An attachment with a frame sequence shows the region (and, a mesh, the texture
// coordinates) of the frame its slot is at. A shown region attachment gives a quad: 4
// vertices (its rectangle, shrunk to the packed
// part of its region, through the attachment's own offset, rotation and scale and its
// bone's world transform) and 6 indices. A mesh (or linked mesh) gives its triangles, its
// vertices placed by its bone, or skinned over its weighted bones on the CPU, after its
// deform keys. Between a clipping attachment and its end slot every triangle is clipped
// against the clipping polygon (the part inside is kept, cut into triangles); a concave
// polygon is first cut into triangles by ear clipping and each is clipped against in turn
// (one of more than 256 corners clips by its convex hull). Bounding boxes, paths and points
// draw nothing.
//
// Consecutive attachments of one atlas page, blend mode, colour and dark colour share a
// command; a command closes before it would pass 65,535 vertices, so its indices fit 16
// bits. Texture coordinates are measured from the page's top. A command's colour is the
// skeleton's times the slot's times the attachment's; its dark colour is the slot's (tint
// black), alpha 0 when the slot has none.

#include "sprites/skeleton/SkeletonData.h"

#include <cstdint>
#include <span>
#include <vector>

namespace krw {
class Texture;
}

namespace krw::skeleton {

class Skeleton;
struct Slot;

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
    // Whether the page's colours are premultiplied by alpha.
    bool pma = false;
    Color color;
    Color darkColor{0.f, 0.f, 0.f, 0.f};
};

class SkeletonRenderer
{
public:
    static constexpr int32_t kMaxVertices = 65535;

    // The commands of the skeleton's current pose and world transforms, valid until the
    // next call (their storage is reused).
    std::span<const RenderCommand> Render(const Skeleton& skeleton);

    // The attachment's vertices in world space (x, y each): a vertex attachment's after the
    // slot's deform and the bones' weights, a region's four corners, a point's position.
    static void ComputeWorldVertices(const Skeleton& skeleton, const Slot& slot, const Attachment& attachment,
                                     std::vector<float>& out);

private:
    RenderCommand& Open(const void* page, Texture* texture, SlotBlend blend, bool pma, const Color& color,
                        const Color& dark);
    void Emit(const void* page, Texture* texture, SlotBlend blend, bool pma, const Color& color, const Color& dark,
              std::span<const float> positions, std::span<const float> uvs, std::span<const uint16_t> triangles);

    std::vector<RenderCommand> _commands;
    size_t _used = 0;
    const void* _openPage = nullptr;
    // Scratch storage reused between calls.
    std::vector<float> _world;
    std::vector<float> _clipPolygon;
    std::vector<std::vector<float>> _clipParts;
    std::vector<float> _clippedPositions;
    std::vector<float> _clippedUvs;
    std::vector<uint16_t> _clippedTriangles;
};

} // namespace krw::skeleton
