#include "sprites/skeleton/SkeletonRenderer.h"

#include "sprites/skeleton/Atlas.h"
#include "sprites/skeleton/Skeleton.h"

#include <array>
#include <cmath>
#include <numbers>

namespace krw::skeleton {

namespace {

struct Point
{
    float x, y;
};

// The attachment's corners in its bone's space: bottom left, top left, top right, bottom
// right of its rectangle (y up), shrunk to the packed part of the region.
std::array<Point, 4> Corners(const RegionAttachment& attachment, const AtlasRegion& region)
{
    const float regionScaleX = region.originalWidth > 0.f ? attachment.width / region.originalWidth : 1.f;
    const float regionScaleY = region.originalHeight > 0.f ? attachment.height / region.originalHeight : 1.f;
    const float left = -attachment.width / 2.f + region.offsetX * regionScaleX;
    const float bottom = -attachment.height / 2.f + region.offsetY * regionScaleY;
    const float right = left + float(region.width) * regionScaleX;
    const float top = bottom + float(region.height) * regionScaleY;
    const float radians = attachment.rotation * std::numbers::pi_v<float> / 180.f;
    const float cosine = std::cos(radians);
    const float sine = std::sin(radians);
    std::array<Point, 4> corners{{{left, bottom}, {left, top}, {right, top}, {right, bottom}}};
    for (Point& p : corners)
    {
        const float sx = p.x * attachment.scaleX;
        const float sy = p.y * attachment.scaleY;
        p = {sx * cosine - sy * sine + attachment.x, sx * sine + sy * cosine + attachment.y};
    }
    return corners;
}

// Texture coordinates of the corners in the same order. A rotated region lies in its page
// turned a quarter clockwise: its top edge runs down the right side of its page area.
std::array<Point, 4> CornerUvs(const AtlasRegion& region)
{
    if (region.rotated)
        return {{{region.u, region.v}, {region.u2, region.v}, {region.u2, region.v2}, {region.u, region.v2}}};
    return {{{region.u, region.v2}, {region.u, region.v}, {region.u2, region.v}, {region.u2, region.v2}}};
}

} // namespace

RenderCommand& SkeletonRenderer::Open(const void* page, Texture* texture, SlotBlend blend)
{
    if (_used == _commands.size())
        _commands.emplace_back();
    RenderCommand& command = _commands[_used++];
    command.positions.clear();
    command.uvs.clear();
    command.indices.clear();
    command.vertexCount = 0;
    command.indexCount = 0;
    command.blendMode = blend;
    command.texture = texture;
    _openPage = page;
    return command;
}

std::span<const RenderCommand> SkeletonRenderer::Render(const Skeleton& skeleton)
{
    _used = 0;
    _openPage = nullptr;
    const std::vector<Bone>& bones = skeleton.GetBones();
    for (const Slot& slot : skeleton.GetSlots())
    {
        const RegionAttachment* attachment = slot.GetAttachment();
        if (!attachment || !attachment->region)
            continue;
        const AtlasRegion& region = *attachment->region;
        const AtlasPage* page = region.atlasPage;
        Texture* texture = page ? page->texture : nullptr;
        const SlotBlend blend = slot.data->blend;
        RenderCommand* command = _used > 0 ? &_commands[_used - 1] : nullptr;
        if (!command || _openPage != page || command->blendMode != blend ||
            command->vertexCount + 4 > kMaxVertices)
            command = &Open(page, texture, blend);

        const Bone& bone = bones[size_t(slot.data->bone)];
        const std::array<Point, 4> corners = Corners(*attachment, region);
        const std::array<Point, 4> uvs = CornerUvs(region);
        const auto base = uint16_t(command->vertexCount);
        for (size_t i = 0; i < 4; ++i)
        {
            const Point& p = corners[i];
            command->positions.push_back(bone.a * p.x + bone.b * p.y + bone.worldX);
            command->positions.push_back(bone.c * p.x + bone.d * p.y + bone.worldY);
            command->uvs.push_back(uvs[i].x);
            command->uvs.push_back(uvs[i].y);
        }
        for (const uint16_t corner : {0, 1, 2, 2, 3, 0})
            command->indices.push_back(uint16_t(base + corner));
        command->vertexCount += 4;
        command->indexCount += 6;
    }
    return {_commands.data(), _used};
}

} // namespace krw::skeleton
