// Skeletons posed as the animation tool poses them, checked on the tool's own exports
// (the shared skeleton-exports folder) and on the smallest JSON that shows a rule: every
// JSON export loads; the tank's tread links stay on their path; the coin's clipping keeps
// the shine inside the coin; physics gravity and wind act at the data's reference scale;
// linked meshes find a parent in another skin and deform keys reach a named skin's meshes;
// a physics step count from a broken clock is no undefined conversion.

#include "sprites/skeleton/AnimationState.h"
#include "sprites/skeleton/Atlas.h"
#include "sprites/skeleton/Skeleton.h"
#include "sprites/skeleton/SkeletonData.h"
#include "sprites/skeleton/SkeletonJson.h"
#include "sprites/skeleton/SkeletonRenderer.h"
#include "support/FileBytes.h"
#include "support/SkeletonExports.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace krw::skeleton;

namespace skeletontoolpose {

// A JSON export read with its atlas (pages without texture: only the regions matter here).
struct LoadedExport
{
    std::unique_ptr<Atlas> atlas;
    std::shared_ptr<SkeletonData> data;
    std::string error;
    std::vector<std::string> skipped;
};

LoadedExport LoadExport(const std::filesystem::path& json, const std::filesystem::path& atlas)
{
    LoadedExport loaded;
    const std::optional<std::string> atlasText = krwtest::ReadFileBytes(atlas);
    const std::optional<std::string> text = krwtest::ReadFileBytes(json);
    if (!atlasText || !text)
    {
        loaded.error = "the export's files are missing";
        return loaded;
    }
    loaded.atlas = Atlas::Read(atlasText->data(), int32_t(atlasText->size()), "", nullptr, loaded.error);
    if (!loaded.atlas)
        return loaded;
    SkeletonJson reader(loaded.atlas.get());
    loaded.data = reader.ReadSkeletonData(*text);
    loaded.error = reader.GetError();
    loaded.skipped = reader.GetSkipped();
    return loaded;
}

// The character's JSON export of the version ("4.2", "tank", "tank-pro").
LoadedExport LoadExport(const char* version, const char* character, const char* name)
{
    const std::filesystem::path folder = krwtest::SkeletonExportsDir() / version / character;
    return LoadExport(folder / (std::string(name) + ".json"), folder / (std::string(character) + ".atlas"));
}

std::shared_ptr<SkeletonData> ReadJson(const std::string& json)
{
    SkeletonJson reader(nullptr);
    std::shared_ptr<SkeletonData> data = reader.ReadSkeletonData(json);
    EXPECT_TRUE(data) << reader.GetError();
    return data;
}

// The vertex attachment's world vertices in the current pose (deformed when the slot is).
std::vector<float> WorldVertices(const Skeleton& skeleton, const Slot& slot, const Attachment& attachment)
{
    std::vector<float> world;
    if (attachment.bones.empty())
    {
        const Bone& bone = skeleton.GetBones()[size_t(slot.data->bone)];
        const std::vector<float>& local =
            slot.deform.size() == attachment.vertices.size() ? slot.deform : attachment.vertices;
        for (size_t i = 0; i + 1 < local.size(); i += 2)
            world.insert(world.end(), {bone.a * local[i] + bone.b * local[i + 1] + bone.worldX,
                                       bone.c * local[i] + bone.d * local[i + 1] + bone.worldY});
        return world;
    }
    size_t v = 0;
    for (size_t b = 0; b < attachment.bones.size();)
    {
        const int32_t count = attachment.bones[b++];
        float x = 0.f, y = 0.f;
        for (int32_t k = 0; k < count; ++k, ++b, v += 3)
        {
            const Bone& bone = skeleton.GetBones()[size_t(attachment.bones[b])];
            const float vx = attachment.vertices[v], vy = attachment.vertices[v + 1], w = attachment.vertices[v + 2];
            x += (bone.a * vx + bone.b * vy + bone.worldX) * w;
            y += (bone.c * vx + bone.d * vy + bone.worldY) * w;
        }
        world.insert(world.end(), {x, y});
    }
    return world;
}

// Points along a path attachment's Bézier curves, closely spaced.
std::vector<std::pair<float, float>> SamplePath(const std::vector<float>& world, bool closed)
{
    std::vector<std::pair<float, float>> points;
    const size_t vertices = world.size() / 6;
    const size_t curves = closed ? vertices : vertices - 1;
    for (size_t c = 0; c < curves; ++c)
    {
        const size_t a = c, b = (c + 1) % vertices;
        const float p[8] = {world[6 * a + 2], world[6 * a + 3], world[6 * a + 4], world[6 * a + 5],
                            world[6 * b + 0], world[6 * b + 1], world[6 * b + 2], world[6 * b + 3]};
        for (int s = 0; s < 400; ++s)
        {
            const float t = float(s) / 400.f, u = 1.f - t;
            const float w0 = u * u * u, w1 = 3.f * u * u * t, w2 = 3.f * u * t * t, w3 = t * t * t;
            points.emplace_back(w0 * p[0] + w1 * p[2] + w2 * p[4] + w3 * p[6],
                                w0 * p[1] + w1 * p[3] + w2 * p[5] + w3 * p[7]);
        }
    }
    return points;
}

float DistanceToPoints(float x, float y, const std::vector<std::pair<float, float>>& points)
{
    float best = std::numeric_limits<float>::max();
    for (const auto& [px, py] : points)
        best = std::min(best, std::hypot(px - x, py - y));
    return best;
}

// Inside the polygon (x, y pairs), or within tolerance of its edge.
bool InsidePolygon(float x, float y, const std::vector<float>& polygon, float tolerance)
{
    bool inside = false;
    const size_t n = polygon.size() / 2;
    float nearest = std::numeric_limits<float>::max();
    for (size_t i = 0, j = n - 1; i < n; j = i++)
    {
        const float xi = polygon[2 * i], yi = polygon[2 * i + 1], xj = polygon[2 * j], yj = polygon[2 * j + 1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
        const float ex = xj - xi, ey = yj - yi;
        const float along = std::clamp(((x - xi) * ex + (y - yi) * ey) / (ex * ex + ey * ey), 0.f, 1.f);
        nearest = std::min(nearest, std::hypot(xi + along * ex - x, yi + along * ey - y));
    }
    return inside || nearest <= tolerance;
}

class SkeletonToolPoseTest : public ::testing::Test
{
protected:
    void SetUp() override { Bone::SetYDown(false); }
};

TEST_F(SkeletonToolPoseTest, EveryJsonExportLoadsWithItsAtlas)
{
    KRW_NEEDS_SKELETON_EXPORTS();
    const std::vector<krwtest::SkeletonExport> files = krwtest::SkeletonExportFiles();
    ASSERT_FALSE(files.empty());
    for (const krwtest::SkeletonExport& file : files)
    {
        const LoadedExport loaded = LoadExport(file.json, file.atlas);
        const std::string name = file.Label();
        ASSERT_TRUE(loaded.data) << name << ": " << loaded.error;
        EXPECT_TRUE(loaded.skipped.empty()) << name << " skipped " << loaded.skipped.front();
        EXPECT_FALSE(loaded.data->animations.empty()) << name;
        // Every animation poses without leaving a bone off the map.
        Skeleton skeleton(loaded.data);
        for (const Animation& animation : loaded.data->animations)
            for (const float time : {0.f, animation.duration * 0.5f, animation.duration})
            {
                skeleton.SetToSetupPose();
                AnimationState::ApplyAnimation(animation, time, false, skeleton, 1.f, true, std::nullopt);
                skeleton.UpdateWorldTransform(Physics::Pose);
                for (const Bone& bone : skeleton.GetBones())
                    ASSERT_TRUE(std::isfinite(bone.worldX) && std::isfinite(bone.worldY))
                        << name << " " << animation.name << " at " << time << ": bone " << bone.data->name;
            }
    }
}

TEST_F(SkeletonToolPoseTest, ConstraintsApplyInTheOrderTheFileGives)
{
    // An IK constraint aims the bone up at its target (90 degrees); a transform constraint
    // turns it as its target bone is turned (30 degrees) and a path constraint along its
    // path (0 degrees). Whichever comes last by its "order", not by its place in the file,
    // decides the bone's turn.
    const struct
    {
        int32_t ik, transform, path;
        float rotation;
    } cases[] = {{0, 1, 2, 0.f}, {0, 2, 1, 30.f}, {2, 1, 0, 90.f}, {1, 0, 2, 0.f}, {2, 0, 1, 90.f}};
    for (const auto& c : cases)
    {
        const auto data = ReadJson(fmt::format(R"({{"bones": [{{"name": "root"}},
          {{"name": "up", "parent": "root", "y": 50}}, {{"name": "turned", "parent": "root", "rotation": 30}},
          {{"name": "arm", "parent": "root", "length": 10}}],
          "slots": [{{"name": "path", "bone": "root", "attachment": "path"}}],
          "ik": [{{"name": "aim", "order": {}, "bones": ["arm"], "target": "up"}}],
          "transform": [{{"name": "copy", "order": {}, "bones": ["arm"], "target": "turned", "mixX": 0, "mixScaleX": 0,
                          "mixShearY": 0}}],
          "path": [{{"name": "follow", "order": {}, "bones": ["arm"], "target": "path", "mixX": 0}}],
          "skins": [{{"name": "default", "attachments": {{"path": {{"path": {{"type": "path", "vertexCount": 6,
            "lengths": [100], "vertices": [0, 0, 0, 0, 33, 0, 66, 0, 100, 0, 100, 0]}}}}}}}}]}})",
                                               c.ik, c.transform, c.path));
        ASSERT_TRUE(data);
        Skeleton skeleton(data);
        skeleton.UpdateWorldTransform(Physics::Pose);
        EXPECT_NEAR(skeleton.GetBones()[3].WorldRotationX(), c.rotation, 0.01f)
            << "IK " << c.ik << ", transform " << c.transform << ", path " << c.path;
    }
}

