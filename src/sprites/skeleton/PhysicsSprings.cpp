// The physics constraints' simulation: a bone posed from its parent lags behind that place
// on springs, stepped at a fixed rate by the skeleton's clock, before the bones below it are
// posed again from it.
//
// Each pass follows the bone's own movement since the last one: its origin's move pushes the
// x and y springs back (inertia), and the move of its origin against where its tip was turns
// the angle spring and stretches the scale spring. Then every whole step of the time not yet
// spent is simulated; what is left of a step waits for the next pass. The lags are applied to
// the bone's world transform, and the bone's applied values recovered from it.
//
// Angles are worked with as cosines and sines where that saves a trigonometric call: the
// bone's direction is its x axis made unit length, and the turn the angle lag gives is
// computed once for each value of the lag that is used.

#include "sprites/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace krw::skeleton {

namespace {

// A whole turn by the files' own value of pi, which the tool's angle wrap uses; with the
// exact value the angle springs would drift from the tool's by a few parts in 10^8.
constexpr double kSpringsToolTwoPi = 2.0 * kFilePi;

// A pass never steps more than this much time (or one step, if longer): after a long pause
// (or a clock gone wrong) the springs move on by at most a second's steps.
constexpr double kSpringsMostUnspent = 1.0;
// Steps shorter than this (rates above 100000 a second, far beyond what the tool writes; its
// binary export keeps the rate in one byte) are taken for damaged data and not simulated.
constexpr double kSpringsShortestStep = 1.0 / 100000.0;

// The value limited to [-limit, limit]; a limit that is not a number leaves it as it is.
double SpringsLimited(double value, double limit) { return std::min(std::max(value, -limit), limit); }

// The angle brought into (-pi, pi] (by the tool's pi) by whole turns.
double SpringsWrapped(double angle)
{
    // Inside +-3 no whole turn is taken off, whichever way the division rounds.
    if (angle > -3.0 && angle < 3.0)
        return angle;
    return angle - kSpringsToolTwoPi * std::ceil(angle / kSpringsToolTwoPi - 0.5);
}

// Cosine and sine of an angle, worked out again only when the angle changes.
struct SpringsTurn
{
    double angle = std::numeric_limits<double>::quiet_NaN();
    double cosine = 1.0;
    double sine = 0.0;

    void At(double to)
    {
        if (to == angle)
            return;
        angle = to;
        cosine = std::cos(to);
        sine = std::sin(to);
    }
};

// Turns the column (x, y) of a world matrix by the angle of cosine `cosine` and sine `sine`.
void SpringsTurnColumn(double& x, double& y, double cosine, double sine)
{
    const double turnedX = cosine * x - sine * y;
    y = sine * x + cosine * y;
    x = turnedX;
}

// A bone's world transform while a constraint works on it.
struct SpringsPose
{
    double a, b, c, d, x, y;

    bool FitsTheBone() const
    {
        for (const double v : {a, b, c, d, x, y})
            if (!std::isfinite(float(v)))
                return false;
        return true;
    }
};

// Applies the angle and scale lags to the bone's matrix. `turn` holds (or is given) the
// cosine and sine of the angle lag times the shares of rotation and shear.
void SpringsTurnAndStretch(const PhysicsConstraint& constraint, SpringsPose& pose, SpringsTurn& turn)
{
    const PhysicsConstraintData& data = *constraint.data;
    const double mix = constraint.mix;
    const double rotateShare = data.rotate > 0.f ? double(data.rotate) : 0.0;
    const double shearShare = data.shearX > 0.f ? double(data.shearX) : 0.0;
    if (rotateShare > 0.0 || shearShare > 0.0)
    {
        // The x axis turns by the rotation and the shear, the y axis by the rotation only.
        const double lag = constraint.springAngle.lag;
        turn.At(lag * ((rotateShare + shearShare) * mix));
        if (shearShare <= 0.0)
            SpringsTurnColumn(pose.b, pose.d, turn.cosine, turn.sine);
        else if (rotateShare > 0.0)
        {
            const double rotation = lag * (rotateShare * mix);
            SpringsTurnColumn(pose.b, pose.d, std::cos(rotation), std::sin(rotation));
        }
        SpringsTurnColumn(pose.a, pose.c, turn.cosine, turn.sine);
    }
    if (data.scaleX > 0.f)
    {
        const double stretch = 1.0 + constraint.springScale.lag * mix * data.scaleX;
        pose.a *= stretch;
        pose.c *= stretch;
    }
}

} // namespace

