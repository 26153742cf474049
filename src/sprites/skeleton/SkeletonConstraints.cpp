// IK and transform constraints: they pose their bones from the bones' applied values and
// their targets' world transforms (see Skeleton.h for when they run).

#include "sprites/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace krw::skeleton {

namespace {

// Zero counts as positive, so a product with the result is never wiped out.
double SignOf(double value) { return value < 0.0 ? -1.0 : 1.0; }

} // namespace

// Picks the solver by the number of bones; a list of any other length poses nothing, and
// Constraints() in SkeletonData.cpp lets through 1 or 2. The target's world position is handed
// over as it stands, so the target's world transform has to be current before this runs.
void Skeleton::ApplyIk(const IkConstraint& constraint)
{
    // At a mix of 0 the bones aren't posed again at all and keep the world transforms they have.
    if (constraint.mix == 0.f)
        return;
    const IkConstraintData& data = *constraint.data;
    const Bone& target = _bones[size_t(data.target)];
    if (data.bones.size() == 1)
        AimOneBone(_bones[size_t(data.bones[0])], target.worldX, target.worldY, constraint.compress,
                   constraint.stretch, data.uniform, constraint.mix);
    else if (data.bones.size() == 2)
        BendTwoBones(_bones[size_t(data.bones[0])], _bones[size_t(data.bones[1])], target.worldX, target.worldY,
                     constraint.bendDirection, constraint.stretch, data.uniform, constraint.softness,
                     constraint.mix);
}

// Works out the turn that would point the bone at the target, adds the share of it given by mix,
// and may scale the bone's length to meet the target. With a rotation of 30, no shear and a target
// at 90 degrees in the parent's frame, the turn is 60, so a mix of 0.5 poses the bone at 60
// degrees.
void Skeleton::AimOneBone(Bone& bone, double targetX, double targetY, bool compress, bool stretch, bool uniform,
                          double mix) const
{
    Linear2 parent;
    double parentX = 0.0, parentY = 0.0;
    ParentWorld(bone, parent, parentX, parentY);
    // The turn (degrees) from the bone's own rotation to the target's direction, both in the
    // parent's frame.
    double turn = -(double(bone.ashearX) + bone.arotation);
    // Stays (0, 0) when the parent's axes can't be inverted; atan2 then gives 0 and the turn
    // merely takes back the bone's own rotation and shear.
    double toX = 0.0, toY = 0.0;
    if (bone.inherit == Inherit::OnlyTranslation)
    {
        // Such a bone doesn't take on its parent's axes, so the world difference is used directly,
        // with just the signs of the placement scale.
        toX = (targetX - bone.worldX) * SignOf(kPlacementScaleX);
        toY = (targetY - bone.worldY) * SignOf(PlacementScaleY());
    }
    else
    {
        if (bone.inherit == Inherit::NoRotationOrReflection)
        {
            // The parent's x axis with a y axis at right angles to it, of the parent's area.
            const double sx = kPlacementScaleX, sy = PlacementScaleY();
            // For parent axes (2, 0) and (0, 3) the area is 6 and k is 6 / 4 = 1.5, which gives a
            // y axis of length 3 again. The floor of 0.0001 keeps the division finite when the x
            // axis has no length.
            const double k = std::abs(parent.Determinant()) / std::max(0.0001, parent.a * parent.a + parent.c * parent.c);
            const double axisX = parent.a / sx, axisY = parent.c / sy;
            parent.b = -axisY * k * sx;
            parent.d = axisX * k * sy;
            // The bone doesn't inherit the parent's rotation, so the angle of that x axis is added
            // back to the turn.
            turn += std::atan2(axisY, axisX) * kRadToDeg;
        }
        const double det = parent.Determinant();
        // An almost flat parent has no usable inverse, hence the threshold.
        if (std::abs(det) > 0.0001)
        {
            const Linear2 inverse = parent.Inverse();
            const double gx = targetX - parentX, gy = targetY - parentY;
            // Taking off the bone's own position leaves the vector from its origin to the target,
            // in the parent's frame.
            toX = inverse.MapX(gx, gy) - bone.ax;
            toY = inverse.MapY(gx, gy) - bone.ay;
        }
    }
    turn += std::atan2(toY, toX) * kRadToDeg;
    // With a negative x scale the bone points backwards along its axis, so it has to face away
    // from the target for its tip to reach it.
    if (bone.ascaleX < 0.f)
        turn += 180.0;
    // The wrap has to come before mix is applied: 350 and -10 degrees are the same turn, but half
    // of each is a different pose.
    turn = WrapOnceDegrees(turn);

    double scaleX = bone.ascaleX, scaleY = bone.ascaleY;
    if (compress || stretch)
    {
        // These bones ignore the parent's scale, so the distance compared with their length is
        // measured in world units.
        if (bone.inherit == Inherit::NoScale || bone.inherit == Inherit::NoScaleOrReflection)
        {
            toX = targetX - bone.worldX;
            toY = targetY - bone.worldY;
        }
        const double reach = bone.data->length * scaleX;
        const double distance2 = toX * toX + toY * toY;
        // Both forms keep a zero reach away from the division below: a squared distance can't be
        // less than 0, and stretch asks for a reach above 0.0001. From 4.2 on that minimum holds
        // for compress too.
        const bool fits = _before42 ? ((compress && distance2 < reach * reach) ||
                                       (stretch && reach > 0.0001 && distance2 > reach * reach))
                                    : (reach > 0.0001 && ((compress && distance2 < reach * reach) ||
                                                          (stretch && distance2 > reach * reach)));
        if (fits)
        {
            // Mix blends the factor from 1. A reach of 100, a target 150 away and a mix of 0.5
            // give (1.5 - 1) * 0.5 + 1 = 1.25.
            const double factor = (std::sqrt(distance2) / reach - 1.0) * mix + 1.0;
            scaleX *= factor;
            if (uniform)
                scaleY *= factor;
        }
    }
    PoseFrom(bone, bone.ax, bone.ay, bone.arotation + turn * mix, scaleX, scaleY, bone.ashearX, bone.ashearY);
}