TEST_F(SkeletonToolPoseTest, EveryFeatureTheToolWritesIsRead)
{
    // One skeleton in the tool's 4.2 JSON shape with what the shared characters lack:
    // sequences, three skins (skin bones and constraints, a linked mesh on another skin's
    // mesh, attachments named apart from their keys), physics of every kind with global
    // marks and the reference scale, inherit, alpha, rgb and rgba2 keys, every constraint
    // timeline, deform keys of a named skin's linked mesh and a clipping's, events with audio.
    const std::optional<std::string> json = krwtest::ReadSourceFile("fuzz/corpus/skeleton/tool_features.json");
    ASSERT_TRUE(json);
    SkeletonJson reader(nullptr);
    const std::shared_ptr<SkeletonData> data = reader.ReadSkeletonData(*json);
    ASSERT_TRUE(data) << reader.GetError();
    EXPECT_TRUE(reader.GetSkipped().empty()) << reader.GetSkipped().front();
    const SkeletonData& d = *data;
    const Skin* fancy = d.FindSkin("fancy");
    const Skin* plain = d.FindSkin("plain");
    ASSERT_TRUE(fancy && plain && d.DefaultSkin());
    const int32_t body = d.FindSlot("body");
    const Attachment* fancyBody = fancy->Find(body, "body");
    const Attachment* head = d.DefaultSkin()->Find(d.FindSlot("head"), "head");
    const Attachment* mask = d.DefaultSkin()->Find(d.FindSlot("mask"), "mask");
    const Attachment* wire = d.DefaultSkin()->Find(d.FindSlot("wire"), "wire");
    ASSERT_TRUE(fancyBody && head && mask && wire);
    const Animation* idle = d.FindAnimation("idle");
    ASSERT_TRUE(idle);
    const auto count = [idle](TimelineType type) {
        return std::count_if(idle->timelines.begin(), idle->timelines.end(),
                             [type](const Timeline& t) { return t.type == type; });
    };
    const struct
    {
        const char* what;
        bool holds;
    } checks[] = {
        {"reference scale", d.referenceScale == 50.f},
        {"inherit modes", d.bones[3].inherit == Inherit::NoScale && d.bones[8].inherit == Inherit::OnlyTranslation},
        {"skin bone and constraint", d.bones[4].skinRequired && fancy->bones == std::vector<int32_t>{4} &&
                                         fancy->physics == std::vector<int32_t>{1} && d.physics[1].skinRequired},
        {"tint black", d.slots[1].hasDarkColor},
        {"IK flags", d.ik[0].bendDirection == -1 && d.ik[0].compress && d.ik[0].stretch && d.ik[0].uniform &&
                         d.ik[0].softness == 2.f && d.ik[0].order == 3},
        {"transform local relative", d.transform[0].local && d.transform[0].relative && d.transform[0].mixY == 0.25f &&
                                         d.transform[0].mixScaleY == 0.75f},
        {"path modes", d.path[0].positionMode == PositionMode::Fixed &&
                           d.path[0].spacingMode == SpacingMode::Proportional &&
                           d.path[0].rotateMode == RotateMode::ChainScale && d.path[0].mixY == 0.7f},
        {"physics values", d.physics[0].scaleX == 0.3f && d.physics[0].shearX == 0.2f && d.physics[0].limit == 400.f &&
                               std::abs(d.physics[0].step - 1.f / 30.f) < 1e-7f && d.physics[0].massInverse == 0.5f &&
                               d.physics[0].wind == 1.5f && d.physics[0].mix == 0.8f},
        {"physics global marks", d.physics[0].inertiaGlobal && d.physics[0].strengthGlobal &&
                                     d.physics[0].dampingGlobal && d.physics[0].massGlobal && d.physics[0].windGlobal &&
                                     d.physics[0].gravityGlobal && d.physics[0].mixGlobal &&
                                     d.physics[1].windGlobal && !d.physics[1].gravityGlobal},
        {"linked mesh on the default skin's mesh", fancyBody->type == AttachmentType::LinkedMesh &&
                                                       fancyBody->vertices ==
                                                           d.DefaultSkin()->Find(body, "body")->vertices &&
                                                       fancyBody->timelineAttachment == "body" &&
                                                       fancyBody->path == "green"},
        {"linked mesh naming its parent's skin", plain->Find(body, "body") &&
                                                     plain->Find(body, "body")->triangles.size() == 6},
        {"named region",
         fancy->Find(d.FindSlot("hat"), "hat") && fancy->Find(d.FindSlot("hat"), "hat")->path == "blue"},
        {"sequence", head->sequence.count == 3 && head->sequence.digits == 2 && head->sequence.setupIndex == 1},
        {"clipping end", mask->endSlot == d.FindSlot("flag")},
        {"path lengths", !wire->constantSpeed && !wire->closed && wire->lengths.size() == 2},
        {"event audio", d.events[0].audioPath == "step.ogg" && d.events[0].balance == -0.25f},
        {"bone keys", count(TimelineType::Rotate) == 1 && count(TimelineType::TranslateX) == 1 &&
                          count(TimelineType::ScaleY) == 1 && count(TimelineType::ShearX) == 1 &&
                          count(TimelineType::Inherit) == 1},
        {"slot keys",
         count(TimelineType::Rgba2) == 1 && count(TimelineType::Alpha) == 1 && count(TimelineType::Rgb) == 1},
        {"constraint keys", count(TimelineType::IkConstraint) == 1 && count(TimelineType::TransformConstraint) == 1 &&
                                count(TimelineType::PathPosition) == 1 && count(TimelineType::PathSpacing) == 1 &&
                                count(TimelineType::PathMix) == 1},
        {"physics keys", count(TimelineType::PhysicsInertia) == 1 && count(TimelineType::PhysicsMass) == 1 &&
                             count(TimelineType::PhysicsWind) == 2 && count(TimelineType::PhysicsReset) == 2},
        {"deform and sequence keys", count(TimelineType::Deform) == 2 && count(TimelineType::Sequence) == 1},
        {"draw order and event keys", count(TimelineType::DrawOrder) == 1 && count(TimelineType::Event) == 1},
    };
    for (const auto& check : checks)
        EXPECT_TRUE(check.holds) << check.what;

    // It plays in every skin with physics, every bone placed.
    for (const char* skin : {"default", "fancy", "plain"})
    {
        Skeleton skeleton(data);
        ASSERT_TRUE(skeleton.SetSkin(skin));
        auto mixing = std::make_shared<AnimationStateData>(data);
        AnimationState state(mixing);
        state.SetAnimation(0, idle, true);
        SkeletonRenderer renderer;
        for (int i = 0; i < 20; ++i)
        {
            state.Update(0.05f);
            state.Apply(skeleton);
            skeleton.Update(0.05f);
            skeleton.UpdateWorldTransform(Physics::Update);
            for (const Bone& bone : skeleton.GetBones())
                ASSERT_TRUE(std::isfinite(bone.worldX) && std::isfinite(bone.worldY)) << skin << " " << bone.data->name;
            renderer.Render(skeleton);
        }
    }
}

