// Posing and playing skeletons without drawing: curves, inherit modes, transform
// constraints, deform keys, skins, several tracks with per-pair mixes, and the events and
// completions an animation state reports.

#include "sprites/skeleton/AnimationState.h"
#include "sprites/skeleton/Skeleton.h"
#include "sprites/skeleton/SkeletonData.h"
#include "sprites/skeleton/SkeletonJson.h"
#include "sprites/skeleton/SkeletonRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace krw::skeleton;

namespace {

std::shared_ptr<SkeletonData> ReadJson(const std::string& json)
{
    SkeletonJson reader(nullptr);
    std::shared_ptr<SkeletonData> data = reader.ReadSkeletonData(json);
    EXPECT_TRUE(data) << reader.GetError();
    return data;
}

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4f) << i;
}

class SkeletonPoseTest : public ::testing::Test
{
protected:
    void SetUp() override { Bone::SetYDown(false); }
};

TEST_F(SkeletonPoseTest, ABezierKeyAtMidTimeDiffersFromLinear)
{
    // Handles at a third and two thirds of the time make the curve's time run evenly, so its
    // value at half time is 1/8 * 0 + 3/8 * 0 + 3/8 * 0 + 1/8 * 90.
    const auto data = ReadJson(R"({"bones": [{"name": "a"}], "animations": {
      "curved": {"bones": {"a": {"rotate": [{"time": 0, "value": 0, "curve": [0.3333333, 0, 0.6666667, 0]},
                                            {"time": 1, "value": 90}]}}},
      "linear": {"bones": {"a": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]}}},
      "stepped": {"bones": {"a": {"rotate": [{"time": 0, "value": 0, "curve": "stepped"}, {"time": 1, "value": 90}]}}}}})");
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    const struct
    {
        const char* animation;
        float time, rotation;
    } cases[] = {{"curved", 0.5f, 11.25f}, {"linear", 0.5f, 45.f}, {"stepped", 0.5f, 0.f}, {"curved", 1.f, 90.f},
                 {"curved", 0.f, 0.f}};
    for (const auto& c : cases)
    {
        skeleton.SetToSetupPose();
        AnimationState::ApplyAnimation(*data->FindAnimation(c.animation), c.time, false, skeleton, 1.f, true);
        EXPECT_NEAR(skeleton.GetBones()[0].rotation, c.rotation, 0.01f) << c.animation << " " << c.time;
    }
}

TEST_F(SkeletonPoseTest, AKeyIsReachedWhenTheTrackTimeAddedUpInDoublesReachesIt)
{
    // The format's runtime adds up frame times in double precision: 30 frames of 1/60 s make
    // 0.49999999999999994 s, short of a key at 0.5, and 60 make 1.0000000000000013 s, past
    // one at 1.0 (added up in floats it is the other way round both times). Poses and events
    // agree on which keys were reached.
    const auto data = ReadJson(R"({"bones": [{"name": "a"}, {"name": "b"}],
      "events": {"half": {}, "whole": {}},
      "animations": {"shoot": {
        "bones": {"a": {"rotate": [{"time": 0, "value": 0, "curve": "stepped"}, {"time": 0.5, "value": 90}]},
                  "b": {"rotate": [{"time": 0, "value": 0, "curve": "stepped"}, {"time": 1, "value": 90}]}},
        "events": [{"time": 0.5, "name": "half"}, {"time": 1, "name": "whole"}]}}})");
    ASSERT_TRUE(data);
    AnimationState state(std::make_shared<AnimationStateData>(data));
    Skeleton skeleton(data);
    ASSERT_TRUE(state.SetAnimation(0, data->FindAnimation("shoot"), false));
    const auto frames = [&](int count) {
        std::vector<std::string> heard;
        for (int i = 0; i < count; ++i)
            state.Update(1.0 / 60.0);
        for (const AnimationEvent& event : state.TakeEvents())
            if (event.kind == AnimationEvent::Kind::Event)
                heard.push_back(data->events[size_t(event.event->data)].name);
        state.Apply(skeleton);
        return heard;
    };
    EXPECT_TRUE(frames(30).empty());
    EXPECT_NEAR(skeleton.GetBones()[0].rotation, 0.f, 1e-4f);
    EXPECT_EQ(frames(1), std::vector<std::string>{"half"});
    EXPECT_NEAR(skeleton.GetBones()[0].rotation, 90.f, 1e-4f);
    EXPECT_EQ(frames(29), std::vector<std::string>{"whole"});
    EXPECT_NEAR(skeleton.GetBones()[1].rotation, 90.f, 1e-4f);
}

