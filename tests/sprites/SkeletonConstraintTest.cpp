// Physics and path constraints posed at given times, against values worked out by hand:
// a bone lagging on its spring (inertia, strength, damping, mass, wind, gravity, limit,
// mix, the share of each value, the y-down switch), turning and stretching after where its
// tip was, each physics mode, a long pause, a simulation that overflows, physics keys and
// reset keys; bones placed along a path by each spacing, position and rotate mode, with and
// without constant speed; and the frame a sequence key shows in each mode.

#include "sprites/skeleton/AnimationState.h"
#include "sprites/skeleton/Skeleton.h"
#include "sprites/skeleton/SkeletonData.h"
#include "sprites/skeleton/SkeletonJson.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace krw::skeleton {
namespace {

std::shared_ptr<SkeletonData> ConstraintTestRead(const std::string& json)
{
    SkeletonJson reader(nullptr);
    std::shared_ptr<SkeletonData> data = reader.ReadSkeletonData(json);
    EXPECT_TRUE(data) << reader.GetError() << "\n" << json;
    return data;
}

// A hair bone on the root, held by a physics constraint stepping twice a second; the
// settings given replace or add to x and y shares of 1 and a slack spring.
std::string HairJson(const std::string& settings, const std::string& animations = "{}", float length = 0.f)
{
    return fmt::format(R"({{"bones": [{{"name": "root"}}, {{"name": "hair", "parent": "root", "length": {}}}],
      "physics": [{{"name": "p", "bone": "hair", "x": 1, "y": 1, "fps": 2, "strength": 0{}}}],
      "animations": {}}})",
                       length, settings.empty() ? "" : ", " + settings, animations);
}

class SkeletonConstraintTest : public ::testing::Test
{
protected:
    void SetUp() override { Bone::SetYDown(false); }
};

TEST_F(SkeletonConstraintTest, ABoneLagsOnItsSpring)
{
    // After a first pose (which starts the simulation) the root moves right by moveX and the
    // clock runs on by elapsed; with a step of 0.5 s each whole step does
    //   speed += (force - strength * lag) * massInverse * 0.5;  lag += speed * 0.5;
    //   speed *= damping ^ 30 (damping is per sixtieth of a second)
    // after the move put lag at -moveX * inertia (no more than limit * elapsed of the move).
    // Gravity and wind are metres per second squared: at the default reference scale of 100
    // units per metre, a gravity of 1 pulls with 100 units per second squared, down the
    // screen also when y grows downwards.
    const struct
    {
        const char* settings;
        float moveX, elapsed, x, y;
        bool yDown = false;
    } cases[] = {
        {"", 10.f, 0.5f, 0.f, 0.f},                        // no spring: it stays behind
        {R"("strength": 2)", 10.f, 0.5f, 5.f, 0.f},         // speed 10, lag -10 + 5
        // speed 10, lag -5, speed 10 * 0.5^30; speed + 5, lag -2.5 (and 2e-9)
        {R"("strength": 2, "damping": 0.5)", 10.f, 1.f, 7.5f, 0.f},
        {R"("strength": 2)", 10.f, 0.25f, 0.f, 0.f},        // no whole step yet
        {R"("inertia": 0.5)", 10.f, 0.5f, 5.f, 0.f},
        {R"("limit": 4)", 10.f, 0.5f, 8.f, 0.f},            // 2 units of the move count
        {R"("gravity": 1)", 0.f, 1.f, 0.f, -75.f},          // speeds -50, -100: lag -25, -75
        {R"("gravity": 1)", 0.f, 1.f, 0.f, 75.f, true},
        {R"("gravity": 1, "mass": 2)", 0.f, 1.f, 0.f, -37.5f},
        {R"("wind": 1)", 0.f, 1.f, 75.f, 0.f},
        {R"("mix": 0.5)", 10.f, 0.5f, 5.f, 0.f},
        {R"("x": 0)", 10.f, 0.5f, 10.f, 0.f},
        {R"("y": 0, "gravity": 1)", 0.f, 1.f, 0.f, 0.f},
    };
    for (const auto& c : cases)
    {
        const auto data = ConstraintTestRead(HairJson(c.settings));
        ASSERT_TRUE(data);
        Bone::SetYDown(c.yDown);
        Skeleton skeleton(data);
        skeleton.UpdateWorldTransform(Physics::Update);
        skeleton.GetBones()[0].x = c.moveX;
        skeleton.Update(c.elapsed);
        skeleton.UpdateWorldTransform(Physics::Update);
        const Bone& hair = skeleton.GetBones()[1];
        EXPECT_NEAR(hair.worldX, c.x, 1e-3f) << c.settings << " y down " << c.yDown;
        EXPECT_NEAR(hair.worldY, c.y, 1e-3f) << c.settings << " y down " << c.yDown;
    }
}