TEST_F(SkeletonToolPoseTest, TankTreadLinksStayOnTheirPathLinkToLink)
{
    KRW_NEEDS_SKELETON_EXPORTS();
    // The treads' path constraint (position a share of the path, chain rotation, length
    // spacing) starts the first link at its position along the closed path its slot shows
    // and each further link where the one before it ends, aimed at the next place along the
    // path: in the setup pose and while "drive" moves the position, with y up and y down.
    for (const bool yDown : {false, true})
        for (const char* version : {"4.1", "4.2"})
        {
            Bone::SetYDown(yDown);
            const LoadedExport loaded = LoadExport(version, "tank", "tank-pro");
            ASSERT_TRUE(loaded.data) << version << ": " << loaded.error;
            const SkeletonData& data = *loaded.data;
            ASSERT_EQ(data.path.size(), 1u);
            const PathConstraintData& constraint = data.path[0];
            ASSERT_EQ(constraint.positionMode, PositionMode::Percent);
            const Animation* drive = data.FindAnimation("drive");
            ASSERT_TRUE(drive);
            Skeleton skeleton(loaded.data);
            for (const float time : {-1.f, 1.f, 2.5f, 4.f})
            {
                const std::string where = fmt::format("{} y {} at {}", version, yDown ? "down" : "up", time);
                skeleton.SetToSetupPose();
                if (time >= 0.f)
                    AnimationState::ApplyAnimation(*drive, time, true, skeleton, 1.f, true, std::nullopt);
                skeleton.UpdateWorldTransform(Physics::Pose);
                const Slot& pathSlot = skeleton.GetSlots()[size_t(constraint.target)];
                ASSERT_TRUE(pathSlot.attachment && pathSlot.attachment->type == AttachmentType::Path);
                const std::vector<std::pair<float, float>> path =
                    SamplePath(WorldVertices(skeleton, pathSlot, *pathSlot.attachment), pathSlot.attachment->closed);

                // The first link at the position's share of the path's length, from its start.
                std::vector<float> along(path.size(), 0.f);
                for (size_t i = 1; i < path.size(); ++i)
                    along[i] = along[i - 1] + std::hypot(path[i].first - path[i - 1].first,
                                                         path[i].second - path[i - 1].second);
                const float total = along.back() + std::hypot(path.front().first - path.back().first,
                                                              path.front().second - path.back().second);
                const float share = skeleton.GetPathConstraints()[0].position;
                const float distance = std::fmod(share - std::floor(share), 1.f) * total;
                const size_t at = size_t(std::lower_bound(along.begin(), along.end(), distance) - along.begin()) %
                                  path.size();
                const Bone& first = skeleton.GetBones()[size_t(constraint.bones[0])];
                EXPECT_LT(std::hypot(first.worldX - path[at].first, first.worldY - path[at].second), 1.f)
                    << where << ": the first link is not at " << share << " of the path";

                const std::vector<int32_t>& links = constraint.bones;
                for (size_t i = 0; i < links.size(); ++i)
                {
                    const Bone& link = skeleton.GetBones()[size_t(links[i])];
                    // A straight link across a curve ends a little past the path (its length
                    // less the chord of its arc), well under a link's length of 82.
                    EXPECT_LT(DistanceToPoints(link.worldX, link.worldY, path), 12.f)
                        << where << ": " << link.data->name << " off the path";
                    if (i + 1 == links.size())
                        continue;
                    const Bone& next = skeleton.GetBones()[size_t(links[i + 1])];
                    const float length = link.data->length;
                    const float tipX = link.worldX + link.a * length, tipY = link.worldY + link.c * length;
                    EXPECT_LT(std::hypot(tipX - next.worldX, tipY - next.worldY), 2.f)
                        << where << ": " << next.data->name << " does not start where " << link.data->name
                        << " ends";
                }
            }
        }
}