TEST_F(SkeletonPoseTest, InheritModesTakeLessOfTheParent)
{
    const auto data = ReadJson(R"({"bones": [
      {"name": "parent", "rotation": 90, "scaleX": 2, "scaleY": 2},
      {"name": "normal", "parent": "parent", "x": 10},
      {"name": "translation", "parent": "parent", "x": 10, "inherit": "onlyTranslation"},
      {"name": "noScale", "parent": "parent", "x": 10, "inherit": "noScale"},
      {"name": "noRotation", "parent": "parent", "x": 10, "inherit": "noRotationOrReflection"}]})");
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    skeleton.UpdateWorldTransform(Physics::Update);
    const std::vector<Bone>& bones = skeleton.GetBones();
    // Every child sits 10 units along the turned, doubled parent: at (0, 20).
    for (size_t i = 1; i < bones.size(); ++i)
    {
        EXPECT_NEAR(bones[i].worldX, 0.f, 1e-4f) << i;
        EXPECT_NEAR(bones[i].worldY, 20.f, 1e-4f) << i;
    }
    const auto xAxis = [&](size_t i) { return std::pair{bones[i].a, bones[i].c}; };
    EXPECT_NEAR(xAxis(1).first, 0.f, 1e-5f);
    EXPECT_NEAR(xAxis(1).second, 2.f, 1e-5f) << "turned and doubled";
    EXPECT_NEAR(xAxis(2).first, 1.f, 1e-5f) << "neither turned nor scaled";
    EXPECT_NEAR(xAxis(3).second, 1.f, 1e-5f) << "turned, not scaled";
    EXPECT_NEAR(xAxis(4).first, 2.f, 1e-5f) << "scaled, not turned";
}

// A 2 x 2 matrix by its columns: the x axis (a, c) and the y axis (b, d).
struct Axes
{
    float a = 1.f, b = 0.f, c = 0.f, d = 1.f;
    Axes operator*(const Axes& m) const
    {
        return {a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d};
    }
};

Axes Turned(float degrees)
{
    const float r = degrees * std::numbers::pi_v<float> / 180.f;
    return {std::cos(r), -std::sin(r), std::sin(r), std::cos(r)};
}

Axes Scaled(float x, float y) { return {x, 0.f, 0.f, y}; }

// What a child takes of its parent's world transform P, by the statement of each mode, for a
// child of local axes L = Turned(rotation) * Scaled(scaleX, scaleY), in a world whose y runs up.
Axes ChildAxes(Inherit mode, float parentRotation, float parentScaleX, float parentScaleY, float rotation, float scaleX,
               float scaleY)
{
    const Axes parent = Turned(parentRotation) * Scaled(parentScaleX, parentScaleY);
    const Axes local = Turned(rotation) * Scaled(scaleX, scaleY);
    switch (mode)
    {
    // All of it.
    case Inherit::Normal: return parent * local;
    // Nothing but where it is.
    case Inherit::OnlyTranslation: return local;
    // The parent's scale along the parent's own axes, without the parent's turn or reflection.
    case Inherit::NoRotationOrReflection:
        return Turned(parentRotation) * Scaled(std::abs(parentScaleX), std::abs(parentScaleY)) *
               Turned(-parentRotation) * local;
    // The direction the parent turns the child's own rotation to, at the child's own lengths;
    // the y axis a quarter turn on from the x axis, the other way round when the parent
    // reflects and the mode keeps reflection.
    case Inherit::NoScale:
    case Inherit::NoScaleOrReflection:
    {
        const float r = rotation * std::numbers::pi_v<float> / 180.f;
        float ux = parent.a * std::cos(r) + parent.b * std::sin(r);
        float uy = parent.c * std::cos(r) + parent.d * std::sin(r);
        const float length = std::hypot(ux, uy);
        ux /= length;
        uy /= length;
        const bool reflected = parent.a * parent.d - parent.b * parent.c < 0.f;
        const float side = mode == Inherit::NoScale && reflected ? -1.f : 1.f;
        return {ux * scaleX, -uy * side * scaleY, uy * scaleX, ux * side * scaleY};
    }
    }
    return {};
}

