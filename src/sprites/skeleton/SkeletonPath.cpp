// Path constraints: bones placed one after another along the path attachment their target
// slot shows, as it lies in the world this pass (weighted or not, after its deform keys).

#include "sprites/skeleton/Skeleton.h"
#include "sprites/skeleton/VertexWorld.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace krw::skeleton {

namespace {

constexpr double kShortBone = 0.00001;

struct PathPoint
{
    double x = 0.0;
    double y = 0.0;
    // Direction of the path there (radians).
    double angle = 0.0;
};

// One cubic curve: start, its handle, the end's handle, end.
struct Cubic
{
    double x1, y1, cx1, cy1, cx2, cy2, x2, y2;

    // The point at parameter t, and (when wanted) the curve's direction there.
    PathPoint At(double t, bool wantAngle) const
    {
        PathPoint p;
        if (t == 0.0 || std::isnan(t))
        {
            p.x = x1;
            p.y = y1;
            p.angle = std::atan2(cy1 - y1, cx1 - x1);
            return p;
        }
        const double u = 1.0 - t, uu = u * u, tt = t * t;
        const double w0 = uu * u, w1 = 3.0 * uu * t, w2 = 3.0 * u * tt, w3 = tt * t;
        p.x = x1 * w0 + cx1 * w1 + cx2 * w2 + x2 * w3;
        p.y = y1 * w0 + cy1 * w1 + cy2 * w2 + y2 * w3;
        if (wantAngle)
        {
            if (t < 0.001)
                p.angle = std::atan2(cy1 - y1, cx1 - x1);
            else
            {
                // The curve runs from the point of the quadratic on the first three points
                // through the point itself.
                const double qx = x1 * uu + cx1 * 2.0 * u * t + cx2 * tt;
                const double qy = y1 * uu + cy1 * 2.0 * u * t + cy2 * tt;
                p.angle = std::atan2(p.y - qy, p.x - qx);
            }
        }
        return p;
    }

    // The summed lengths of the chords between the points at `steps` equal parameter steps,
    // running[i] the sum up to step i + 1.
    double Chords(int steps, double* running) const
    {
        double length = 0.0, px = x1, py = y1;
        for (int s = 1; s <= steps; ++s)
        {
            const double t = double(s) / steps;
            const double u = 1.0 - t;
            const double x = x1 * u * u * u + cx1 * 3.0 * u * u * t + cx2 * 3.0 * u * t * t + x2 * t * t * t;
            const double y = y1 * u * u * u + cy1 * 3.0 * u * u * t + cy2 * 3.0 * u * t * t + y2 * t * t * t;
            length += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
            if (running)
                running[s - 1] = length;
            px = x;
            py = y;
        }
        return length;
    }
};

// The curves of a path from its world points.
struct PathCurves
{
    std::vector<Cubic> curves;
    // Length of the path up to the end of each curve.
    std::vector<double> ends;
    double total = 0.0;
    bool measured = false;

    void Build(const std::vector<double>& w, const Attachment& path)
    {
        const size_t knots = w.size() / 6;
        const size_t count = path.closed ? knots : (knots > 0 ? knots - 1 : 0);
        curves.resize(count);
        ends.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            const size_t a = 6 * i, b = 6 * ((i + 1) % knots);
            curves[i] = {w[a + 2], w[a + 3], w[a + 4], w[a + 5], w[b], w[b + 1], w[b + 2], w[b + 3]};
        }
        measured = path.constantSpeed;
        total = 0.0;
        if (measured)
        {
            // Each curve measured as it lies now, by four chords.
            for (size_t i = 0; i < count; ++i)
            {
                total += curves[i].Chords(4, nullptr);
                ends[i] = total;
            }
        }
        else
        {
            for (size_t i = 0; i < count; ++i)
                ends[i] = i < path.lengths.size() ? path.lengths[i] : 0.0;
            total = count > 0 ? ends[count - 1] : 0.0;
        }
    }

    // The point at the distance along the path (curve is where the search starts and is left
    // at the curve found). Past the ends of an open path it goes on straight.
    PathPoint Place(double p, bool closed, size_t& curve, bool wantAngle) const
    {
        PathPoint out;
        if (curves.empty())
            return out;
        if (closed)
        {
            p = std::fmod(p, total);
            if (p < 0.0)
                p += total;
            curve = 0;
        }
        else if (p < 0.0)
        {
            const Cubic& first = curves.front();
            out.angle = std::atan2(first.cy1 - first.y1, first.cx1 - first.x1);
            out.x = first.x1 + p * std::cos(out.angle);
            out.y = first.y1 + p * std::sin(out.angle);
            return out;
        }
        else if (p > total)
        {
            const Cubic& last = curves.back();
            out.angle = std::atan2(last.y2 - last.cy2, last.x2 - last.cx2);
            out.x = last.x2 + (p - total) * std::cos(out.angle);
            out.y = last.y2 + (p - total) * std::sin(out.angle);
            return out;
        }
        while (curve + 1 < curves.size() && ends[curve] < p)
            ++curve;
        const double start = curve == 0 ? 0.0 : ends[curve - 1];
        double t = (p - start) / (ends[curve] - start);
        if (measured)
        {
            // The same share of the curve's length, measured by ten chords.
            double running[10];
            const double length = curves[curve].Chords(10, running);
            const double want = t * length;
            int step = 0;
            while (step < 9 && running[step] < want)
                ++step;
            const double before = step == 0 ? 0.0 : running[step - 1];
            t = (step + (want - before) / (running[step] - before)) / 10.0;
        }
        return curves[curve].At(t, wantAngle);
    }
};

} // namespace