TEST_F(SkeletonToolPoseTest, CoinShineIsClippedToTheCoinAsItCrosses)
{
    KRW_NEEDS_SKELETON_EXPORTS();
    // The clipping attachment's end slot is its own slot: it clips every slot drawn after
    // it. Only the clipping and the shine are shown, so every drawn vertex is the shine's.
    for (const char* version : {"4.1", "4.2"})
    {
        const LoadedExport loaded = LoadExport(version, "coin", "coin-pro");
        ASSERT_TRUE(loaded.data) << version << ": " << loaded.error;
        const SkeletonData& data = *loaded.data;
        const int32_t clipSlot = data.FindSlot("clipping");
        const int32_t shineSlot = data.FindSlot("shine");
        ASSERT_GE(clipSlot, 0);
        ASSERT_GE(shineSlot, 0);
        const Animation* animation = data.FindAnimation("animation");
        ASSERT_TRUE(animation);
        Skeleton skeleton(loaded.data);
        SkeletonRenderer renderer;
        size_t drawn = 0;
        for (float time = 0.f; time <= animation->duration; time += animation->duration / 40.f)
        {
            skeleton.SetToSetupPose();
            AnimationState::ApplyAnimation(*animation, time, true, skeleton, 1.f, true, std::nullopt);
            skeleton.UpdateWorldTransform(Physics::Pose);
            for (Slot& slot : skeleton.GetSlots())
                if (&slot != &skeleton.GetSlots()[size_t(clipSlot)] && &slot != &skeleton.GetSlots()[size_t(shineSlot)])
                    slot.attachment = nullptr;
            const Slot& clip = skeleton.GetSlots()[size_t(clipSlot)];
            ASSERT_TRUE(clip.attachment && clip.attachment->type == AttachmentType::Clipping);
            ASSERT_EQ(clip.attachment->endSlot, clipSlot);
            const std::vector<float> polygon = WorldVertices(skeleton, clip, *clip.attachment);
            for (const RenderCommand& command : renderer.Render(skeleton))
                for (int32_t v = 0; v < command.vertexCount; ++v, ++drawn)
                    ASSERT_TRUE(InsidePolygon(command.positions[2 * size_t(v)], command.positions[2 * size_t(v) + 1],
                                              polygon, 0.05f))
                        << version << " at " << time << ": shine vertex " << v << " at ("
                        << command.positions[2 * size_t(v)] << ", " << command.positions[2 * size_t(v) + 1]
                        << ") outside the coin";
        }
        // The shine crosses the coin: some of it is drawn.
        EXPECT_GT(drawn, 0u) << version;
    }
}