// Solves the triangle of parent, joint and target in the frame of the parent bone's parent, then
// blends both rotations by mix. An evenly scaled parent is solved with the law of cosines, an
// uneven one by cutting an ellipse with a circle. The sign of bend chooses the side the joint goes
// to.
void Skeleton::BendTwoBones(Bone& parent, Bone& child, double targetX, double targetY, int32_t bend, bool stretch,
                            bool uniform, double softness, double mix) const
{
    // From 4.2 on the chain is left as it is unless both bones inherit normally.
    if (!_before42 && (parent.inherit != Inherit::Normal || child.inherit != Inherit::Normal))
        return;
    const double px = parent.ax, py = parent.ay;
    double outScaleX = parent.ascaleX, outScaleY = parent.ascaleY;
    double psx = parent.ascaleX, psy = parent.ascaleY;
    // A mirrored parent or child: its bone points the other way, and the bend turns over.
    double parentFlip = 0.0, childFlip = 0.0, side = 1.0;
    if (psx < 0.0)
    {
        // The lengths below need positive scales, so the sign moves into parentFlip and side. A
        // parent mirrored on both axes ends with side at 1 again, since two mirrorings make a
        // plain half turn.
        psx = -psx;
        parentFlip = 180.0;
        side = -1.0;
    }
    if (psy < 0.0)
    {
        psy = -psy;
        side = -side;
    }
    // The child's y scale plays no part: its length runs along its x axis.
    double csx = child.ascaleX;
    if (csx < 0.0)
    {
        csx = -csx;
        childFlip = 180.0;
    }
    // Where the child sits on the parent: off its axis only when the parent scales evenly
    // (and does not stretch).
    const double childX = child.ax;
    double childY = 0.0;
    const bool even = std::abs(psx - psy) <= 0.0001;
    const Linear2 parentAxes = parent.Axes();
    double jointX = 0.0, jointY = 0.0;
    if (!even || stretch)
    {
        jointX = parent.worldX + childX * parentAxes.a;
        jointY = parent.worldY + childX * parentAxes.c;
    }
    else
    {
        childY = child.ay;
        jointX = parentAxes.MapX(childX, childY) + parent.worldX;
        jointY = parentAxes.MapY(childX, childY) + parent.worldY;
    }
    // Everything from here on is in the frame of the parent bone's parent.
    Linear2 outer;
    double outerX = 0.0, outerY = 0.0;
    ParentWorld(parent, outer, outerX, outerY);
    const double det = outer.Determinant();
    // With a flat outer frame f is 0, so toOuter gives (-px, -py) for any point instead of
    // dividing by nearly nothing.
    const double f = std::abs(det) <= 0.0001 ? 0.0 : 1.0 / det;
    // Carries a world point through the inverse of the outer axes and makes it relative to the
    // parent bone's origin, so the joint and the target can be compared directly.
    const auto toOuter = [&](double wx, double wy, double& x, double& y) {
        const double gx = wx - outerX, gy = wy - outerY;
        x = (gx * outer.d - gy * outer.b) * f - px;
        y = (gy * outer.a - gx * outer.c) * f - py;
    };
    double dx = 0.0, dy = 0.0;
    toOuter(jointX, jointY, dx, dy);
    // l1 already contains the parent's scale, because it is measured from the joint's world
    // position. l2 doesn't yet; the two branches below bring it in differently.
    const double l1 = std::sqrt(dx * dx + dy * dy);
    double l2 = child.data->length * csx;
    // A joint on the parent's origin leaves no triangle to solve, and l1 is a divisor further
    // down. The parent alone is aimed and the child's rotation is set to 0.
    if (l1 < 0.0001)
    {
        AimOneBone(parent, targetX, targetY, false, stretch, false, mix);
        PoseFrom(child, childX, childY, 0.0, child.ascaleX, child.ascaleY, child.ashearX, child.ashearY);
        return;
    }
    double reachX = 0.0, reachY = 0.0;
    toOuter(targetX, targetY, reachX, reachY);
    double dd = reachX * reachX + reachY * reachY;
    if (softness != 0.0)
    {
        // Near full reach the chain eases towards the target instead of snapping straight.
        const double soft = softness * psx * (csx + 1.0) / 2.0;
        const double distance = std::sqrt(dd);
        // Easing starts once the target is within soft of full reach and ends at full reach when
        // it is soft beyond it. With l1 and l2 * psx at 100, soft 20 and a distance of 190, excess
        // is 10, p becomes -0.75 and then 1.25 / 190, so the solver aims for 188.75. A distance of
        // 220 comes out as exactly 200.
        const double excess = distance - l1 - l2 * psx + soft;
        if (excess > 0.0)
        {
            double p = std::min(1.0, excess / (soft * 2.0)) - 1.0;
            p = (excess - soft * (1.0 - p * p)) / distance;
            reachX -= p * reachX;
            reachY -= p * reachY;
            dd = reachX * reachX + reachY * reachY;
        }
    }
    double parentAngle = 0.0, childAngle = 0.0;
    if (even)
    {
        l2 *= psx;
        // The law of cosines for the bend at the joint, where 0 degrees is a straight chain. Two
        // lengths of 100 and a squared distance of 20000 give a cosine of 0, a bend of 90 degrees.
        double cosine = (dd - l1 * l1 - l2 * l2) / (l1 * l2 * 2.0);
        if (cosine < -1.0)
        {
            // The target is closer than the chain can fold, so the child is laid straight back.
            // The clamp also keeps the tip position below right.
            cosine = -1.0;
            childAngle = std::numbers::pi * bend;
        }
        else if (cosine > 1.0)
        {
            // The target is out of reach, so the chain lies straight. Stretch changes the parent's
            // scale and leaves the child's alone: a target at 300 for lengths adding up to 200
            // gives a factor of 1.5 at full mix.
            cosine = 1.0;
            childAngle = 0.0;
            if (stretch)
            {
                const double factor = (std::sqrt(dd) / (l1 + l2) - 1.0) * mix + 1.0;
                outScaleX *= factor;
                if (uniform)
                    outScaleY *= factor;
            }
        }
        else
            childAngle = std::acos(cosine) * bend;
        // The tip's position if the parent lay along the x axis. The parent's angle is the
        // target's direction less the tip's: at a 90 degree bend with both lengths 100 the tip is
        // at (100, 100), so the parent turns 45 degrees off the target's direction.
        const double along = l1 + l2 * cosine, across = l2 * std::sin(childAngle);
        parentAngle = std::atan2(reachY * along - reachX * across, reachX * along + reachY * across);
    }
    else
    {
        // A parent scaled unevenly: the child's tip runs on an ellipse around the joint.
        const double ea = psx * l2, eb = psy * l2;
        const double aa = ea * ea, bb = eb * eb;
        const double targetAngle = std::atan2(reachY, reachX);
        // Coefficients of a quadratic in r, the tip's distance along the parent's axis, from
        // joining (r - l1)² / aa + y² / bb = 1 with r² + y² = dd.
        const double c2 = bb - aa, c1 = -2.0 * bb * l1, c0 = bb * l1 * l1 + aa * dd - aa * bb;
        const double disc = c1 * c1 - 4.0 * c2 * c0;
        bool solved = false;
        if (disc >= 0.0)
        {
            double q = std::sqrt(disc);
            // Giving the root the sign of c1 makes the sum below add two numbers of like sign, so
            // close values don't cancel and lose digits.
            if (c1 < 0.0)
                q = -q;
            q = -(c1 + q) / 2.0;
            const double r0 = q / c2, r1 = c0 / q;
            const double r = std::abs(r0) < std::abs(r1) ? r0 : r1;
            // The root counts only if it leaves a real y; otherwise the fallback below runs, as it
            // does for a negative discriminant.
            if (dd - r * r >= 0.0)
            {
                const double y = std::sqrt(dd - r * r) * bend;
                parentAngle = targetAngle - std::atan2(y, r);
                // Dividing by the parent's scales turns the stretched direction back into an angle
                // in the parent's own frame, where the child's rotation is measured.
                childAngle = std::atan2(y / psy, (r - l1) / psx);
                solved = true;
            }
        }
        if (!solved)
        {
            // No exact reach: the nearest or the farthest point of the ellipse.
            double nearAngle = kFilePi, nearX = l1 - ea, nearDist = nearX * nearX, nearY = 0.0;
            double farAngle = 0.0, farX = l1 + ea, farDist = farX * farX, farY = 0.0;
            // The cosine where the distance to the ellipse has a turning point off the axis. The
            // range test keeps acos within its domain; outside it the two points on the axis, at
            // pi and at 0, stand.
            const double cc = -ea * l1 / (aa - bb);
            if (cc >= -1.0 && cc <= 1.0)
            {
                const double angle = std::acos(cc);
                const double x = ea * std::cos(angle) + l1, y = eb * std::sin(angle);
                const double d = x * x + y * y;
                if (d < nearDist)
                {
                    nearAngle = angle;
                    nearDist = d;
                    nearX = x;
                    nearY = y;
                }
                if (d > farDist)
                {
                    farAngle = angle;
                    farDist = d;
                    farX = x;
                    farY = y;
                }
            }
            // The halfway mark between the squared distances decides: a nearer target takes the
            // closest point, a farther one the farthest.
            if (dd <= (nearDist + farDist) / 2.0)
            {
                parentAngle = targetAngle - std::atan2(nearY * bend, nearX);
                childAngle = nearAngle * bend;
            }
            else
            {
                parentAngle = targetAngle - std::atan2(farY * bend, farX);
                childAngle = farAngle * bend;
            }
        }
    }
    // The angle by which the joint sits off the parent's axis. It is taken from the parent's angle
    // and added to the child's, so the straight line from origin to joint, which the triangle was
    // solved for, gets the right direction.
    const double offset = std::atan2(childY, childX) * side;
    const double parentRotation = parent.arotation;
    const double parentTurn = WrapOnceDegrees((parentAngle - offset) * kRadToDeg + parentFlip - parentRotation);
    // The parent's shear is set to 0 whatever the mix, since the solution assumes none.
    PoseFrom(parent, px, py, parentRotation + parentTurn * mix, outScaleX, outScaleY, 0.0, 0.0);
    const double childRotation = child.arotation;
    // The child's own x shear already turns its axis, so it comes off the solved angle before the
    // difference from the present rotation is taken.
    const double childTurn =
        WrapOnceDegrees(((childAngle + offset) * kRadToDeg - child.ashearX) * side + childFlip - childRotation);
    PoseFrom(child, childX, childY, childRotation + childTurn * mix, child.ascaleX, child.ascaleY, child.ashearX,
             child.ashearY);
}

