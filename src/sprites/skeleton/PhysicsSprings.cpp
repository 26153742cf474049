// The physics constraints' simulation: a bone posed from its parent lags behind that place
// on springs, stepped at a fixed rate by the skeleton's clock, before the bones below it are
// posed again from it.
//
// Each pass follows the bone's own movement since the last one: its origin's move pushes the
// x and y springs back (inertia), and the move of its origin against where its tip was turns
// the angle spring and stretches the scale spring. Then every whole step of the time not yet
// spent is simulated; what is left of a step waits for the next pass. The lags are applied to
// the bone's world transform, and the bone's applied values recovered from it.

#include "sprites/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace krw::skeleton {

namespace {

// The animation tool's own value of pi, which its angle wrap uses; with the exact value the
// angle springs would drift from the tool's by a few parts in 10^8.
constexpr double kToolPi = 3.1415927;
constexpr double kToolTwoPi = 2.0 * kToolPi;

// A pass never steps more than this much time (or one step, if longer): after a long pause
// (or a clock gone wrong) the springs move on by at most a second's steps.
constexpr double kMostUnspent = 1.0;
// Steps shorter than this (rates above 100000 a second, far beyond what the tool writes; its
// binary export keeps the rate in one byte) are taken for damaged data and not simulated.
constexpr double kShortestStep = 1.0 / 100000.0;

// The value limited to [-limit, limit]; a limit that is not a number leaves it as it is.
double Limited(double value, double limit) { return std::min(std::max(value, -limit), limit); }

// Turns the column (x, y) of a world matrix by the angle of cosine `cosine` and sine `sine`.
void TurnColumn(double& x, double& y, double cosine, double sine)
{
    const double turnedX = cosine * x - sine * y;
    y = sine * x + cosine * y;
    x = turnedX;
}

// A bone's world transform while a constraint works on it.
struct WorldPose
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

// Applies the angle and scale lags to the bone's matrix.
void TurnAndStretch(const PhysicsConstraint& constraint, WorldPose& pose)
{
    const PhysicsConstraintData& data = *constraint.data;
    const double mix = constraint.mix;
    if (data.rotate > 0.f || data.shearX > 0.f)
    {
        const double angle = constraint.springAngle.lag * mix;
        if (data.shearX > 0.f)
        {
            // The y axis turns with the rotation only, the x axis also by the shear.
            double turn = 0.0;
            if (data.rotate > 0.f)
            {
                turn = angle * data.rotate;
                TurnColumn(pose.b, pose.d, std::cos(turn), std::sin(turn));
            }
            turn += angle * data.shearX;
            TurnColumn(pose.a, pose.c, std::cos(turn), std::sin(turn));
        }
        else
        {
            const double turn = angle * data.rotate;
            const double cosine = std::cos(turn), sine = std::sin(turn);
            TurnColumn(pose.a, pose.c, cosine, sine);
            TurnColumn(pose.b, pose.d, cosine, sine);
        }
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

void Skeleton::ApplyPhysics(PhysicsConstraint& constraint, Physics physics)
{
    // Without its mix the constraint does nothing at all, not even a reset, and its clock
    // stands still: the time meanwhile is stepped once the mix is back.
    if (physics == Physics::None || constraint.mix == 0.f)
        return;
    const PhysicsConstraintData& data = *constraint.data;
    Bone& bone = _bones[size_t(data.bone)];
    const bool moveX = data.x > 0.f, moveY = data.y > 0.f;
    const bool turn = data.rotate > 0.f || data.shearX > 0.f, stretch = data.scaleX > 0.f;
    const double mix = constraint.mix;
    WorldPose pose{bone.a, bone.b, bone.c, bone.d, bone.worldX, bone.worldY};

    if (physics == Physics::Pose)
    {
        // The lags as they stand, nothing stepped and nothing followed.
        if (moveX)
            pose.x += constraint.springX.lag * mix * data.x;
        if (moveY)
            pose.y += constraint.springY.lag * mix * data.y;
        TurnAndStretch(constraint, pose);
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
        constraint.unspent = std::min(constraint.unspent + elapsed, std::max(kMostUnspent, step));
        constraint.lastTime = _time;

        if (constraint.restart)
        {
            // Afresh: the bone's place is the springs' start; the time so far is stepped by
            // the next pass.
            constraint.restart = false;
            constraint.followedX = pose.x;
            constraint.followedY = pose.y;
        }
        else if (moveX || moveY || turn || stretch)
        {
            // Whole steps in the time not yet spent, counted by taking one step off at a time
            // as the tool does: frame and step times are the same, and a division would round
            // some near-ties the other way.
            double left = constraint.unspent;
            int steps = 0;
            if (step >= kShortestStep && std::isfinite(step))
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

            if (moveX || moveY)
            {
                const double referenceScale = _data->referenceScale;
                if (moveX)
                {
                    constraint.springX.lag += Limited(inertia * (constraint.followedX - pose.x), limit);
                    constraint.followedX = pose.x;
                    for (int i = 0; i < steps; ++i)
                        constraint.springX.Step(wind * referenceScale, strength, kick, step, damping);
                    pose.x += constraint.springX.lag * mix * data.x;
                }
                if (moveY)
                {
                    constraint.springY.lag += Limited(inertia * (constraint.followedY - pose.y), limit);
                    constraint.followedY = pose.y;
                    for (int i = 0; i < steps; ++i)
                        constraint.springY.Step(-gravity * referenceScale, strength, kick, step, damping);
                    pose.y += constraint.springY.lag * mix * data.y;
                }
            }

            if (turn || stretch)
            {
                // The bone's world angle, and the move of its origin against where its tip
                // was at the last pass.
                const double base = std::atan2(pose.c, pose.a);
                const double movedX = Limited(constraint.placedX - pose.x, limit);
                const double movedY = Limited(constraint.placedY - pose.y, limit);
                const double turnMix = (double(data.rotate) + data.shearX) * mix;
                PhysicsSpring& angle = constraint.springAngle;
                double cosine, sine;
                if (turn)
                {
                    // The angle spring turns the bone towards its old tip, by the shorter way.
                    double error =
                        std::atan2(movedY + constraint.tipY, movedX + constraint.tipX) - base - angle.lag * turnMix;
                    error -= kToolTwoPi * std::ceil(error / kToolTwoPi - 0.5);
                    angle.lag += inertia * error;
                    const double lagged = angle.lag * turnMix + base;
                    cosine = std::cos(lagged);
                    sine = std::sin(lagged);
                }
                else
                {
                    cosine = std::cos(base);
                    sine = std::sin(base);
                }
                const double length = bone.data->length;
                if (stretch)
                {
                    // A move along the bone stretches it by the share of its world length.
                    const double worldLength = length * std::sqrt(pose.a * pose.a + pose.c * pose.c);
                    if (worldLength > 0.0)
                        constraint.springScale.lag += inertia * (movedX * cosine + movedY * sine) / worldLength;
                }
                // Wind and gravity turn the bone as a weight at its tip, its length in metres.
                const double weightArm = length / _data->referenceScale;
                for (int i = 0; i < steps; ++i)
                {
                    if (stretch)
                        constraint.springScale.Step(wind * cosine - gravity * sine, strength, kick, step, damping);
                    if (turn)
                    {
                        angle.Step(-(wind * sine + gravity * cosine) * weightArm, strength, kick, step, damping);
                        if (i + 1 < steps)
                        {
                            const double lagged = angle.lag * turnMix + base;
                            cosine = std::cos(lagged);
                            sine = std::sin(lagged);
                        }
                    }
                }
            }
        }
        constraint.placedX = pose.x;
        constraint.placedY = pose.y;
        TurnAndStretch(constraint, pose);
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
    bone.a = float(pose.a);
    bone.b = float(pose.b);
    bone.c = float(pose.c);
    bone.d = float(pose.d);
    bone.worldX = float(pose.x);
    bone.worldY = float(pose.y);
    RecoverApplied(bone);
}

} // namespace krw::skeleton
