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

    void Compute(const PhysicsConstraint& c, double step, double referenceScale, double scaleX, double scaleY)
    {
        if (known)
            return;
        known = true;
        kept = std::pow(double(c.damping), 60.0 * step);
        massStep = double(c.massInverse) * step;
        strength = c.strength;
        turnWind = double(c.wind) * scaleX;
        turnGravity = double(c.gravity) * scaleY;
        wind = turnWind * referenceScale;
        gravity = turnGravity * referenceScale;
    }
};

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
    const bool moveX = data.x > 0.f, moveY = data.y > 0.f;
    const bool turns = data.rotate > 0.f || data.shearX > 0.f, stretches = data.scaleX > 0.f;
    Bone& bone = _bones[size_t(data.bone)];
    const Bone animated = bone;
    const double length = bone.data->length;
    // The skeleton itself is unscaled; the y-down switch mirrors its y, gravity with it.
    const double scaleX = 1.0, scaleY = Bone::IsYDown() ? -1.0 : 1.0;

    if (physics == Physics::Reset)
        c.Reset(_time);
    if (physics == Physics::Reset || physics == Physics::Update)
    {
        const double elapsed = _time - c.lastTime;
        const double delta = elapsed > 0.0 ? elapsed : 0.0;
        // A long pause simulates at most a second (and at most the rate limit's steps), but
        // always one step of a constraint slower than one a second.
        const double step = data.step;
        const double most =
            std::max(step, std::min(1.0, step * double(SkeletonLimits::kMaxPhysicsRate)));
        c.remaining = std::min(c.remaining + delta, most);
        c.lastTime = _time;

        const double bx = bone.worldX, by = bone.worldY;
        if (c.reset)
        {
            c.reset = false;
            c.ux = bx;
            c.uy = by;
        }
        else
        {
            double a = c.remaining;
            const double inertia = c.inertia, referenceScale = _data->referenceScale;
            // The bone's move since the last pass counts up to limit units a second.
            const double qx = double(data.limit) * delta * std::abs(scaleX);
            const double qy = double(data.limit) * delta * std::abs(scaleY);
            PhysForces forces;
            if (moveX || moveY)
            {
                if (moveX)
                {
                    c.xOffset += PhysClamp((c.ux - bx) * inertia, qx);
                    c.ux = bx;
                }
                if (moveY)
                {
                    c.yOffset += PhysClamp((c.uy - by) * inertia, qy);
                    c.uy = by;
                }
                if (a >= step)
                {
                    forces.Compute(c, step, referenceScale, scaleX, scaleY);
                    do
                    {
                        if (moveX)
                        {
                            c.xVelocity += (forces.wind - c.xOffset * forces.strength) * forces.massStep;
                            c.xOffset += c.xVelocity * step;
                            c.xVelocity *= forces.kept;
                        }
                        if (moveY)
                        {
                            c.yVelocity -= (forces.gravity + c.yOffset * forces.strength) * forces.massStep;
                            c.yOffset += c.yVelocity * step;
                            c.yVelocity *= forces.kept;
                        }
                        a -= step;
                    } while (a >= step);
                }
                if (moveX)
                    bone.worldX = float(bone.worldX + c.xOffset * mix * data.x);
                if (moveY)
                    bone.worldY = float(bone.worldY + c.yOffset * mix * data.y);
            }
            if (turns || stretches)
            {
                // The tip lags where it was: the bone's angle (and length along x) follow it.
                const double ca = std::atan2(double(bone.c), double(bone.a));
                double cosine = 0.0, sine = 0.0, mixTurn = 0.0;
                const double dx = PhysClamp(c.cx - bone.worldX, qx), dy = PhysClamp(c.cy - bone.worldY, qy);
                if (turns)
                {
                    mixTurn = (double(data.rotate) + double(data.shearX)) * mix;
                    double r = std::atan2(dy + c.ty, dx + c.tx) - ca - c.rotateOffset * mixTurn;
                    c.rotateOffset += (r - std::ceil(r / kPhysPi2 - 0.5) * kPhysPi2) * inertia;
                    r = c.rotateOffset * mixTurn + ca;
                    cosine = std::cos(r);
                    sine = std::sin(r);
                }
                else
                {
                    cosine = std::cos(ca);
                    sine = std::sin(ca);
                }
                if (stretches)
                {
                    const double r = length * std::hypot(double(bone.a), double(bone.c));
                    if (r > 0.0)
                        c.scaleOffset += (dx * cosine + dy * sine) * inertia / r;
                }
                a = c.remaining;
                if (a >= step)
                {
                    forces.Compute(c, step, referenceScale, scaleX, scaleY);
                    const double lever = length / referenceScale;
                    while (true)
                    {
                        a -= step;
                        if (stretches)
                        {
                            c.scaleVelocity += (forces.turnWind * cosine - forces.turnGravity * sine -
                                                c.scaleOffset * forces.strength) *
                                               forces.massStep;
                            c.scaleOffset += c.scaleVelocity * step;
                            c.scaleVelocity *= forces.kept;
                        }
                        if (turns)
                        {
                            c.rotateVelocity -= ((forces.turnWind * sine + forces.turnGravity * cosine) * lever +
                                                 c.rotateOffset * forces.strength) *
                                                forces.massStep;
                            c.rotateOffset += c.rotateVelocity * step;
                            c.rotateVelocity *= forces.kept;
                        }
                        if (!(a >= step))
                            break;
                        if (turns)
                        {
                            const double r = c.rotateOffset * mixTurn + ca;
                            cosine = std::cos(r);
                            sine = std::sin(r);
                        }
                    }
                }
            }
            c.remaining = a;
        }
        c.cx = bone.worldX;
        c.cy = bone.worldY;
    }
    else
    {
        if (moveX)
            bone.worldX = float(bone.worldX + c.xOffset * mix * data.x);
        if (moveY)
            bone.worldY = float(bone.worldY + c.yOffset * mix * data.y);
    }

    if (turns)
    {
        const double o = c.rotateOffset * mix;
        if (data.shearX > 0.f)
        {
            // Shear turns the x axis alone; rotation turns both.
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
    if (stretches)
    {
        const double s = 1.0 + c.scaleOffset * mix * data.scaleX;
        bone.a = float(bone.a * s);
        bone.c = float(bone.c * s);
    }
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