TEST_F(SkeletonConstraintTest, TheSpringSwingsOnAndEachModeDoesItsPart)
{
    const auto data = ConstraintTestRead(HairJson(R"("strength": 2)"));
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    std::vector<Bone>& bones = skeleton.GetBones();
    skeleton.UpdateWorldTransform(Physics::Update);
    // Passes in turn: where the root goes, how far the clock runs, the mode, where the hair
    // is, and the constraint's mix.
    const struct
    {
        float rootX;
        double elapsed;
        Physics mode;
        float hairX;
        const char* why;
        float mix = 1.f;
    } passes[] = {
        {10.f, 0.5, Physics::Update, 5.f, "speed 10, lag -10 + 5"},
        {10.f, 0.5, Physics::Update, 12.5f, "speed 10 + 2 * 5 * 0.5 = 15, lag -5 + 7.5"},
        {10.f, 0.5, Physics::Pose, 12.5f, "Pose applies the lag without stepping"},
        {10.f, 0.0, Physics::None, 10.f, "None leaves the animated place"},
        {10.f, 0.0, Physics::Reset, 10.f, "Reset starts afresh where the bone is"},
        {10.f, 0.5, Physics::Update, 10.f, "after a reset nothing has moved"},
        {20.f, 0.5, Physics::Update, 15.f, "speed 10, lag -10 + 5"},
        // Speed 10 + 5 = 15 (lag 2.5), then 15 - 2.5 = 12.5 (lag 8.75).
        {20.f, 1000.0, Physics::Update, 28.75f, "a long pause takes at most a second's steps (two)"},
        {30.f, 0.5, Physics::Update, 30.f, "without its mix the constraint does nothing", 0.f},
        // Its clock stood still meanwhile: the move of 10 (lag -1.25, speed 12.5) and two
        // steps: speed 13.75 (lag 5.625), then 8.125 (lag 9.6875).
        {30.f, 0.5, Physics::Update, 39.6875f, "with its mix back, the time without it is stepped"},
    };
    for (const auto& pass : passes)
    {
        skeleton.GetPhysicsConstraints()[0].mix = pass.mix;
        bones[0].x = pass.rootX;
        skeleton.Update(pass.elapsed);
        skeleton.UpdateWorldTransform(pass.mode);
        EXPECT_NEAR(bones[1].worldX, pass.hairX, 1e-3f) << pass.why;
    }
}

