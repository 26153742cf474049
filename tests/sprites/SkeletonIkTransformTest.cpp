// IK and transform constraints posed once, against where the geometry puts the bones: an
// arm turned, stretched or squashed towards its target (mix, uniform, a turned or mirrored
// parent), a two-bone limb bending either way to reach its target, reaching out straight,
// stretching, easing off with softness, and reaching with an unevenly scaled upper bone;
// bones copying a target's local or world values, absolutely or on top of their own.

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

std::shared_ptr<SkeletonData> IkTestRead(const std::string& json)
{
    SkeletonJson reader(nullptr);
    std::shared_ptr<SkeletonData> data = reader.ReadSkeletonData(json);
    EXPECT_TRUE(data) << reader.GetError() << "\n" << json;
    return data;
}

const Bone& Named(const Skeleton& skeleton, const std::string& name)
{
    for (const Bone& bone : skeleton.GetBones())
        if (bone.data->name == name)
            return bone;
    ADD_FAILURE() << "no bone " << name;
    return skeleton.GetBones().front();
}

// World point of a bone's tip (its local (length, 0)).
void Tip(const Bone& bone, float& x, float& y)
{
    x = bone.a * bone.data->length + bone.worldX;
    y = bone.c * bone.data->length + bone.worldY;
}

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

class SkeletonIkTransformTest : public ::testing::Test
{
protected:
    void SetUp() override { Bone::SetYDown(false); }
};

TEST_F(SkeletonIkTransformTest, OneBoneTurnsAndStretchesTowardsItsTarget)
{
    // An arm 100 long on a root at the origin; the target bone at (goalX, goalY) in the
    // root's space.
    const struct
    {
        const char* root;
        const char* ik;
        float goalX, goalY;
        // World angle of the arm (degrees), and its world x and y scales.
        float angle, scaleX, scaleY;
    } cases[] = {
        {"", "", 0.f, 100.f, 90.f, 1.f, 1.f},
        {"", R"("mix": 0.5)", 0.f, 100.f, 45.f, 1.f, 1.f},
        {"", R"("stretch": true)", 150.f, 0.f, 0.f, 1.5f, 1.f},
        {"", R"("stretch": true, "uniform": true)", 150.f, 0.f, 0.f, 1.5f, 1.5f},
        {"", R"("stretch": true, "mix": 0.5)", 150.f, 0.f, 0.f, 1.25f, 1.f},
        {"", R"("stretch": true)", 50.f, 0.f, 0.f, 1.f, 1.f},
        {"", R"("compress": true)", 50.f, 0.f, 0.f, 0.5f, 1.f},
        {"", R"("compress": true)", 150.f, 0.f, 0.f, 1.f, 1.f},
        // A turned root: the target at (0, 100) in its space lies at 30 + 90 degrees.
        {R"("rotation": 30)", "", 0.f, 100.f, 120.f, 1.f, 1.f},
        // A mirrored root: the target at (100, 0) in its space lies to the left.
        {R"("scaleX": -1)", "", 100.f, 0.f, 180.f, 1.f, 1.f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "root {" << c.root << "}, ik {" << c.ik << "}, target " << c.goalX << ", "
                                          << c.goalY);
        const auto data = IkTestRead(fmt::format(
            R"({{"bones": [{{"name": "root"{}}}, {{"name": "arm", "parent": "root", "length": 100}},
              {{"name": "goal", "parent": "root", "x": {}, "y": {}}}],
              "ik": [{{"name": "aim", "bones": ["arm"], "target": "goal"{}}}]}})",
            *c.root ? std::string(", ") + c.root : "", c.goalX, c.goalY, *c.ik ? std::string(", ") + c.ik : ""));
        ASSERT_TRUE(data);
        Skeleton skeleton(data);
        skeleton.UpdateWorldTransform(Physics::None);
        const Bone& arm = Named(skeleton, "arm");
        double angle = std::atan2(arm.c, arm.a) * kDegrees;
        if (angle < -90.0)
            angle += 360.0;
        EXPECT_NEAR(angle, c.angle, 1e-3);
        EXPECT_NEAR(std::hypot(arm.a, arm.c), c.scaleX, 1e-5);
        EXPECT_NEAR(std::hypot(arm.b, arm.d), c.scaleY, 1e-5);
    }
}

