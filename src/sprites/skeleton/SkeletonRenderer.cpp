/*
 * Turns a posed skeleton into a short list of render commands. Render walks the slots in draw
 * order, has ComputeWorldVertices place each visible region or mesh in the world, cuts its
 * triangles to the open clipping polygon if there is one, and hands the result to Emit. Emit
 * appends to the last command while page, blend and colours stay the same, and otherwise has Open
 * start another. The command list and the scratch vectors are members used again by each Render,
 * so the span it returns holds only until the next call.
 */
#include "sprites/skeleton/SkeletonRenderer.h"

#include "sprites/skeleton/Atlas.h"
#include "sprites/skeleton/Skeleton.h"
#include "sprites/skeleton/VertexWorld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace krw::skeleton {

namespace {

struct RenderPoint
{
    float x, y;
};

// The attachment's corners in its bone's space: bottom left, top left, top right, bottom
// right of its rectangle (y up), shrunk to the packed part of the region.
std::array<RenderPoint, 4> RegionCorners(const Attachment& attachment, const AtlasRegion& region)
{
    // Region pixels to attachment units: an attachment 50 wide showing a region originally 100
    // wide gives 0.5. An original size of 0 gives 1 instead of a division by zero.
    const float regionScaleX = region.originalWidth > 0.f ? attachment.width / region.originalWidth : 1.f;
    const float regionScaleY = region.originalHeight > 0.f ? attachment.height / region.originalHeight : 1.f;
    // The rectangle is centred on the attachment's origin, then moved in by the trimmed margin.
    // With width 50, scale 0.5, offsetX 10 and a packed width of 60, left is -25 + 5 = -20 and
    // right is -20 + 30 = 10.
    const float left = -attachment.width / 2.f + region.offsetX * regionScaleX;
    const float bottom = -attachment.height / 2.f + region.offsetY * regionScaleY;
    const float right = left + float(region.width) * regionScaleX;
    const float top = bottom + float(region.height) * regionScaleY;
    const float radians = attachment.rotation * std::numbers::pi_v<float> / 180.f;
    const float cosine = std::cos(radians);
    const float sine = std::sin(radians);
    std::array<RenderPoint, 4> corners{{{left, bottom}, {left, top}, {right, top}, {right, bottom}}};
    for (RenderPoint& p : corners)
    {
        // Scale comes before rotation so that it acts along the attachment's own axes; the offset
        // comes last and is neither scaled nor turned.
        const float sx = p.x * attachment.scaleX;
        const float sy = p.y * attachment.scaleY;
        p = {sx * cosine - sy * sine + attachment.x, sx * sine + sy * cosine + attachment.y};
    }
    return corners;
}

// Texture coordinates of the corners in the same order, wherever the region was turned in
// its page.
std::array<float, 8> RegionCornerUvs(const AtlasRegion& region)
{
    std::array<float, 8> uvs{};
    // Same order as RegionCorners, bottom left first. v grows downwards here, so the bottom
    // corners have v = 1.
    const float corners[4][2] = {{0.f, 1.f}, {0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}};
    for (size_t i = 0; i < 4; ++i)
        region.PageUv(corners[i][0], corners[i][1], uvs[2 * i], uvs[2 * i + 1]);
    return uvs;
}

// Two triangles that share the diagonal from bottom left (0) to top right (2).
constexpr std::array<uint16_t, 6> kQuadTriangles{0, 1, 2, 2, 3, 0};

// Twice the signed area of the triangle a, b, p: above 0 when p lies left of the line from a to b
// (y up), 0 when it is on the line. For a = (0, 0), b = (1, 0), p = (0, 1) it is 1. The convexity,
// ear and clipping tests all rest on this sign.
float RenderCross(float ax, float ay, float bx, float by, float px, float py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// The convex hull of the polygon (x, y pairs), counter-clockwise.
void RenderConvexHull(std::vector<float>& polygon)
{
    std::vector<RenderPoint> points;
    for (size_t i = 0; i + 1 < polygon.size(); i += 2)
        points.push_back({polygon[i], polygon[i + 1]});
    std::sort(points.begin(), points.end(),
              [](const RenderPoint& a, const RenderPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<RenderPoint> hull;
    // Monotone chain: the first pass, left to right, gives the lower side, and the second, over
    // the reversed points, the upper side. The polygon must hold at least one point, or the pop
    // after each pass would act on an empty hull.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Corners below start belong to the finished lower side, and the second pass must not pop
        // them.
        const size_t start = hull.size();
        for (const RenderPoint& p : points)
        {
            // Drops the last corner unless the path turns left there. A result of 0 counts too, so
            // repeated points and points along a straight side go.
            while (hull.size() >= start + 2 &&
                   RenderCross(hull[hull.size() - 2].x, hull[hull.size() - 2].y, hull.back().x, hull.back().y, p.x,
                               p.y) <= 0.f)
                hull.pop_back();
            hull.push_back(p);
        }
        // The last point of one side is the first of the other, so it is kept only once.
        hull.pop_back();
        std::reverse(points.begin(), points.end());
    }
    polygon.clear();
    for (const RenderPoint& p : hull)
        polygon.insert(polygon.end(), {p.x, p.y});
}

// Twice the polygon's signed area: above 0 when it runs counter-clockwise.
float RenderPolygonArea(const std::vector<float>& polygon)
{
    // Shoelace sum over the edges, the last one closing back to the first corner. A
    // counter-clockwise unit square gives 2.
    float area = 0.f;
    const size_t n = polygon.size() / 2;
    for (size_t i = 0; i < n; ++i)
    {
        const size_t k = (i + 1) % n;
        area += polygon[2 * i] * polygon[2 * k + 1] - polygon[2 * k] * polygon[2 * i + 1];
    }
    return area;
}

// Expects counter-clockwise order, since a right turn is what fails the test; the caller turns
// clockwise polygons round first. Corners on a straight line pass.
bool RenderIsConvex(const std::vector<float>& polygon)
{
    const size_t n = polygon.size() / 2;
    for (size_t i = 0; i < n; ++i)
    {
        const size_t j = (i + 1) % n, k = (i + 2) % n;
        if (RenderCross(polygon[2 * i], polygon[2 * i + 1], polygon[2 * j], polygon[2 * j + 1], polygon[2 * k],
                        polygon[2 * k + 1]) < 0.f)
            return false;
    }
    return true;
}

// Cuts a clipping polygon into convex, counter-clockwise parts: the polygon itself when it
// is convex, else the triangles ear clipping gives. A concave polygon of more vertices than
// kMaxEarVertices (the cut takes time growing with their cube) is replaced by its hull.
constexpr size_t kMaxEarVertices = 256;

// Changes the polygon in place (turned round, or replaced by its hull) and copies the results into
// parts. Fewer than three corners leave parts empty, which Render takes as no clip.
void RenderConvexParts(std::vector<float>& polygon, std::vector<std::vector<float>>& parts)
{
    parts.clear();
    if (polygon.size() < 6)
        return;
    if (RenderPolygonArea(polygon) < 0.f)
    {
        // Clockwise: turn it round.
        const size_t n = polygon.size() / 2;
        for (size_t i = 0; i < n / 2; ++i)
        {
            std::swap(polygon[2 * i], polygon[2 * (n - 1 - i)]);
            std::swap(polygon[2 * i + 1], polygon[2 * (n - 1 - i) + 1]);
        }
    }
    if (RenderIsConvex(polygon) || polygon.size() / 2 > kMaxEarVertices)
    {
        if (!RenderIsConvex(polygon))
            RenderConvexHull(polygon);
        // A hull that has shrunk to a line has only two points and gives no part.
        if (polygon.size() >= 6)
            parts.push_back(polygon);
        return;
    }
    // Ear clipping works on indices of the corners not yet cut off, so the coordinates stay where
    // they are. at is the place of the corner under test, and tried counts the failures since the
    // last cut.
    std::vector<size_t> left(polygon.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = i;
    const auto x = [&polygon](size_t i) { return polygon[2 * i]; };
    const auto y = [&polygon](size_t i) { return polygon[2 * i + 1]; };
    size_t at = 0;
    size_t tried = 0;
    while (left.size() > 3)
    {
        const size_t m = left.size();
        // Adding m before taking 1 keeps the unsigned index from wrapping when at is 0.
        const size_t a = left[(at + m - 1) % m], b = left[at % m], c = left[(at + 1) % m];
        // Only a strict left turn can be an ear; a straight or inward corner would give a triangle
        // that is empty or outside the polygon.
        bool ear = RenderCross(x(a), y(a), x(b), y(b), x(c), y(c)) > 0.f;
        // An ear holds no other remaining corner (on its edges counts as inside).
        for (size_t k = 0; ear && k < m; ++k)
        {
            const size_t p = left[k];
            if (p == a || p == b || p == c)
                continue;
            ear = !(RenderCross(x(a), y(a), x(b), y(b), x(p), y(p)) >= 0.f &&
                    RenderCross(x(b), y(b), x(c), y(c), x(p), y(p)) >= 0.f &&
                    RenderCross(x(c), y(c), x(a), y(a), x(p), y(p)) >= 0.f);
        }
        // Once tried reaches m, a full round has found no ear. Removing a corner even then makes
        // the list shorter each time, so the loop must end.
        if (ear || tried >= m)
        {
            // With no ear left (a polygon that crosses itself) the corner goes all the same.
            if (ear)
                parts.push_back({x(a), y(a), x(b), y(b), x(c), y(c)});
            left.erase(left.begin() + std::ptrdiff_t(at % m));
            // Goes back to the corner before the one removed, whose neighbour has changed and
            // which may be an ear now. After removing place 3 of 5 the search goes on at 2; after
            // place 0 it stays at 0.
            at = at % m == 0 ? 0 : at % m - 1;
            tried = 0;
            continue;
        }
        at = (at + 1) % m;
        ++tried;
    }
    const size_t a = left[0], b = left[1], c = left[2];
    if (RenderCross(x(a), y(a), x(b), y(b), x(c), y(c)) > 0.f)
        parts.push_back({x(a), y(a), x(b), y(b), x(c), y(c)});
}

struct ClipVertex
{
    float x, y, u, v;
};

// The triangle's part inside the convex, counter-clockwise polygon.
void RenderClipTriangle(const std::vector<float>& clip, std::array<ClipVertex, 3> triangle,
                        std::vector<ClipVertex>& out)
{
    // Sutherland-Hodgman: the triangle is cut by one polygon edge after another, and what one edge
    // leaves is the input of the next. This needs a convex clip polygon, and the result is convex
    // too, so Render can split it as a fan.
    std::vector<ClipVertex> input;
    out.assign(triangle.begin(), triangle.end());
    const size_t n = clip.size() / 2;
    for (size_t e = 0; e < n && !out.empty(); ++e)
    {
        const float ax = clip[2 * e], ay = clip[2 * e + 1];
        const float bx = clip[2 * ((e + 1) % n)], by = clip[2 * ((e + 1) % n) + 1];
        input.swap(out);
        out.clear();
        for (size_t i = 0; i < input.size(); ++i)
        {
            const ClipVertex& p = input[i];
            const ClipVertex& q = input[(i + 1) % input.size()];
            const float sp = RenderCross(ax, ay, bx, by, p.x, p.y);
            const float sq = RenderCross(ax, ay, bx, by, q.x, q.y);
            // A corner exactly on the edge counts as inside, so a triangle that only touches the
            // edge from within is kept whole.
            if (sp >= 0.f)
                out.push_back(p);
            if ((sp >= 0.f) != (sq >= 0.f))
            {
                // The side p to q crosses the edge where the signed distance reaches 0. With sp =
                // 1 and sq = -3, t is 0.25. The two lie on different sides, so the divisor cannot
                // be 0. Texture coordinates use the same share, which keeps the image in place.
                const float t = sp / (sp - sq);
                out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.u + (q.u - p.u) * t,
                               p.v + (q.v - p.v) * t});
            }
        }
    }
}

Color RenderTimes(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The frame of the attachment's sequence the slot shows (its setup frame unless keyed).
size_t RenderSequenceFrame(const Slot& slot, const Attachment& attachment)
{
    const int32_t count = int32_t(attachment.sequenceRegions.size());
    const int32_t index = slot.sequenceIndex >= 0 ? slot.sequenceIndex : attachment.sequence.setupIndex;
    // Out-of-range indices stop at the nearest frame: 7 of 5 frames shows frame 4. Without frames
    // the answer is 0, and the inner max keeps the upper bound from falling below the lower one.
    return size_t(std::clamp(index, 0, std::max(count - 1, 0)));
}

// The region the slot shows of the attachment: its sequence's frame, or its own.
const AtlasRegion* RenderShownRegion(const Slot& slot, const Attachment& attachment)
{
    if (attachment.sequenceRegions.empty())
        return attachment.region;
    return attachment.sequenceRegions[RenderSequenceFrame(slot, attachment)];
}

} // namespace

void SkeletonRenderer::ComputeWorldVertices(const Skeleton& skeleton, const Slot& slot, const Attachment& attachment,
                                            std::vector<float>& out)
{
    const std::vector<Bone>& bones = skeleton.GetBones();
    const Bone& bone = bones[size_t(slot.data->bone)];
    // Cleared before the type is looked at, so a region attachment without a region leaves out
    // empty rather than holding the previous vertices.
    out.clear();
    if (attachment.type == AttachmentType::Region)
    {
        const AtlasRegion* region = RenderShownRegion(slot, attachment);
        if (!region)
            return;
        // Four points in the order of RegionCorners, which RegionCornerUvs and kQuadTriangles rely
        // on. (a, c) is the bone's x axis in the world and (b, d) its y axis.
        for (const RenderPoint& p : RegionCorners(attachment, *region))
            out.insert(out.end(), {bone.a * p.x + bone.b * p.y + bone.worldX, bone.c * p.x + bone.d * p.y + bone.worldY});
        return;
    }
    if (attachment.type == AttachmentType::Point)
    {
        out.insert(out.end(), {bone.a * attachment.x + bone.b * attachment.y + bone.worldX,
                               bone.c * attachment.x + bone.d * attachment.y + bone.worldY});
        return;
    }
    VertexAttachmentToWorld(bones, slot, attachment, out);
}

RenderCommand& SkeletonRenderer::Open(const void* page, Texture* texture, SlotBlend blend, bool pma,
                                      const Color& color, const Color& dark)
{
    // Commands from earlier passes are used again with their buffers, and the list grows only when
    // they run out. Growing can move the commands, so a pointer taken before this call must not be
    // used afterwards; Emit replaces its own with the result.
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
    command.pma = pma;
    command.color = color;
    command.darkColor = dark;
    // The command keeps the texture but not the page, so the page is remembered here for the
    // comparison in Emit.
    _openPage = page;
    return command;
}

void SkeletonRenderer::Emit(const void* page, Texture* texture, SlotBlend blend, bool pma, const Color& color,
                            const Color& dark, std::span<const float> positions, std::span<const float> uvs,
                            std::span<const uint16_t> triangles)
{
    const int32_t vertexCount = int32_t(positions.size() / 2);
    // Geometry with more vertices than one command may hold is dropped whole, as it is not split.
    // Empty input opens no command.
    if (vertexCount == 0 || triangles.empty() || vertexCount > kMaxVertices)
        return;
    // Only the last command can be extended: adding to an earlier one would draw this slot beneath
    // those that came between. The check of _used also matters because a region without a page
    // matches a null _openPage.
    RenderCommand* command = _used > 0 ? &_commands[_used - 1] : nullptr;
    // Texture and pma are not compared, as Render takes both from the page.
    if (!command || _openPage != page || command->blendMode != blend || !(command->color == color) ||
        !(command->darkColor == dark) || command->vertexCount + vertexCount > kMaxVertices)
        command = &Open(page, texture, blend, pma, color, dark);
    const auto base = uint16_t(command->vertexCount);
    command->positions.insert(command->positions.end(), positions.begin(), positions.end());
    command->uvs.insert(command->uvs.end(), uvs.begin(), uvs.end());
    const size_t first = command->indices.size();
    command->indices.resize(first + triangles.size());
    uint16_t* out = command->indices.data() + first;
    // Indices count from the slot's own first vertex and are moved past those already in the
    // command: after 4 vertices, 0 1 2 2 3 0 becomes 4 5 6 6 7 4.
    for (size_t i = 0; i < triangles.size(); ++i)
        out[i] = uint16_t(base + triangles[i]);
    command->vertexCount += vertexCount;
    command->indexCount += int32_t(triangles.size());
}

std::span<const RenderCommand> SkeletonRenderer::Render(const Skeleton& skeleton)
{
    // Resetting the count instead of clearing the list keeps the commands' buffers for this pass.
    _used = 0;
    _openPage = nullptr;
    const std::vector<Slot>& slots = skeleton.GetSlots();
    // Neither -2 nor the -1 set below equals a slot index, so with them the end test at the bottom
    // of the loop never closes a clip.
    int32_t clipEnd = -2;
    bool clipping = false;
    std::vector<ClipVertex> clipped;
    for (const int32_t slotIndex : skeleton.GetDrawOrder())
    {
        const Slot& slot = slots[size_t(slotIndex)];
        const Attachment* attachment = slot.GetAttachment();
        const bool boneActive = skeleton.GetBones()[size_t(slot.data->bone)].active;
        // A clipping attachment met while another clip is open does not replace it.
        if (attachment && boneActive && attachment->type == AttachmentType::Clipping && !clipping)
        {
            ComputeWorldVertices(skeleton, slot, *attachment, _clipPolygon);
            RenderConvexParts(_clipPolygon, _clipParts);
            // A polygon that gives no parts opens no clip, and the slots after it are drawn uncut.
            clipping = !_clipParts.empty();
            clipEnd = attachment->endSlot == slotIndex ? -1 : attachment->endSlot; // own slot: to the end
        }
        else if (attachment && boneActive && (attachment->type == AttachmentType::Region || attachment->IsMesh()) &&
                 RenderShownRegion(slot, *attachment))
        {
            const AtlasRegion& region = *RenderShownRegion(slot, *attachment);
            const AtlasPage* page = region.atlasPage;
            Texture* texture = page ? page->texture : nullptr;
            const bool pma = page && page->pma;
            const Color color = RenderTimes(RenderTimes(skeleton.color, slot.color), attachment->color);
            // The alpha tells whether there is a dark colour at all: 1 with one, 0 without. A slot
            // whose dark colour is black therefore never shares a command with a slot that has
            // none.
            Color dark = slot.data->hasDarkColor ? slot.darkColor : Color{0.f, 0.f, 0.f, 0.f};
            if (slot.data->hasDarkColor)
                dark.a = 1.f;
            ComputeWorldVertices(skeleton, slot, *attachment, _world);
            std::span<const float> uvs;
            std::span<const uint16_t> triangles;
            // Declared outside the branch because uvs may point into it until Emit has copied the
            // values.
            std::array<float, 8> quadUvs{};
            if (attachment->type == AttachmentType::Region)
            {
                quadUvs = RegionCornerUvs(region);
                uvs = quadUvs;
                triangles = kQuadTriangles;
            }
            else
            {
                // The frame is picked by the same function as the region above, so the coordinates
                // belong to the page being drawn.
                uvs = attachment->sequenceUvs.empty() ? attachment->uvs
                                                      : attachment->sequenceUvs[RenderSequenceFrame(slot, *attachment)];
                triangles = attachment->triangles;
            }
            if (!clipping)
                Emit(page, texture, slot.data->blend, pma, color, dark, _world, uvs, triangles);
            else
            {
                _clippedPositions.clear();
                _clippedUvs.clear();
                _clippedTriangles.clear();
                // Each triangle is cut by itself against every convex part and gets vertices of
                // its own, so corners shared in the mesh are repeated here.
                for (size_t t = 0; t + 2 < triangles.size(); t += 3)
                {
                    std::array<ClipVertex, 3> corners;
                    for (size_t k = 0; k < 3; ++k)
                    {
                        const size_t i = triangles[t + k];
                        corners[k] = {_world[2 * i], _world[2 * i + 1], uvs[2 * i], uvs[2 * i + 1]};
                    }
                    // Clip against a counter-clockwise triangle.
                    if (RenderCross(corners[0].x, corners[0].y, corners[1].x, corners[1].y, corners[2].x,
                                    corners[2].y) < 0.f)
                        std::swap(corners[1], corners[2]);
                    for (const std::vector<float>& part : _clipParts)
                    {
                        RenderClipTriangle(part, corners, clipped);
                        // Fewer than three corners enclose nothing. A piece that would pass
                        // kMaxVertices is left out alone; otherwise Emit would refuse the whole
                        // slot.
                        if (clipped.size() < 3 ||
                            _clippedPositions.size() / 2 + clipped.size() > size_t(kMaxVertices))
                            continue;
                        const auto base = uint16_t(_clippedPositions.size() / 2);
                        for (const ClipVertex& c : clipped)
                        {
                            _clippedPositions.insert(_clippedPositions.end(), {c.x, c.y});
                            _clippedUvs.insert(_clippedUvs.end(), {c.u, c.v});
                        }
                        // A convex piece splits into a fan around its first corner: five corners
                        // give (0, 1, 2), (0, 2, 3) and (0, 3, 4), each moved by base.
                        for (size_t k = 1; k + 1 < clipped.size(); ++k)
                            _clippedTriangles.insert(_clippedTriangles.end(),
                                                     {base, uint16_t(base + k), uint16_t(base + k + 1)});
                    }
                }
                Emit(page, texture, slot.data->blend, pma, color, dark, _clippedPositions, _clippedUvs,
                     _clippedTriangles);
            }
        }
        // Tested after the slot is drawn, so the end slot itself is still clipped, and for slots
        // that show nothing too, so an empty end slot also closes the clip.
        if (clipping && slotIndex == clipEnd)
            clipping = false;
    }
    // Only the first _used commands belong to this pass; later ones are left over from earlier
    // passes.
    return {_commands.data(), _used};
}

} // namespace krw::skeleton