TEST_F(SkeletonToolPoseTest, PhysicsGravityAndWindActAtTheReferenceScale)
{
    // A bone on a physics constraint with no spring and no damping falls (and drifts) freely:
    // after n steps of dt its lag is force * dt^2 * n (n + 1) / 2, where force is gravity
    // (or wind) times the reference scale over the mass. One second at 64 steps a second is
    // 64 whole steps.
    const struct
    {
        const char* skeleton;
        const char* constraint;
    } cases[] = {
        {R"("spine": "4.2.22", "referenceScale": 100)", R"("gravity": 9.8, "mass": 1)"},
        {R"("spine": "4.2.22", "referenceScale": 40)", R"("wind": 3, "gravity": -2, "mass": 2)"},
        {R"("spine": "4.2.22")", R"("gravity": 1.5, "wind": -1)"},
        {R"("spine": "4.2.22", "referenceScale": 250)", R"("wind": 0.5, "mass": 0.5)"},
    };
    for (const auto& c : cases)
    {
        const auto data = ReadJson(fmt::format(R"({{"skeleton": {{{}}}, "bones": [{{"name": "root"}},
          {{"name": "weight", "parent": "root", "x": 10, "y": 20}}],
          "physics": [{{"name": "fall", "bone": "weight", "x": 1, "y": 1, "fps": 64, "strength": 0, "damping": 1,
                        "inertia": 1, {}}}]}})",
                                               c.skeleton, c.constraint));
        ASSERT_TRUE(data);
        const PhysicsConstraintData& physics = data->physics[0];
        Skeleton skeleton(data);
        skeleton.UpdateWorldTransform(Physics::Update);
        const float startX = skeleton.GetBones()[1].worldX, startY = skeleton.GetBones()[1].worldY;
        skeleton.Update(1.f);
        skeleton.UpdateWorldTransform(Physics::Update);
        const float steps = std::round(1.f / physics.step);
        const float fallen = physics.step * physics.step * steps * (steps + 1.f) / 2.f * physics.massInverse *
                             data->referenceScale;
        const Bone& weight = skeleton.GetBones()[1];
        EXPECT_NEAR(weight.worldX - startX, physics.wind * fallen, 1e-3f * (1.f + std::abs(physics.wind * fallen)))
            << c.skeleton << " " << c.constraint;
        EXPECT_NEAR(weight.worldY - startY, -physics.gravity * fallen,
                    1e-3f * (1.f + std::abs(physics.gravity * fallen)))
            << c.skeleton << " " << c.constraint;
    }
}

