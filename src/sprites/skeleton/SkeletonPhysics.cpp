// Physics constraints: a bone that lags behind its animated pose on springs, simulated in
// whole steps of the constraint's rate by the skeleton's own clock (see PhysicsConstraint).
// The simulation works in doubles, the clock too: which frame takes no step or two depends
// on how the sum of the frames' times rounds.

#include "sprites/skeleton/Skeleton.h"

#include "sprites/skeleton/SkeletonReading.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace krw::skeleton {

namespace {

constexpr double kPhysPi2 = 2.0 * std::numbers::pi;

// The value kept within [-limit, limit]; a limit that is not a number keeps nothing back.
double PhysClamp(double value, double limit) { return value > limit ? limit : value < -limit ? -limit : value; }

// Turns the column (p, q) of a bone's matrix by r radians.
void PhysTurn(float& p, float& q, double r)
{
    const double cosine = std::cos(r), sine = std::sin(r);
    const double p0 = p, q0 = q;
    p = float(cosine * p0 - sine * q0);
    q = float(sine * p0 + cosine * q0);
}

bool PhysFinite(const Bone& bone)
{
    return std::isfinite(bone.worldX) && std::isfinite(bone.worldY) && std::isfinite(bone.a) &&
           std::isfinite(bone.b) && std::isfinite(bone.c) && std::isfinite(bone.d);
}

bool PhysFinite(const PhysicsConstraint& c)
{
    for (const double v : {c.xOffset, c.xVelocity, c.yOffset, c.yVelocity, c.rotateOffset, c.rotateVelocity,
                           c.scaleOffset, c.scaleVelocity, c.ux, c.uy, c.cx, c.cy, c.tx, c.ty})
        if (!std::isfinite(v))
            return false;
    return true;
}

// The forces of one step, worked out on the first step of a pass.
struct PhysForces
{
    bool known = false;
    // Share of speed kept per step, inverse mass times the step, spring strength; wind and
    // gravity on the origin in units per second squared (metres times the reference scale),
    // on the angle and the length as given (metres): the angle's pull grows with the bone's
    // length in metres.
    double kept = 0.0, massStep = 0.0, strength = 0.0, wind = 0.0, gravity = 0.0, turnWind = 0.0, turnGravity = 0.0;
};

// One simulating pass of a constraint over its bone.
struct PhysPass
{
    PhysicsConstraint& c;
    Bone& bone;
    double mix;
    double step;
    double referenceScale;
    // The skeleton's own scale: unscaled, its y mirrored by the y-down switch.
    double scaleX;
    double scaleY;
    // How far the bone's move since the last pass counts, in x and y.
    double limitX;
    double limitY;
    PhysForces forces;