TEST_F(SkeletonConstraintTest, ABoneWithLengthTurnsShearsOrStretchesTowardsWhereItsTipWas)
{
    // The hair points right from the root. After a first pose the root jumps by (moveX,
    // moveY) and half a second passes (one step). Its tip stays behind where it was: a jump
    // of 10 up (10 long) turns the bone 45 degrees down; a jump of 10 left (10 long) stretches
    // it to twice its length. Gravity turns a bone of 100 units (1 metre) by its weight alone:
    // speed -1 * 0.5 rad/s, angle -0.25 rad (14.3 degrees), down the screen also when y grows
    // downwards.
    const struct
    {
        const char* settings;
        float length, moveX, moveY;
        float rotationX, rotationY, scaleX;
        bool yDown = false;
    } cases[] = {
        {R"("x": 0, "y": 0, "rotate": 1)", 10.f, 0.f, 10.f, -45.f, 45.f, 1.f},
        {R"("x": 0, "y": 0, "rotate": 0.5)", 10.f, 0.f, 10.f, -22.5f, 67.5f, 1.f},
        {R"("x": 0, "y": 0, "shearX": 1)", 10.f, 0.f, 10.f, -45.f, 90.f, 1.f},
        {R"("x": 0, "y": 0, "scaleX": 1)", 10.f, -10.f, 0.f, 0.f, 90.f, 2.f},
        {R"("x": 0, "y": 0, "scaleX": 0.5)", 10.f, -10.f, 0.f, 0.f, 90.f, 1.5f},
        {R"("x": 0, "y": 0, "scaleX": 1)", 10.f, 0.f, 10.f, 0.f, 90.f, 1.f},
        {R"("x": 0, "y": 0, "rotate": 1, "gravity": 1)", 100.f, 0.f, 0.f, -14.324f, 75.676f, 1.f},
        {R"("x": 0, "y": 0, "rotate": 1, "gravity": 1)", 100.f, 0.f, 0.f, 14.324f, -75.676f, 1.f, true},
    };
    for (const auto& c : cases)
    {
        const auto data = ConstraintTestRead(HairJson(c.settings, "{}", c.length));
        ASSERT_TRUE(data);
        Bone::SetYDown(c.yDown);
        Skeleton skeleton(data);
        skeleton.UpdateWorldTransform(Physics::Update);
        skeleton.GetBones()[0].x = c.moveX;
        skeleton.GetBones()[0].y = c.moveY;
        skeleton.Update(0.5);
        skeleton.UpdateWorldTransform(Physics::Update);
        const Bone& hair = skeleton.GetBones()[1];
        const std::string what = std::string(c.settings) + (c.yDown ? " y down" : "");
        EXPECT_NEAR(hair.WorldRotationX(), c.rotationX, 1e-2f) << what;
        EXPECT_NEAR(std::atan2(hair.d, hair.b) * 180.f / 3.14159265f, c.rotationY, 1e-2f) << what;
        EXPECT_NEAR(std::hypot(hair.a, hair.c), c.scaleX, 1e-4f) << what;
        EXPECT_NEAR(hair.worldX, c.moveX, 1e-4f) << what << ": only the turn is simulated";
        EXPECT_NEAR(hair.worldY, c.yDown ? -c.moveY : c.moveY, 1e-4f) << what << ": only the turn is simulated";
    }
}

TEST_F(SkeletonConstraintTest, ASimulationThatOverflowsRestartsFromTheAnimatedPose)
{
    // A mass key of 1e-38 until 0.75 s makes the first step's fall overflow: that pose
    // shows the bone where its animation puts it, and the simulation starts afresh there
    // (its first pass only takes the bone's place), then falls as a fresh one does: two
    // steps of gravity 1 put it 75 units down.
    const auto data = ConstraintTestRead(HairJson(
        R"("gravity": 1)",
        R"({"heavy": {"physics": {"p": {"mass": [{"time": 0, "value": 1e-38, "curve": "stepped"}, {"time": 0.75, "value": 1}]}}}})"));
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    auto mixing = std::make_shared<AnimationStateData>(data);
    AnimationState state(mixing);
    state.SetAnimation(0, data->FindAnimation("heavy"), false);
    const float expected[] = {0.f, 0.f, 0.f, -75.f};
    for (int i = 0; i < 4; ++i)
    {
        const float delta = i == 0 ? 0.f : 0.5f;
        state.Update(delta);
        state.Apply(skeleton);
        skeleton.Update(delta);
        skeleton.UpdateWorldTransform(Physics::Update);
        const Bone& hair = skeleton.GetBones()[1];
        ASSERT_TRUE(std::isfinite(hair.worldY) && std::isfinite(hair.a) && std::isfinite(hair.d)) << "frame " << i;
        EXPECT_NEAR(hair.worldY, expected[i], 1e-3f) << "frame " << i;
    }
}