void Skeleton::ApplyPath(const PathConstraint& constraint)
{
    const double mixRotate = constraint.mixRotate, mixX = constraint.mixX, mixY = constraint.mixY;
    if (mixRotate == 0.0 && mixX == 0.0 && mixY == 0.0)
        return;
    const PathConstraintData& data = *constraint.data;
    const Slot& slot = _slots[size_t(data.target)];
    const Attachment* path = slot.attachment;
    if (!path || path->type != AttachmentType::Path)
        return;
    const size_t boneCount = data.bones.size();
    if (boneCount == 0)
        return;
    const bool tangents = data.rotateMode == RotateMode::Tangent;
    const bool chainScale = data.rotateMode == RotateMode::ChainScale;
    const size_t spaceCount = tangents ? boneCount : boneCount + 1;

    // The room each bone takes along the path, and its world length for chain scale.
    // Scratch kept between passes (posing runs on the core thread only).
    static thread_local std::vector<double> spaces, lengths, world;
    static thread_local std::vector<PathPoint> points;
    static thread_local PathCurves curves;
    spaces.assign(spaceCount, 0.0);
    lengths.assign(boneCount, 0.0);
    const double spacing = constraint.spacing;
    double sum = 0.0;
    for (size_t j = 0; j + 1 < spaceCount; ++j)
    {
        const Bone& bone = _bones[size_t(data.bones[j])];
        const double setup = bone.data->length;
        const double worldLength = setup * bone.Axes().ScaleX();
        switch (data.spacingMode)
        {
        case SpacingMode::Percent:
            spaces[j + 1] = spacing;
            if (chainScale)
                lengths[j] = _before42 && setup < kShortBone ? 0.0 : worldLength;
            break;
        case SpacingMode::Proportional:
            if (setup < kShortBone)
                spaces[j + 1] = spacing;
            else
            {
                spaces[j + 1] = worldLength;
                lengths[j] = worldLength;
                sum += worldLength;
            }
            break;
        case SpacingMode::Length:
        case SpacingMode::Fixed:
            if (setup < kShortBone)
                spaces[j + 1] = spacing;
            else
            {
                spaces[j + 1] = data.spacingMode == SpacingMode::Length ? (setup + spacing) * worldLength / setup
                                                                        : spacing * worldLength / setup;
                lengths[j] = worldLength;
            }
            break;
        }
    }
    if (data.spacingMode == SpacingMode::Proportional && sum > 0.0)
    {
        const double scale = double(spaceCount) * spacing / sum;
        for (size_t j = 1; j < spaceCount; ++j)
            spaces[j] *= scale;
    }

    // The points along the path where the bones start (and, chained, where the last ends).
    VertexAttachmentToWorld(_bones, slot, *path, world);
    curves.Build(world, *path);
    points.assign(spaceCount + 1, PathPoint{});
    double position = constraint.position;
    if (data.positionMode == PositionMode::Percent)
        position *= curves.total;
    const double multiplier = data.spacingMode == SpacingMode::Percent ? curves.total
                              : data.spacingMode == SpacingMode::Proportional
                                  ? curves.total / double(spaceCount)
                                  : 1.0;
    size_t curve = 0;
    for (size_t k = 0; k < spaceCount; ++k)
    {
        position += spaces[k] * multiplier;
        points[k] = curves.Place(position, path->closed, curve, tangents || (k > 0 && spaces[k] == 0.0));
    }

    // Each bone starts where the previous one ended and points to where it ends.
    bool tip = false;
    double offsetRotation = data.offsetRotation;
    if (offsetRotation == 0.0)
        tip = data.rotateMode == RotateMode::Chain;
    else
    {
        const Bone& slotBone = _bones[size_t(slot.data->bone)];
        offsetRotation *= kDegToRad * (slotBone.Axes().Determinant() > 0.0 ? 1.0 : -1.0);
    }
    double previousX = points[0].x, previousY = points[0].y;
    for (size_t j = 0; j < boneCount; ++j)
    {
        Bone& bone = _bones[size_t(data.bones[j])];
        Linear2 m = bone.Axes();
        double x = bone.worldX, y = bone.worldY;
        x += (previousX - x) * mixX;
        y += (previousY - y) * mixY;
        const PathPoint& end = points[j + 1];
        const double dx = end.x - previousX, dy = end.y - previousY;
        if (chainScale && lengths[j] != 0.0)
            m.ScaleAxisX((std::sqrt(dx * dx + dy * dy) / lengths[j] - 1.0) * mixRotate + 1.0);
        previousX = end.x;
        previousY = end.y;
        if (mixRotate > 0.0)
        {
            double r = tangents ? points[j].angle : spaces[j + 1] == 0.0 ? end.angle : std::atan2(dy, dx);
            r -= m.AngleX();
            if (tip)
            {
                // The next bone starts at this one's turned tip.
                const double cs = std::cos(r), sn = std::sin(r);
                const double length = bone.data->length;
                previousX += (length * (cs * m.a - sn * m.c) - dx) * mixRotate;
                previousY += (length * (sn * m.a + cs * m.c) - dy) * mixRotate;
            }
            else
                r += offsetRotation;
            m.Rotate(WrapOnce(r) * mixRotate);
        }
        bone.SetWorld(m, x, y);
        RecoverApplied(bone);
    }
}

} // namespace krw::skeleton