void PhysicsConstraint::Reset(double time)
{
    unspent = 0.0;
    lastTime = time;
    restart = true;
    springX = {};
    springY = {};
    springAngle = {};
    springScale = {};
}

void Skeleton::ResetPhysics()
{
    for (PhysicsConstraint& constraint : _physics)
        constraint.Reset(_time);
}

void Skeleton::PlanPhysicsRecovery()
{
    // Backwards through the pass: a physics constraint's bone counts as read later when an
    // entry after it names the bone.
    std::vector<bool> namedLater(_bones.size(), false);
    const auto name = [&](int32_t bone) {
        if (bone >= 0 && size_t(bone) < namedLater.size())
            namedLater[size_t(bone)] = true;
    };
    for (size_t i = _cache.size(); i-- > 0;)
    {
        const CacheItem& item = _cache[i];
        const size_t index = size_t(item.index);
        switch (item.kind)
        {
        case CacheItem::BoneItem: name(item.index); break;
        case CacheItem::Ik:
            for (const int32_t bone : _ik[index].data->bones)
                name(bone);
            name(_ik[index].data->target);
            break;
        case CacheItem::Transform:
            for (const int32_t bone : _transform[index].data->bones)
                name(bone);
            name(_transform[index].data->target);
            break;
        case CacheItem::Path:
            for (const int32_t bone : _path[index].data->bones)
                name(bone);
            break;
        case CacheItem::PhysicsItem:
        {
            PhysicsConstraint& constraint = _physics[index];
            constraint.recoverApplied = namedLater[size_t(constraint.data->bone)];
            name(constraint.data->bone);
            break;
        }
        }
    }
}