TEST_F(SkeletonConstraintTest, PhysicsKeysAndResetKeys)
{
    // "go" moves the root 10 right by 0.5 s and holds; with a slack spring the hair stays
    // behind until a reset key starts the simulation again where the bone is. Keys naming
    // no constraint move only the values a constraint marks global (here its mix; a second
    // skeleton's constraint marks only its inertia).
    const std::string move = R"("bones": {"root": {"translate": [{"time": 0, "x": 0}, {"time": 0.5, "x": 10}]}})";
    for (const bool global : {true, false})
    {
        const auto data = ConstraintTestRead(HairJson(
            global ? R"("mixGlobal": true)" : R"("inertiaGlobal": true)", fmt::format(R"({{
      "go": {{{0}, "physics": {{"p": {{"inertia": [{{"time": 0, "value": 1}}]}}}}}},
      "goAndReset": {{{0}, "physics": {{"p": {{"reset": [{{"time": 0.75}}]}}}}}},
      "goAtHalfMix": {{{0}, "physics": {{"": {{"mix": [{{"time": 0, "value": 0.5}}]}}}}}},
      "goAtHalfInertia": {{{0}, "physics": {{"p": {{"inertia": [{{"time": 0, "value": 0.5}}]}}}}}}}})",
                            move)));
        ASSERT_TRUE(data);
        // Looping, "goAndReset" lasts 0.75 s: at 1 s it is at 0.25 s again (the root at x 5),
        // and the reset key at its end was passed.
        const struct
        {
            const char* animation;
            bool loop;
            float atHalf, atOne;
        } cases[] = {{"go", false, 0.f, 0.f},
                     {"goAndReset", false, 0.f, 10.f},
                     {"goAtHalfMix", false, global ? 5.f : 0.f, global ? 5.f : 0.f},
                     {"goAtHalfInertia", false, 5.f, 5.f},
                     {"goAndReset", true, 0.f, 5.f}};
        for (const auto& c : cases)
        {
            Skeleton skeleton(data);
            auto mixing = std::make_shared<AnimationStateData>(data);
            AnimationState state(mixing);
            state.SetAnimation(0, data->FindAnimation(c.animation), c.loop);
            float seen[3] = {};
            for (int i = 0; i < 3; ++i)
            {
                const float delta = i == 0 ? 0.f : 0.5f;
                state.Update(delta);
                state.Apply(skeleton);
                skeleton.Update(delta);
                skeleton.UpdateWorldTransform(Physics::Update);
                seen[i] = skeleton.GetBones()[1].worldX;
            }
            EXPECT_NEAR(seen[0], 0.f, 1e-3f) << c.animation << " global " << global;
            EXPECT_NEAR(seen[1], c.atHalf, 1e-3f) << c.animation << " global " << global;
            EXPECT_NEAR(seen[2], c.atOne, 1e-3f) << c.animation << " global " << global;
        }
    }
}

// Three 10-unit bones in a chain, placed along the path of the slot "path" on the root; the
// path is one curve from (0, 0) with the given handles and end.
std::string ChainOnPathJson(const std::string& constraint, const std::string& curve, bool constantSpeed)
{
    return fmt::format(R"({{"bones": [{{"name": "root"}}, {{"name": "b1", "parent": "root", "length": 10}},
        {{"name": "b2", "parent": "b1", "x": 10, "length": 10}}, {{"name": "b3", "parent": "b2", "x": 10, "length": 10}}],
      "slots": [{{"name": "path", "bone": "root", "attachment": "path"}}],
      "path": [{{"name": "follow", "bones": ["b1", "b2", "b3"], "target": "path", {}}}],
      "skins": [{{"name": "default", "attachments": {{"path": {{"path": {{"type": "path", "vertexCount": 6,
        "constantSpeed": {}, "lengths": [100, 100], "vertices": [0, 0, 0, 0, {}]}}}}}}}}]}})",
                       constraint, constantSpeed ? "true" : "false", curve);
}