TEST_F(SkeletonToolPoseTest, PhysicsFromABrokenClockTakesNoStepsAndStaysFinite)
{
    // A clock that is not a number (or runs to infinity) gives no simulation steps, rather
    // than a step count converted from a NaN.
    const auto data = ReadJson(R"({"skeleton": {"spine": "4.2"}, "bones": [{"name": "root"},
      {"name": "weight", "parent": "root", "y": 20, "length": 10}],
      "physics": [{"name": "fall", "bone": "weight", "x": 1, "y": 1, "rotate": 1, "gravity": 9.8}]})");
    ASSERT_TRUE(data);
    // Not a number: no steps, the bone stays where its pose puts it. Infinitely late: at
    // most one second's steps, then none from infinity less infinity.
    for (const float broken : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        Skeleton skeleton(data);
        skeleton.UpdateWorldTransform(Physics::Update);
        for (int i = 0; i < 3; ++i)
        {
            skeleton.Update(broken);
            skeleton.UpdateWorldTransform(Physics::Update);
        }
        const Bone& weight = skeleton.GetBones()[1];
        EXPECT_TRUE(std::isfinite(weight.worldX) && std::isfinite(weight.worldY) && std::isfinite(weight.a))
            << broken;
        if (std::isnan(broken))
        {
            EXPECT_NEAR(weight.worldX, 0.f, 1e-4f);
            EXPECT_NEAR(weight.worldY, 20.f, 1e-4f);
        }
    }
}