TEST_F(SkeletonPoseTest, EveryInheritModeTakesWhatItsRuleSaysWhetherYRunsUpOrDown)
{
    const Inherit modes[] = {Inherit::Normal, Inherit::OnlyTranslation, Inherit::NoRotationOrReflection,
                             Inherit::NoScale, Inherit::NoScaleOrReflection};
    const struct
    {
        const char* parent;
        float rotation, scaleX, scaleY;
    } parents[] = {{"turned and doubled", 30.f, 2.f, 2.f},
                   {"flipped", 0.f, -1.f, 1.f},
                   {"turned and stretched", 30.f, 2.f, 0.5f},
                   {"turned, enlarged and mirrored", 120.f, 1.5f, -1.5f}};
    constexpr float kX = 10.f, kY = 5.f, kRotation = 20.f, kScaleX = 1.2f, kScaleY = 0.8f;
    for (const auto& p : parents)
        for (const Inherit mode : modes)
            for (const bool yDown : {false, true})
            {
                SCOPED_TRACE(::testing::Message() << p.parent << ", mode " << int(mode) << (yDown ? ", y down" : ", y up"));
                auto data = std::make_shared<SkeletonData>();
                data->bones.resize(2);
                data->bones[0] = {.name = "parent", .rotation = p.rotation, .scaleX = p.scaleX, .scaleY = p.scaleY};
                data->bones[1] = {.name = "child", .parent = 0, .x = kX, .y = kY, .rotation = kRotation,
                                  .scaleX = kScaleX, .scaleY = kScaleY, .inherit = mode};
                Bone::SetYDown(yDown);
                Skeleton skeleton(data);
                skeleton.UpdateWorldTransform(Physics::None);
                Bone::SetYDown(false);
                const Bone& child = skeleton.GetBones()[1];
                const Axes parent = Turned(p.rotation) * Scaled(p.scaleX, p.scaleY);
                // Drawn with y down, the world is the one with y up seen upside down.
                const float flip = yDown ? -1.f : 1.f;
                const Axes expected =
                    Scaled(1.f, flip) * ChildAxes(mode, p.rotation, p.scaleX, p.scaleY, kRotation, kScaleX, kScaleY);
                EXPECT_NEAR(child.worldX, parent.a * kX + parent.b * kY, 1e-4f);
                EXPECT_NEAR(child.worldY, flip * (parent.c * kX + parent.d * kY), 1e-4f);
                EXPECT_NEAR(child.a, expected.a, 1e-5f);
                EXPECT_NEAR(child.b, expected.b, 1e-5f);
                EXPECT_NEAR(child.c, expected.c, 1e-5f);
                EXPECT_NEAR(child.d, expected.d, 1e-5f);
            }
}

TEST_F(SkeletonPoseTest, ATransformConstraintMovesItsBonesToTheTarget)
{
    const auto data = ReadJson(R"({"bones": [{"name": "root"}, {"name": "target", "parent": "root", "x": 30, "y": 10, "rotation": 45},
      {"name": "follower", "parent": "root", "x": -10}],
      "transform": [{"name": "copy", "bones": ["follower"], "target": "target", "rotation": 15, "x": 5,
                     "mixScaleX": 0, "mixScaleY": 0, "mixShearY": 0}],
      "animations": {"half": {"transform": {"copy": [{"mixRotate": 0.5, "mixX": 0.5, "mixY": 0.5, "mixScaleX": 0,
                                                      "mixScaleY": 0, "mixShearY": 0}]}}}})");
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    skeleton.UpdateWorldTransform(Physics::Update);
    const Bone& follower = skeleton.GetBones()[2];
    // The target's point 5 along its 45-degree axis, and its rotation plus 15.
    const float offset = 5.f * std::sqrt(0.5f);
    EXPECT_NEAR(follower.worldX, 30.f + offset, 1e-4f);
    EXPECT_NEAR(follower.worldY, 10.f + offset, 1e-4f);
    EXPECT_NEAR(follower.WorldRotationX(), 60.f, 1e-3f);
    // A key mixing half way.
    AnimationState::ApplyAnimation(*data->FindAnimation("half"), 0.f, false, skeleton, 1.f, true);
    skeleton.UpdateWorldTransform(Physics::Update);
    EXPECT_NEAR(follower.worldX, (-10.f + 30.f + offset) / 2.f, 1e-4f);
    EXPECT_NEAR(follower.WorldRotationX(), 30.f, 1e-3f);
}

TEST_F(SkeletonPoseTest, DeformKeysMoveMeshVerticesAndSkinsSwitchAttachments)
{
    const auto data = ReadJson(R"({"bones": [{"name": "root"}],
      "slots": [{"name": "s", "bone": "root", "attachment": "m"}],
      "skins": [{"name": "default", "attachments": {"s": {"m": {"type": "mesh", "uvs": [0, 0, 1, 0, 0, 1],
                  "triangles": [0, 1, 2], "vertices": [0, 0, 10, 0, 0, 10]}}}},
                {"name": "big", "attachments": {"s": {"m": {"type": "mesh", "uvs": [0, 0, 1, 0, 0, 1],
                  "triangles": [0, 1, 2], "vertices": [0, 0, 20, 0, 0, 20]}}}}],
      "animations": {"stretch": {"attachments": {"default": {"s": {"m": {"deform": [
        {"time": 0}, {"time": 1, "offset": 2, "vertices": [10, 0]}]}}}}}}})");
    ASSERT_TRUE(data);
    Skeleton skeleton(data);
    std::vector<float> world;
    AnimationState::ApplyAnimation(*data->FindAnimation("stretch"), 0.5f, false, skeleton, 1.f, true);
    skeleton.UpdateWorldTransform(Physics::Update);
    SkeletonRenderer::ComputeWorldVertices(skeleton, skeleton.GetSlots()[0], *skeleton.GetSlots()[0].attachment, world);
    ExpectNear(world, {0, 0, 15, 0, 0, 10});

    ASSERT_TRUE(skeleton.SetSkin("big"));
    EXPECT_FALSE(skeleton.SetSkin("nope"));
    skeleton.SetToSetupPose();
    SkeletonRenderer::ComputeWorldVertices(skeleton, skeleton.GetSlots()[0], *skeleton.GetSlots()[0].attachment, world);
    ExpectNear(world, {0, 0, 20, 0, 0, 20}); // the skin's attachment before the default's
}