TEST_F(SkeletonConstraintTest, PathSpacingAndPositionModes)
{
    // A straight, evenly parameterised path along x, 100 long.
    const std::string straight = "33.333333, 0, 66.666667, 0, 100, 0, 100, 0";
    const struct
    {
        const char* constraint;
        float b1, b2, b3;
    } cases[] = {
        {R"("spacingMode": "length", "spacing": 5, "mixRotate": 0)", 0.f, 15.f, 30.f},
        {R"("spacingMode": "fixed", "spacing": 20, "mixRotate": 0)", 0.f, 20.f, 40.f},
        {R"("spacingMode": "percent", "spacing": 0.25, "mixRotate": 0)", 0.f, 25.f, 50.f},
        // Proportional: the gaps after the first two bones (10 long each) share 0.9 of the path.
        {R"("spacingMode": "proportional", "spacing": 0.9, "mixRotate": 0)", 0.f, 45.f, 90.f},
        // Chained, all three bones take a gap: each a third of 0.9 of the path.
        {R"("spacingMode": "proportional", "spacing": 0.9, "rotateMode": "chain", "mixRotate": 0)", 0.f, 30.f, 60.f},
        {R"("positionMode": "fixed", "position": 10, "spacingMode": "fixed", "spacing": 20, "mixRotate": 0)", 10.f,
         30.f, 50.f},
        {R"("position": 0.1, "spacingMode": "fixed", "spacing": 20, "mixRotate": 0)", 10.f, 30.f, 50.f},
        {R"("position": 0.95, "spacingMode": "fixed", "spacing": 10, "mixRotate": 0)", 95.f, 105.f, 115.f},
        {R"("spacingMode": "fixed", "spacing": 20, "mixRotate": 0, "mixX": 0.5, "mixY": 0.5)", 0.f, 15.f, 30.f},
    };
    for (const bool constantSpeed : {true, false})
        for (const auto& c : cases)
        {
            const auto data = ConstraintTestRead(ChainOnPathJson(c.constraint, straight, constantSpeed));
            ASSERT_TRUE(data);
            Skeleton skeleton(data);
            skeleton.UpdateWorldTransform(Physics::Update);
            const std::vector<Bone>& bones = skeleton.GetBones();
            const float tolerance = constantSpeed ? 0.05f : 1e-3f;
            EXPECT_NEAR(bones[1].worldX, c.b1, tolerance) << c.constraint;
            EXPECT_NEAR(bones[2].worldX, c.b2, tolerance) << c.constraint;
            EXPECT_NEAR(bones[3].worldX, c.b3, tolerance) << c.constraint;
            EXPECT_NEAR(bones[3].worldY, 0.f, tolerance) << c.constraint;
        }
}