TEST_F(SkeletonToolPoseTest, PhysicsValuesThatAreNoNumbersNeverBecomeStepCountsOrPoses)
{
    // Data filled past the readers' checks (as a damaged binary file could once give it): a
    // step, limit, force or damping that is not a number, or a step so small that a second
    // holds more steps than an integer does. Each update takes at most a second's bounded
    // steps, and a simulation that is not a number leaves the bone where its animation puts
    // it (it starts afresh) instead of handing the drawing a pose that is not a number.
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        void (*spoil)(SkeletonData&);
        // The bone stays where it hangs; else it first falls under gravity, by a finite amount.
        bool stays;
    } cases[] = {
        {"step", [](SkeletonData& d) { d.physics[0].step = kNan; }, true},
        {"tiny step", [](SkeletonData& d) { d.physics[0].step = 1e-30f; }, true},
        {"infinite step", [](SkeletonData& d) { d.physics[0].step = std::numeric_limits<float>::infinity(); }, true},
        {"gravity", [](SkeletonData& d) { d.physics[0].gravity = kNan; }, true},
        {"damping", [](SkeletonData& d) { d.physics[0].damping = kNan; }, true},
        {"reference scale", [](SkeletonData& d) { d.referenceScale = kNan; }, true},
        {"limit", [](SkeletonData& d) { d.physics[0].limit = kNan; }, false},
    };
    for (const auto& c : cases)
    {
        auto data = std::make_shared<SkeletonData>();
        data->bones = {BoneData{.name = "root"}, BoneData{.name = "weight", .parent = 0, .y = 20.f, .length = 10.f}};
        data->physics = {PhysicsConstraintData{.name = "fall", .bone = 1, .x = 1.f, .y = 1.f, .rotate = 1.f,
                                               .gravity = 9.8f}};
        c.spoil(*data);
        Skeleton skeleton(data);
        for (const float delta : {0.f, 0.25f, 1.f, kNan})
        {
            skeleton.Update(delta);
            skeleton.UpdateWorldTransform(Physics::Update);
            const Bone& weight = skeleton.GetBones()[1];
            ASSERT_TRUE(std::isfinite(weight.worldX) && std::isfinite(weight.worldY) && std::isfinite(weight.a) &&
                        std::isfinite(weight.b) && std::isfinite(weight.c) && std::isfinite(weight.d))
                << c.what << " after " << delta;
            EXPECT_NEAR(weight.worldX, 0.f, 1e-3f) << c.what << " after " << delta;
            if (c.stays || delta == 0.f)
            {
                EXPECT_NEAR(weight.worldY, 20.f, 1e-3f) << c.what << " after " << delta;
            }
            else if (delta == 0.25f)
            {
                EXPECT_LT(weight.worldY, 19.f) << c.what << " after " << delta;
            }
        }
    }
}

TEST_F(SkeletonToolPoseTest, SequenceKeysThatAreNoNumbersShowAFrameOfTheSequence)
{
    // A sequence key's mode, index and delay filled past the readers' checks: the frame
    // shown is one of the sequence's, never a count converted from a NaN or an infinity.
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float keys[][3] = {{2.f, kNan, 0.1f}, {2.f, 0.f, kNan}, {1.f, kInf, 0.1f}, {3.f, -kInf, 1e-30f},
                             {kNan, 0.f, 0.1f}, {2.f, 1e30f, 0.1f}};
    for (const auto& key : keys)
    {
        auto data = std::make_shared<SkeletonData>();
        data->bones = {BoneData{.name = "root"}};
        SlotData& slot = data->slots.emplace_back();
        slot.name = slot.attachmentName = "flag";
        Skin& skin = data->skins.emplace_back();
        skin.name = "default";
        skin.attachments.resize(1);
        Attachment& flag = skin.attachments[0].emplace_back();
        flag.name = flag.timelineAttachment = "flag";
        flag.sequence.count = 3;
        Timeline timeline;
        timeline.type = TimelineType::Sequence;
        timeline.attachment = "flag";
        timeline.stride = 3;
        timeline.curveStride = 0;
        timeline.times = {0.f};
        timeline.values = {key[0], key[1], key[2]};
        timeline.curves = {CurveType::Stepped};
        Animation& wave = data->animations.emplace_back();
        wave.name = "wave";
        wave.duration = 1.f;
        wave.timelines = {timeline};
        Skeleton skeleton(data);
        for (const float time : {0.f, 0.35f, 0.99f})
        {
            AnimationState::ApplyAnimation(data->animations[0], time, true, skeleton, 1.f, true, std::nullopt);
            const int32_t frame = skeleton.GetSlots()[0].sequenceIndex;
            EXPECT_TRUE(frame >= 0 && frame < 3) << key[0] << " " << key[1] << " " << key[2] << " at " << time
                                                 << ": frame " << frame;
        }
    }
}