void Skeleton::ApplyPhysics(PhysicsConstraint& constraint, Physics physics)
{
    // Without its mix the constraint does nothing at all, not even a reset, and its clock
    // stands still: the time meanwhile is stepped once the mix is back.
    if (physics == Physics::None || constraint.mix == 0.f)
        return;
    const PhysicsConstraintData& data = *constraint.data;
    Bone& bone = _bones[size_t(data.bone)];
    const bool moveX = data.x > 0.f, moveY = data.y > 0.f;
    const bool turns = data.rotate > 0.f || data.shearX > 0.f, stretches = data.scaleX > 0.f;
    const double mix = constraint.mix;
    SpringsPose pose{bone.a, bone.b, bone.c, bone.d, bone.worldX, bone.worldY};
    SpringsTurn turn;

    if (physics == Physics::Pose)
    {
        // The lags as they stand, nothing stepped and nothing followed.
        if (moveX)
            pose.x += constraint.springX.lag * mix * data.x;
        if (moveY)
            pose.y += constraint.springY.lag * mix * data.y;
        SpringsTurnAndStretch(constraint, pose, turn);
    }
    else
    {
        if (physics == Physics::Reset)
            constraint.Reset(_time);
        // A clock that went back (or is no number) gives no time.
        double elapsed = _time - constraint.lastTime;
        if (!(elapsed > 0.0))
            elapsed = 0.0;
        const double step = data.step;
        constraint.unspent = std::min(constraint.unspent + elapsed, std::max(kSpringsMostUnspent, step));
        constraint.lastTime = _time;

        if (constraint.restart)
        {
            // Afresh: the bone's place is the springs' start; the time so far is stepped by
            // the next pass.
            constraint.restart = false;
            constraint.followedX = pose.x;
            constraint.followedY = pose.y;
        }
        else if (moveX || moveY || turns || stretches)
        {
            // Whole steps in the time not yet spent, counted by taking one step off at a time
            // as the tool does: frame and step times are the same, and a division would round
            // some near-ties the other way.
            double left = constraint.unspent;
            int steps = 0;
            if (step >= kSpringsShortestStep && std::isfinite(step))
                while (left >= step)
                {
                    left -= step;
                    ++steps;
                }
            constraint.unspent = left;

            // The bone's own movement counts for no more than the limit's speed.
            const double limit = double(data.limit) * elapsed;
            const double inertia = constraint.inertia;
            const double strength = constraint.strength;
            const double kick = constraint.massInverse * step;
            if (steps > 0 && constraint.dampingUsed != constraint.damping)
            {
                // The damping is given per sixtieth of a second.
                constraint.dampingUsed = constraint.damping;
                constraint.dampingPerStep = std::pow(double(constraint.damping), 60.0 * step);
            }
            const double damping = constraint.dampingPerStep;
            // Gravity pulls down the screen, so against y where y grows upwards. The wind and
            // gravity of the origin's springs are in metres per second squared, the reference
            // scale giving the units of a metre.
            const double wind = constraint.wind;
            const double gravity = Bone::IsYDown() ? -double(constraint.gravity) : double(constraint.gravity);

            if (moveX)
            {
                PhysicsSpring& spring = constraint.springX;
                spring.lag += SpringsLimited(inertia * (constraint.followedX - pose.x), limit);
                constraint.followedX = pose.x;
                const double force = wind * _data->referenceScale;
                for (int i = 0; i < steps; ++i)
                    spring.Step(force, strength, kick, step, damping);
                pose.x += spring.lag * mix * data.x;
            }
            if (moveY)
            {
                PhysicsSpring& spring = constraint.springY;
                spring.lag += SpringsLimited(inertia * (constraint.followedY - pose.y), limit);
                constraint.followedY = pose.y;
                const double force = -gravity * _data->referenceScale;
                for (int i = 0; i < steps; ++i)
                    spring.Step(force, strength, kick, step, damping);
                pose.y += spring.lag * mix * data.y;
            }

            if (turns || stretches)
            {
                // The move of the bone's origin against where it was at the last pass.
                const double movedX = SpringsLimited(constraint.placedX - pose.x, limit);
                const double movedY = SpringsLimited(constraint.placedY - pose.y, limit);
                // The bone's direction: its x axis, made unit length (along x if it has none).
                const double axisLength = std::sqrt(pose.a * pose.a + pose.c * pose.c);
                double axisCos = 1.0, axisSin = 0.0;
                if (axisLength > 0.0)
                {
                    axisCos = pose.a / axisLength;
                    axisSin = pose.c / axisLength;
                }
                const double turnMix = (double(data.rotate) + data.shearX) * mix;
                PhysicsSpring& angle = constraint.springAngle;
                if (turns)
                {
                    // The angle spring turns the bone towards its old tip, the shorter way:
                    // by the angle from the bone's direction to the old tip, less the lag it
                    // shows already.
                    const double tipX = movedX + constraint.tipX, tipY = movedY + constraint.tipY;
                    const double towardsTip =
                        std::atan2(axisCos * tipY - axisSin * tipX, axisCos * tipX + axisSin * tipY);
                    angle.lag += inertia * SpringsWrapped(towardsTip - angle.lag * turnMix);
                }
                // The lagged bone's direction, for the scale spring and for wind and gravity.
                double cosine = axisCos, sine = axisSin;
                const auto lagged = [&] {
                    if (!turns)
                        return;
                    turn.At(angle.lag * turnMix);
                    cosine = turn.cosine * axisCos - turn.sine * axisSin;
                    sine = turn.sine * axisCos + turn.cosine * axisSin;
                };
                const double length = bone.data->length;
                if (stretches)
                {
                    // A move along the bone stretches it by the share of its world length.
                    lagged();
                    const double worldLength = length * axisLength;
                    if (worldLength > 0.0)
                        constraint.springScale.lag += inertia * (movedX * cosine + movedY * sine) / worldLength;
                }
                // Wind and gravity turn the bone as a weight at its tip, its length in metres;
                // without them the direction plays no part in a step.
                const bool pushed = wind != 0.0 || gravity != 0.0;
                const double weightArm = length / _data->referenceScale;
                for (int i = 0; i < steps; ++i)
                {
                    if (pushed)
                        lagged();
                    if (stretches)
                        constraint.springScale.Step(wind * cosine - gravity * sine, strength, kick, step, damping);
                    if (turns)
                        angle.Step(-(wind * sine + gravity * cosine) * weightArm, strength, kick, step, damping);
                }
            }
        }
        constraint.placedX = pose.x;
        constraint.placedY = pose.y;
        SpringsTurnAndStretch(constraint, pose, turn);
        const double length = bone.data->length;
        constraint.tipX = length * pose.a;
        constraint.tipY = length * pose.c;
    }

    if (!pose.FitsTheBone())
    {
        // The simulation ran away (a mass near zero, values that are no numbers): the bone
        // keeps its animated place and the springs start afresh there.
        constraint.Reset(_time);
        return;
    }
    bone.SetWorld({pose.a, pose.b, pose.c, pose.d}, pose.x, pose.y);
    if (constraint.recoverApplied)
        RecoverApplied(bone);
}

} // namespace krw::skeleton