TEST_F(SkeletonConstraintTest, ConstantSpeedAndRotateModes)
{
    // Handles at the ends: x(t) = 100 (3t^2 - 2t^3) runs slowly at the ends. By the file's
    // lengths a quarter of the way is t = 0.25, x = 15.625; by arc length it is x = 25, which
    // the curve's length by ten chords (0.1 apart in t) places at t = 0.325, x = 24.822.
    const std::string easing = "0, 0, 100, 0, 100, 0, 100, 0";
    const std::string quarter = R"("position": 0.25, "spacingMode": "fixed", "spacing": 0, "mixRotate": 0)";
    for (const bool constantSpeed : {true, false})
    {
        const auto data = ConstraintTestRead(ChainOnPathJson(quarter, easing, constantSpeed));
        ASSERT_TRUE(data);
        Skeleton skeleton(data);
        skeleton.UpdateWorldTransform(Physics::Update);
        EXPECT_NEAR(skeleton.GetBones()[1].worldX, constantSpeed ? 24.822f : 15.625f, 1e-3f);
    }
    // A bend from (0, 0) right then up to (100, 100): at the start the tangent points along
    // x; the next bone, 20 along (t = 0.2 by the file's lengths), lies at (29.6, 5.6), so a
    // chain turns the first bone by atan(5.6 / 29.6) = 10.713 degrees. Chain and scale also
    // stretches it from 10 to the 30.125 units between them.
    const std::string bend = "50, 0, 100, 50, 100, 100, 100, 100";
    const struct
    {
        const char* mode;
        float rotation, scale;
    } cases[] = {{"tangent", 0.f, 1.f}, {"chain", 10.713f, 1.f}, {"chainScale", 10.713f, 3.0125f}};
    for (const auto& c : cases)
    {
        const auto data = ConstraintTestRead(ChainOnPathJson(
            fmt::format(R"("rotateMode": "{}", "spacingMode": "fixed", "spacing": 20)", c.mode), bend, false));
        ASSERT_TRUE(data);
        Skeleton skeleton(data);
        skeleton.UpdateWorldTransform(Physics::Update);
        const Bone& b1 = skeleton.GetBones()[1];
        EXPECT_NEAR(b1.WorldRotationX(), c.rotation, 0.1f) << c.mode;
        EXPECT_NEAR(std::hypot(b1.a, b1.c), c.scale, 1e-3f) << c.mode;
    }
}

TEST_F(SkeletonConstraintTest, ConstantSpeedMeasuresEachCurveByFourChords)
{
    // With constant speed the posed path is measured as the tool measures the lengths it
    // stores: each curve as the sum of the four chords between its points at t = 0, 1/4,
    // 1/2, 3/4 and 1. A distance picks its curve by those lengths, and lands at its share of
    // that curve's own arc length.
    // Two curves: a straight, evenly parameterised one from (0, 0) to (100, 0), then a bend
    // out to x = 200 and back to (100, 100). The bend is symmetric about y = 50, so half its
    // arc length is at t = 1/2, at (175, 50), where it heads straight up (90 degrees).
    const float bend[8] = {100, 0, 200, 0, 200, 100, 100, 100};
    const auto point = [&](float t, int axis) {
        const float u = 1.f - t;
        return u * u * u * bend[axis] + 3.f * u * u * t * bend[2 + axis] + 3.f * u * t * t * bend[4 + axis] +
               t * t * t * bend[6 + axis];
    };
    float chords = 0.f;
    for (int i = 0; i < 4; ++i)
        chords += std::hypot(point(float(i + 1) / 4.f, 0) - point(float(i) / 4.f, 0),
                             point(float(i + 1) / 4.f, 1) - point(float(i) / 4.f, 1));
    // The four chords fall short of the bend's arc length by several units, so a distance
    // measured finely along the whole path would land well before the bend's middle.
    ASSERT_NEAR(chords, 195.1f, 0.1f);
    const float middle = 100.f + chords / 2.f;
    const struct
    {
        std::string constraint;
        float x, y;
    } cases[] = {
        {R"("positionMode": "fixed", "position": 50)", 50.f, 0.f},
        {fmt::format(R"("positionMode": "fixed", "position": {})", middle), 175.f, 50.f},
        {fmt::format(R"("position": {})", middle / (100.f + chords)), 175.f, 50.f},
        {fmt::format(R"("positionMode": "fixed", "spacingMode": "percent", "spacing": {})", middle / (100.f + chords)),
         175.f, 50.f},
    };
    for (const auto& c : cases)
    {
        // The constrained bone is the second: the first sits at the position, the second
        // one spacing further on.
        const bool second = c.constraint.find("spacingMode") != std::string::npos;
        const auto data = ConstraintTestRead(fmt::format(
            R"({{"bones": [{{"name": "root"}}, {{"name": "b1", "parent": "root", "length": 10}},
              {{"name": "b2", "parent": "root", "length": 10}}],
            "slots": [{{"name": "path", "bone": "root", "attachment": "path"}}],
            "path": [{{"name": "follow", "bones": [{}], "target": "path", "rotateMode": "tangent", {}}}],
            "skins": [{{"name": "default", "attachments": {{"path": {{"path": {{"type": "path", "vertexCount": 9,
              "lengths": [100, {}], "vertices": [0, 0, 0, 0, 33.333333, 0, 66.666667, 0, 100, 0, 200, 0,
              200, 100, 100, 100, 100, 100]}}}}}}}}]}})",
            second ? R"("b1", "b2")" : R"("b1")", c.constraint, 100.f + chords));
        ASSERT_TRUE(data);
        Skeleton skeleton(data);
        skeleton.UpdateWorldTransform(Physics::Update);
        const Bone& bone = skeleton.GetBones()[second ? 2 : 1];
        EXPECT_NEAR(bone.worldX, c.x, 0.05f) << c.constraint;
        EXPECT_NEAR(bone.worldY, c.y, 0.05f) << c.constraint;
        EXPECT_NEAR(bone.WorldRotationX(), c.y > 0.f ? 90.f : 0.f, 0.1f) << c.constraint;
    }
}