constexpr const char* kTracksJson = R"({"bones": [{"name": "a"}],
  "events": {"step": {"int": 1}, "shout": {"string": "hey"}},
  "animations": {
    "walk": {"bones": {"a": {"translate": [{"time": 0, "x": 0}, {"time": 1, "x": 100}]}},
             "events": [{"time": 0.75, "name": "shout"}, {"time": 0.25, "name": "step", "int": 2}]},
    "wave": {"bones": {"a": {"rotate": [{"time": 0, "value": 30}, {"time": 0.5, "value": 60}]}}},
    "jump": {"bones": {"a": {"translate": [{"time": 0, "y": 10}]}}}}})";

TEST_F(SkeletonPoseTest, TracksLayerAndEveryPairHasItsMix)
{
    const auto data = ReadJson(kTracksJson);
    ASSERT_TRUE(data);
    auto mixing = std::make_shared<AnimationStateData>(data);
    mixing->SetDefaultMix(0.5f);
    ASSERT_TRUE(mixing->SetMix("walk", "jump", 0.f));
    EXPECT_FALSE(mixing->SetMix("walk", "nope", 1.f));
    EXPECT_FLOAT_EQ(mixing->GetMix(data->FindAnimation("walk"), data->FindAnimation("wave")), 0.5f);
    AnimationState state(mixing);
    Skeleton skeleton(data);
    ASSERT_TRUE(state.SetAnimation(0, data->FindAnimation("walk"), true));
    ASSERT_TRUE(state.SetAnimation(1, data->FindAnimation("wave"), false));
    state.Update(0.5f);
    state.Apply(skeleton);
    const Bone& bone = skeleton.GetBones()[0];
    EXPECT_NEAR(bone.x, 50.f, 1e-4f) << "track 0's translation";
    EXPECT_NEAR(bone.rotation, 60.f, 1e-4f) << "track 1's rotation over it";
    // Walk to jump has no mix: the switch is at once.
    ASSERT_TRUE(state.SetAnimation(0, data->FindAnimation("jump"), true));
    EXPECT_EQ(state.GetPrevious(), nullptr);
    state.Update(0.f);
    state.Apply(skeleton);
    EXPECT_NEAR(bone.x, 0.f, 1e-4f);
    EXPECT_NEAR(bone.y, 10.f, 1e-4f);
    state.ClearTrack(1);
    state.Apply(skeleton);
    EXPECT_NEAR(bone.rotation, 0.f, 1e-4f);
}

TEST_F(SkeletonPoseTest, EventsAndCompletionsInTimeOrder)
{
    const auto data = ReadJson(kTracksJson);
    ASSERT_TRUE(data);
    AnimationState state(std::make_shared<AnimationStateData>(data));
    Skeleton skeleton(data);
    std::vector<std::string> heard;
    state.SetListener([&heard](const AnimationEvent& e) {
        heard.push_back(e.kind == AnimationEvent::Kind::Complete ? "complete " + e.animation->name
                                                                 : e.event->stringValue + std::to_string(e.event->intValue));
    });
    ASSERT_TRUE(state.SetAnimation(0, data->FindAnimation("walk"), true));
    ASSERT_TRUE(state.SetAnimation(1, data->FindAnimation("wave"), false));
    state.Update(0.3f);
    EXPECT_EQ(heard, (std::vector<std::string>{"2"})) << "the key's own int";
    // Past the end of wave (0.5) and of a walk loop (1.0), into the next loop's first key.
    state.Update(1.f);
    EXPECT_EQ(heard, (std::vector<std::string>{"2", "complete wave", "hey0", "complete walk", "2"}));
    EXPECT_EQ(state.TakeEvents().size(), 5u);
    EXPECT_TRUE(state.TakeEvents().empty());
    // The ended wave holds its last pose and completes once.
    state.Update(1.f);
    state.Apply(skeleton);
    EXPECT_NEAR(skeleton.GetBones()[0].rotation, 60.f, 1e-4f);
    EXPECT_TRUE(state.GetCurrent(1)->complete);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "complete wave"), 1);
}

} // namespace