TEST_F(SkeletonToolPoseTest, LinkedMeshesAcrossSkinsAndDeformKeysOfANamedSkin)
{
    // Skin "red" links the default skin's mesh "arm" (no "skin": the default skin) with its
    // own deform keys, and has a mesh keyed "head" whose own name is "red/head"; the walk
    // animation deforms both in skin "red".
    const auto data = ReadJson(R"({"skeleton": {"spine": "4.2.22"}, "bones": [{"name": "root"}],
      "slots": [{"name": "arm", "bone": "root", "attachment": "arm"},
                {"name": "head", "bone": "root", "attachment": "head"}],
      "skins": [
        {"name": "default", "attachments": {"arm": {"arm": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1],
           "vertices": [0, 0, 10, 0, 10, 10], "triangles": [0, 1, 2], "hull": 3}}}},
        {"name": "red", "attachments": {
          "arm": {"arm": {"type": "linkedmesh", "parent": "arm", "timelines": false}},
          "head": {"head": {"name": "red/head", "type": "mesh", "uvs": [0, 0, 1, 0, 1, 1],
                            "vertices": [0, 20, 10, 20, 10, 30], "triangles": [0, 1, 2], "hull": 3}}}}],
      "animations": {"walk": {"attachments": {"red": {
        "arm": {"arm": {"deform": [{"time": 0, "offset": 2, "vertices": [5, 1]}]}},
        "head": {"head": {"deform": [{"time": 0, "vertices": [0, -1, 0, -2, 0, -3]}]}}}}}}})");
    ASSERT_TRUE(data);
    const Skin* red = data->FindSkin("red");
    ASSERT_TRUE(red);
    const Attachment* linked = red->Find(data->FindSlot("arm"), "arm");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->type, AttachmentType::LinkedMesh);
    EXPECT_EQ(linked->vertices, data->DefaultSkin()->Find(data->FindSlot("arm"), "arm")->vertices);
    EXPECT_EQ(linked->timelineAttachment, "arm");
    const Attachment* head = red->Find(data->FindSlot("head"), "head");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->path, "red/head") << "the region is looked up by the attachment's own name";

    Skeleton skeleton(data);
    ASSERT_TRUE(skeleton.SetSkin("red"));
    AnimationState::ApplyAnimation(*data->FindAnimation("walk"), 0.f, true, skeleton, 1.f, true, std::nullopt);
    const struct
    {
        const char* slot;
        std::vector<float> deformed;
    } cases[] = {{"arm", {0, 0, 15, 1, 10, 10}}, {"head", {0, 19, 10, 18, 10, 27}}};
    for (const auto& c : cases)
    {
        const Slot& slot = skeleton.GetSlots()[size_t(data->FindSlot(c.slot))];
        ASSERT_EQ(slot.attachment, red->Find(data->FindSlot(c.slot), c.slot)) << c.slot;
        ASSERT_EQ(slot.deform.size(), c.deformed.size()) << c.slot;
        for (size_t i = 0; i < c.deformed.size(); ++i)
            EXPECT_FLOAT_EQ(slot.deform[i], c.deformed[i]) << c.slot << " " << i;
    }
}

TEST_F(SkeletonToolPoseTest, DeformKeysActOnlyOnTheirOwnSkinsAttachment)
{
    // Two skins each hold a mesh keyed "head" (three and four vertices) with deform keys of
    // their own in one animation: the shown skin's keys move its head, the other skin's keys
    // (of another vertex count) leave it alone; a mesh shown in its place is not deformed.
    const auto data = ReadJson(R"({"bones": [{"name": "root"}],
      "slots": [{"name": "head", "bone": "root", "attachment": "head"}],
      "skins": [
        {"name": "small", "attachments": {"head": {"head": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1],
           "vertices": [0, 0, 10, 0, 10, 10], "triangles": [0, 1, 2], "hull": 3},
          "bald": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1], "vertices": [0, 0, 5, 0, 5, 5], "triangles": [0, 1, 2],
                   "hull": 3}}}},
        {"name": "large", "attachments": {"head": {"head": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
           "vertices": [0, 0, 20, 0, 20, 20, 0, 20], "triangles": [0, 1, 2, 0, 2, 3], "hull": 4}}}}],
      "animations": {"nod": {"attachments": {
        "small": {"head": {"head": {"deform": [{"vertices": [1, 1, 1, 1, 1, 1]}]}}},
        "large": {"head": {"head": {"deform": [{"vertices": [0, 2, 0, 2, 0, 2, 0, 2]}]}}}}},
        "shave": {"slots": {"head": {"attachment": [{"name": "bald"}]}}}}})");
    ASSERT_TRUE(data);
    const struct
    {
        const char* skin;
        std::vector<float> deformed;
    } cases[] = {{"small", {1, 1, 11, 1, 11, 11}}, {"large", {0, 2, 20, 2, 20, 22, 0, 22}}};
    for (const auto& c : cases)
    {
        Skeleton skeleton(data);
        ASSERT_TRUE(skeleton.SetSkin(c.skin));
        AnimationState::ApplyAnimation(*data->FindAnimation("nod"), 0.f, true, skeleton, 1.f, true, std::nullopt);
        const Slot& slot = skeleton.GetSlots()[0];
        ASSERT_EQ(slot.attachment, data->FindSkin(c.skin)->Find(0, "head")) << c.skin;
        EXPECT_EQ(slot.deform, c.deformed) << c.skin;
    }
    // Another attachment shown in the slot does not take the head's deformed vertices.
    Skeleton skeleton(data);
    ASSERT_TRUE(skeleton.SetSkin("small"));
    AnimationState::ApplyAnimation(*data->FindAnimation("nod"), 0.f, true, skeleton, 1.f, true, std::nullopt);
    AnimationState::ApplyAnimation(*data->FindAnimation("shave"), 0.f, true, skeleton, 1.f, true, std::nullopt);
    EXPECT_EQ(skeleton.GetSlots()[0].attachment, data->FindSkin("small")->Find(0, "bald"));
    EXPECT_TRUE(skeleton.GetSlots()[0].deform.empty());
}

} // namespace skeletontoolpose