TEST_F(SkeletonConstraintTest, SequenceKeysPickTheFrameByTheirMode)
{
    // Four frames; a key at time 0 starts at frame 1 and moves on a frame every 0.5 s.
    const char* modes[] = {"hold", "once", "loop", "pingpong", "onceReverse", "loopReverse", "pingpongReverse"};
    std::string animations;
    for (const char* mode : modes)
        animations += fmt::format(R"({}"{}": {{"attachments": {{"default": {{"s": {{"a": {{"sequence": [
            {{"time": 0, "mode": "{}", "index": 1, "delay": 0.5}}]}}}}}}}}}})",
                                  animations.empty() ? "" : ", ", mode, mode);
    const auto data = ConstraintTestRead(fmt::format(
        R"({{"bones": [{{"name": "root"}}], "slots": [{{"name": "s", "bone": "root", "attachment": "a"}}],
        "skins": [{{"name": "default", "attachments": {{"s": {{"a": {{"width": 8, "height": 8,
          "sequence": {{"count": 4}}}}}}}}}}], "animations": {{{}}}}})",
        animations));
    ASSERT_TRUE(data);
    const float times[] = {0.f, 0.5f, 1.f, 1.5f, 2.5f};
    // Frames passed: 0, 1, 2, 3 and 5 after frame 1.
    const struct
    {
        const char* mode;
        int32_t frames[5];
    } cases[] = {{"hold", {1, 1, 1, 1, 1}},          {"once", {1, 2, 3, 3, 3}},
                 {"loop", {1, 2, 3, 0, 2}},          {"pingpong", {1, 2, 3, 2, 0}},
                 {"onceReverse", {2, 1, 0, 0, 0}},   {"loopReverse", {2, 1, 0, 3, 1}},
                 {"pingpongReverse", {2, 1, 0, 1, 3}}};
    Skeleton skeleton(data);
    for (const auto& c : cases)
        for (size_t i = 0; i < std::size(times); ++i)
        {
            skeleton.SetToSetupPose();
            EXPECT_EQ(skeleton.GetSlots()[0].sequenceIndex, -1);
            AnimationState::ApplyAnimation(*data->FindAnimation(c.mode), times[i], false, skeleton, 1.f, true);
            EXPECT_EQ(skeleton.GetSlots()[0].sequenceIndex, c.frames[i]) << c.mode << " at " << times[i];
        }
}

} // namespace
} // namespace krw::skeleton