TEST_F(SkeletonIkTransformTest, TwoBonesBendToReachTheirTarget)
{
    // An upper bone 100 long at the origin and a lower bone 100 long at its end.
    const struct
    {
        const char* upper;
        const char* ik;
        float goalX, goalY;
        // Where the lower bone starts (the elbow) and ends; NaN: not checked.
        float elbowX, elbowY, tipX, tipY;
        float upperScaleY;
    } cases[] = {
        // Bent up (positive) the elbow stays on the x axis; bent down it goes up to the y axis.
        {"", "", 100.f, 100.f, 100.f, 0.f, 100.f, 100.f, 1.f},
        {"", R"("bendPositive": false)", 100.f, 100.f, 0.f, 100.f, 100.f, 100.f, 1.f},
        // Out of reach: straight towards the target.
        {"", "", 300.f, 0.f, 100.f, 0.f, 200.f, 0.f, 1.f},
        {"", "", 0.f, -300.f, 0.f, -100.f, 0.f, -200.f, 1.f},
        // Stretching the upper bone stretches the lower one with it, up to the target.
        {"", R"("stretch": true)", 300.f, 0.f, 150.f, 0.f, 300.f, 0.f, 1.f},
        {"", R"("stretch": true, "uniform": true)", 300.f, 0.f, 150.f, 0.f, 300.f, 0.f, 1.5f},
        // Softness 10 at full reach: the chain stops a quarter of the soft part short.
        {"", R"("softness": 10)", 200.f, 0.f, NAN, NAN, 197.5f, 0.f, 1.f},
        // An upper bone scaled unevenly still puts the tip on a target within reach.
        {R"("scaleY": 2)", "", 60.f, 120.f, NAN, NAN, 60.f, 120.f, 2.f},
        {R"("scaleY": 0.5)", R"("bendPositive": false)", 150.f, -40.f, NAN, NAN, 150.f, -40.f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "upper {" << c.upper << "}, ik {" << c.ik << "}, target " << c.goalX
                                          << ", " << c.goalY);
        const auto data = IkTestRead(fmt::format(
            R"({{"bones": [{{"name": "root"}}, {{"name": "upper", "parent": "root", "length": 100{}}},
              {{"name": "lower", "parent": "upper", "x": 100, "length": 100}},
              {{"name": "goal", "parent": "root", "x": {}, "y": {}}}],
              "ik": [{{"name": "limb", "bones": ["upper", "lower"], "target": "goal"{}}}]}})",
            *c.upper ? std::string(", ") + c.upper : "", c.goalX, c.goalY, *c.ik ? std::string(", ") + c.ik : ""));
        ASSERT_TRUE(data);
        Skeleton skeleton(data);
        skeleton.UpdateWorldTransform(Physics::None);
        const Bone& upper = Named(skeleton, "upper");
        const Bone& lower = Named(skeleton, "lower");
        if (!std::isnan(c.elbowX))
        {
            EXPECT_NEAR(lower.worldX, c.elbowX, 1e-3);
            EXPECT_NEAR(lower.worldY, c.elbowY, 1e-3);
        }
        float tipX = 0.f, tipY = 0.f;
        Tip(lower, tipX, tipY);
        EXPECT_NEAR(tipX, c.tipX, 1e-2);
        EXPECT_NEAR(tipY, c.tipY, 1e-2);
        EXPECT_NEAR(std::hypot(upper.b, upper.d), c.upperScaleY, 1e-4);
    }
}

TEST_F(SkeletonIkTransformTest, TransformConstraintsCopyLocalOrWorldValues)
{
    // The target at (30, 10), turned 45 degrees and twice as wide; the follower at (-10, 0)
    // turned 10 degrees and 1.5 wide.
    const struct
    {
        const char* constraint;
        // The follower's world position, angle (degrees) and x scale.
        float x, y, angle, scaleX;
    } cases[] = {
        // Local values taken over...
        {R"("local": true)", 30.f, 10.f, 45.f, (1.5f + (2.f - 1.5f)) / 1.5f},
        // ... half way (the scale is the blend divided by the bone's own, as the format's
        // runtime computes it)...
        {R"("local": true, "mixRotate": 0.5, "mixX": 0.5, "mixScaleX": 0.5)", 10.f, 5.f, 27.5f,
         (1.5f + (2.f - 1.5f) * 0.5f) / 1.5f},
        // ... or added to the bone's own.
        {R"("local": true, "relative": true)", 20.f, 10.f, 55.f, 1.5f * 2.f},
        // World values taken over, or added to the bone's own (angle and scale).
        {R"("mixScaleX": 0)", 30.f, 10.f, 45.f, 1.5f},
        {R"("relative": true, "mixX": 0)", -10.f, 0.f, 55.f, 3.f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.constraint);
        const auto data = IkTestRead(fmt::format(
            R"({{"bones": [{{"name": "root"}},
              {{"name": "target", "parent": "root", "x": 30, "y": 10, "rotation": 45, "scaleX": 2}},
              {{"name": "follower", "parent": "root", "x": -10, "rotation": 10, "scaleX": 1.5}}],
              "transform": [{{"name": "copy", "bones": ["follower"], "target": "target", "mixShearY": 0, {}}}]}})",
            c.constraint));
        ASSERT_TRUE(data);
        Skeleton skeleton(data);
        skeleton.UpdateWorldTransform(Physics::None);
        const Bone& follower = Named(skeleton, "follower");
        EXPECT_NEAR(follower.worldX, c.x, 1e-3);
        EXPECT_NEAR(follower.worldY, c.y, 1e-3);
        EXPECT_NEAR(std::atan2(follower.c, follower.a) * kDegrees, c.angle, 1e-3);
        EXPECT_NEAR(std::hypot(follower.a, follower.c), c.scaleX, 1e-4);
    }
}

} // namespace
} // namespace krw::skeleton