    const PhysForces& Forces()
    {
        if (!forces.known)
        {
            forces.known = true;
            forces.kept = std::pow(double(c.damping), 60.0 * step);
            forces.massStep = double(c.massInverse) * step;
            forces.strength = c.strength;
            forces.turnWind = double(c.wind) * scaleX;
            forces.turnGravity = double(c.gravity) * scaleY;
            forces.wind = forces.turnWind * referenceScale;
            forces.gravity = forces.turnGravity * referenceScale;
        }
        return forces;
    }
};

// Moves the bone's origin by its lag, times mix and the constraint's shares.
void PhysMoveOrigin(const PhysicsConstraint& c, Bone& bone, double mix)
{
    if (c.data->x > 0.f)
        bone.worldX = float(bone.worldX + c.xOffset * mix * c.data->x);
    if (c.data->y > 0.f)
        bone.worldY = float(bone.worldY + c.yOffset * mix * c.data->y);
}

// The origin keeps, times inertia, the bone's move since the last pass as lag, then steps
// while a step is left; answers the time left over.
double PhysFollowOrigin(PhysPass& pass)
{
    PhysicsConstraint& c = pass.c;
    const bool moveX = c.data->x > 0.f, moveY = c.data->y > 0.f;
    const double bx = pass.bone.worldX, by = pass.bone.worldY, step = pass.step;
    if (moveX)
    {
        c.xOffset += PhysClamp((c.ux - bx) * c.inertia, pass.limitX);
        c.ux = bx;
    }
    if (moveY)
    {
        c.yOffset += PhysClamp((c.uy - by) * c.inertia, pass.limitY);
        c.uy = by;
    }
    double a = c.remaining;
    if (!(a >= step))
        return a;
    const PhysForces& f = pass.Forces();
    do
    {
        if (moveX)
        {
            c.xVelocity += (f.wind - c.xOffset * f.strength) * f.massStep;
            c.xOffset += c.xVelocity * step;
            c.xVelocity *= f.kept;
        }
        if (moveY)
        {
            c.yVelocity -= (f.gravity + c.yOffset * f.strength) * f.massStep;
            c.yOffset += c.yVelocity * step;
            c.yVelocity *= f.kept;
        }
        a -= step;
    } while (a >= step);
    return a;
}

// The bone's angle (and its length along x) keep, times inertia, the turn (and stretch)
// towards where its tip was, then step while a step is left; answers the time left over.
double PhysFollowTip(PhysPass& pass)
{
    PhysicsConstraint& c = pass.c;
    const Bone& bone = pass.bone;
    const PhysicsConstraintData& data = *c.data;
    const bool turns = data.rotate > 0.f || data.shearX > 0.f, stretches = data.scaleX > 0.f;
    const double length = bone.data->length, step = pass.step;
    const double ca = std::atan2(double(bone.c), double(bone.a));
    const double dx = PhysClamp(c.cx - bone.worldX, pass.limitX), dy = PhysClamp(c.cy - bone.worldY, pass.limitY);
    const double mixTurn = (double(data.rotate) + double(data.shearX)) * pass.mix;
    double cosine = std::cos(ca), sine = std::sin(ca);
    if (turns)
    {
        double r = std::atan2(dy + c.ty, dx + c.tx) - ca - c.rotateOffset * mixTurn;
        c.rotateOffset += (r - std::ceil(r / kPhysPi2 - 0.5) * kPhysPi2) * c.inertia;
        r = c.rotateOffset * mixTurn + ca;
        cosine = std::cos(r);
        sine = std::sin(r);
    }
    if (stretches)
    {
        const double r = length * std::hypot(double(bone.a), double(bone.c));
        if (r > 0.0)
            c.scaleOffset += (dx * cosine + dy * sine) * c.inertia / r;
    }
    double a = c.remaining;
    if (!(a >= step))
        return a;
    const PhysForces& f = pass.Forces();
    const double lever = length / pass.referenceScale;
    while (true)
    {
        a -= step;
        if (stretches)
        {
            c.scaleVelocity += (f.turnWind * cosine - f.turnGravity * sine - c.scaleOffset * f.strength) * f.massStep;
            c.scaleOffset += c.scaleVelocity * step;
            c.scaleVelocity *= f.kept;
        }
        if (turns)
        {
            c.rotateVelocity -=
                ((f.turnWind * sine + f.turnGravity * cosine) * lever + c.rotateOffset * f.strength) * f.massStep;
            c.rotateOffset += c.rotateVelocity * step;
            c.rotateVelocity *= f.kept;
        }
        if (!(a >= step))
            return a;
        if (turns)
        {
            const double r = c.rotateOffset * mixTurn + ca;
            cosine = std::cos(r);
            sine = std::sin(r);
        }
    }
}

// Turns the bone by its angle's lag (shear turns the x axis alone, rotation both) and
// stretches it along x by its length's lag, times mix and the constraint's shares.
void PhysTurnAndStretch(const PhysicsConstraint& c, Bone& bone, double mix)
{
    const PhysicsConstraintData& data = *c.data;
    if (data.rotate > 0.f || data.shearX > 0.f)
    {
        const double o = c.rotateOffset * mix;
        if (data.shearX > 0.f)
        {
            double r = 0.0;
            if (data.rotate > 0.f)
            {
                r = o * data.rotate;
                PhysTurn(bone.b, bone.d, r);
            }
            r += o * data.shearX;
            PhysTurn(bone.a, bone.c, r);
        }
        else
        {
            PhysTurn(bone.a, bone.c, o * data.rotate);
            PhysTurn(bone.b, bone.d, o * data.rotate);
        }
    }
    if (data.scaleX > 0.f)
    {
        const double s = 1.0 + c.scaleOffset * mix * data.scaleX;
        bone.a = float(bone.a * s);
        bone.c = float(bone.c * s);
    }
}

} // namespace