// Moves the bones towards the target by a separate mix for each property. Local mode blends
// applied values and poses through PoseFrom; world mode edits the axes directly and works the
// applied values back afterwards. The target's values are read before the loop, so they stay the
// same for each bone in the list.
void Skeleton::ApplyTransform(const TransformConstraint& constraint)
{
    const double mixRotate = constraint.mixRotate, mixX = constraint.mixX, mixY = constraint.mixY;
    const double mixScaleX = constraint.mixScaleX, mixScaleY = constraint.mixScaleY;
    const double mixShearY = constraint.mixShearY;
    if (mixRotate == 0.0 && mixX == 0.0 && mixY == 0.0 && mixScaleX == 0.0 && mixScaleY == 0.0 && mixShearY == 0.0)
        return;
    const TransformConstraintData& data = *constraint.data;
    const Bone& target = _bones[size_t(data.target)];

    if (data.local)
    {
        // From the bones' applied values and the target's.
        const double targetTurn = target.arotation, targetX = target.ax, targetY = target.ay;
        const double targetScaleX = target.ascaleX, targetScaleY = target.ascaleY, targetShearY = target.ashearY;
        // 4.1 takes the shortest way round to the target's angles.
        const auto shortest = [this](double degrees) {
            return _before42 ? NearestTurnDegrees(degrees, true) : degrees;
        };
        for (const int32_t index : data.bones)
        {
            Bone& bone = _bones[size_t(index)];
            double rotation = bone.arotation, x = bone.ax, y = bone.ay;
            double scaleX = bone.ascaleX, scaleY = bone.ascaleY, shearY = bone.ashearY;
            if (data.relative)
            {
                rotation += (targetTurn + data.offsetRotation) * mixRotate;
                x += (targetX + data.offsetX) * mixX;
                y += (targetY + data.offsetY) * mixY;
                // Here a target scale of 1 means no change: a target at 1.5 with no offset and a
                // mix of 0.5 multiplies the bone's scale by 1.25.
                scaleX *= (targetScaleX - 1.0 + data.offsetScaleX) * mixScaleX + 1.0;
                scaleY *= (targetScaleY - 1.0 + data.offsetScaleY) * mixScaleY + 1.0;
                shearY += (targetShearY + data.offsetShearY) * mixShearY;
            }
            else
            {
                if (mixRotate != 0.0)
                    rotation += shortest(targetTurn - rotation + data.offsetRotation) * mixRotate;
                x += (targetX - x + data.offsetX) * mixX;
                y += (targetY - y + data.offsetY) * mixY;
                // The blend divided by the bone's own scale, as the format's runtime does.
                if (mixScaleX != 0.0 && scaleX != 0.0)
                    scaleX = (scaleX + (targetScaleX - scaleX + data.offsetScaleX) * mixScaleX) / scaleX;
                if (mixScaleY != 0.0 && scaleY != 0.0)
                    scaleY = (scaleY + (targetScaleY - scaleY + data.offsetScaleY) * mixScaleY) / scaleY;
                if (mixShearY != 0.0)
                    shearY += shortest(targetShearY - shearY + data.offsetShearY) * mixShearY;
            }
            PoseFrom(bone, x, y, rotation, scaleX, scaleY, bone.ashearX, shearY);
        }
        return;
    }

    // World: the bones' world axes move towards the target's.
    const Linear2 t = target.Axes();
    // In a mirrored target angles run the other way, so the rotation and shear offsets change sign
    // with it.
    const double reflect = t.Determinant() > 0.0 ? 1.0 : -1.0;
    const double offsetRotation = data.offsetRotation * kDegToRad * reflect;
    const double offsetShearY = data.offsetShearY * kDegToRad * reflect;
    // The offset is given in the target's own axes, so it turns and scales with the target.
    const double goalX = t.MapX(data.offsetX, data.offsetY) + target.worldX;
    const double goalY = t.MapY(data.offsetX, data.offsetY) + target.worldY;
    const double targetScaleX = t.ScaleX(), targetScaleY = t.ScaleY();
    const double targetAngle = t.AngleX();
    for (const int32_t index : data.bones)
    {
        Bone& bone = _bones[size_t(index)];
        Linear2 m = bone.Axes();
        double x = bone.worldX, y = bone.worldY;
        if (data.relative)
        {
            if (mixRotate != 0.0)
                m.Rotate(WrapOnce(targetAngle + offsetRotation) * mixRotate);
            if (mixX != 0.0 || mixY != 0.0)
            {
                // Relative mode adds a share of the target's world position itself, not of the
                // distance to it.
                x += goalX * mixX;
                y += goalY * mixY;
            }
            if (mixScaleX != 0.0)
                m.ScaleAxisX((targetScaleX - 1.0 + data.offsetScaleX) * mixScaleX + 1.0);
            if (mixScaleY != 0.0)
                m.ScaleAxisY((targetScaleY - 1.0 + data.offsetScaleY) * mixScaleY + 1.0);
            if (mixShearY > 0.0)
            {
                // Shear is how far the angle between the axes is from 90 degrees: 100 degrees
                // between the target's axes and a mix of 0.5 turn the bone's y axis by 5.
                const double r = WrapOnce(t.AngleY() - targetAngle);
                const double angle = m.AngleY() + (r - kFilePi / 2.0 + offsetShearY) * mixShearY;
                // The length has to be read before b and d are overwritten, so that shearing
                // doesn't change the scale.
                const double length = m.ScaleY();
                m.b = std::cos(angle) * length;
                m.d = std::sin(angle) * length;
            }
        }
        else
        {
            if (mixRotate != 0.0)
                m.Rotate(WrapOnce(targetAngle - m.AngleX() + offsetRotation) * mixRotate);
            if (mixX != 0.0 || mixY != 0.0)
            {
                x += (goalX - x) * mixX;
                y += (goalY - y) * mixY;
            }
            if (mixScaleX != 0.0)
            {
                const double s = m.ScaleX();
                // The blended length is divided by the present one because the axis is scaled by a
                // factor: from 2 towards 4 at a mix of 0.5 is 3, a factor of 1.5. An axis of
                // length 0 gets 0 instead of a division.
                m.ScaleAxisX(s != 0.0 ? (s + (targetScaleX - s + data.offsetScaleX) * mixScaleX) / s : 0.0);
            }
            if (mixScaleY != 0.0)
            {
                const double s = m.ScaleY();
                m.ScaleAxisY(s != 0.0 ? (s + (targetScaleY - s + data.offsetScaleY) * mixScaleY) / s : 0.0);
            }
            if (mixShearY > 0.0)
            {
                const double by = m.AngleY();
                // Compares the angle between the target's axes with that between the bone's, so a
                // difference in rotation alone adds no shear.
                const double r = WrapOnce((t.AngleY() - targetAngle) - (by - m.AngleX()));
                const double angle = by + (r + offsetShearY) * mixShearY;
                const double length = m.ScaleY();
                m.b = std::cos(angle) * length;
                m.d = std::sin(angle) * length;
            }
        }
        bone.SetWorld(m, x, y);
        // IK and local transform constraints start from the applied values, so these have to be
        // brought in line with the world transform just set.
        RecoverApplied(bone);
    }
}

} // namespace krw::skeleton