void PhysicsConstraint::Reset(double time)
{
    xOffset = xVelocity = yOffset = yVelocity = 0.0;
    rotateOffset = rotateVelocity = scaleOffset = scaleVelocity = 0.0;
    remaining = 0.0;
    lastTime = time;
    reset = true;
}

void Skeleton::ResetPhysics()
{
    for (PhysicsConstraint& c : _physics)
        c.Reset(_time);
}

void Skeleton::ApplyPhysics(PhysicsConstraint& c, Physics physics)
{
    const double mix = c.mix;
    if (mix == 0.0 || physics == Physics::None)
        return;
    const PhysicsConstraintData& data = *c.data;
    Bone& bone = _bones[size_t(data.bone)];
    const Bone animated = bone;
    const double length = bone.data->length;

    if (physics == Physics::Reset)
        c.Reset(_time);
    if (physics == Physics::Reset || physics == Physics::Update)
    {
        const double elapsed = _time - c.lastTime;
        const double delta = elapsed > 0.0 ? elapsed : 0.0;
        // A long pause simulates at most a second (and at most the rate limit's steps), but
        // always one step of a constraint slower than one a second.
        const double step = data.step;
        const double most = std::max(step, std::min(1.0, step * double(SkeletonLimits::kMaxPhysicsRate)));
        c.remaining = std::min(c.remaining + delta, most);
        c.lastTime = _time;
        if (c.reset)
        {
            // A fresh simulation takes the bone's place as it is.
            c.reset = false;
            c.ux = bone.worldX;
            c.uy = bone.worldY;
        }
        else
        {
            const double scaleX = 1.0, scaleY = Bone::IsYDown() ? -1.0 : 1.0;
            const double limit = double(data.limit) * delta;
            PhysPass pass{c, bone, mix, step, _data->referenceScale, scaleX, scaleY,
                          limit * std::abs(scaleX), limit * std::abs(scaleY), {}};
            double left = c.remaining;
            if (data.x > 0.f || data.y > 0.f)
            {
                left = PhysFollowOrigin(pass);
                PhysMoveOrigin(c, bone, mix);
            }
            if (data.rotate > 0.f || data.shearX > 0.f || data.scaleX > 0.f)
                left = PhysFollowTip(pass);
            c.remaining = left;
        }
        c.cx = bone.worldX;
        c.cy = bone.worldY;
    }
    else
        PhysMoveOrigin(c, bone, mix);
    PhysTurnAndStretch(c, bone, mix);
    if (physics != Physics::Pose)
    {
        c.tx = length * bone.a;
        c.ty = length * bone.c;
    }
    // A simulation that is not a number (or overflows) starts afresh from the animated pose,
    // which the bone keeps: such a pose is never handed on.
    if (!PhysFinite(c) || !PhysFinite(bone))
    {
        bone = animated;
        c.Reset(_time);
        c.cx = bone.worldX;
        c.cy = bone.worldY;
        c.tx = length * bone.a;
        c.ty = length * bone.c;
        return;
    }
    UpdateAppliedTransform(bone);
}

} // namespace krw::skeleton
