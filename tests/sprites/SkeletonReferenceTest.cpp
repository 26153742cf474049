// Every reference pose file (what the format's own runtime computes from the tool's exports,
// 4.1 and 4.2, JSON and binary, and the hand-made skeletons): our layer, stepped the same
// way, must land on its bones, slots (draw order, attachments, colours) and world vertices
// at every sample. Samples whose time falls exactly on a key or the loop's end are compared
// too: the track's time adds up as the runtime's does, so it lands on the same side. One
// line per file sums up the largest differences.

#include "sprites/skeleton/Skeleton.h"
#include "sprites/skeleton/SkeletonData.h"
#include "support/SkeletonExports.h"
#include "support/SkeletonReference.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <tuple>

namespace skeletonreference {

// Animations driven by physics constraints, reported apart: their numbers follow the
// runtime's physics stepping (whole steps counted by a double clock), and they are held to
// the same tolerance as every other pose.
const std::set<std::tuple<std::string, std::string>> kPhysicsAnimations = {
    {"celestial-circus-pro", "swing"},
    {"celestial-circus-pro", "wind-idle"},
    {"celestial-circus-pro", "wing-flap"},
    {"celestial-circus-pro", "wings-and-feet"},
};

TEST(SkeletonReferenceTest, EveryExportPosesAsTheFormatsRuntime)
{
    KRW_NEEDS_SKELETON_REFERENCE();
    const std::vector<std::filesystem::path> files = krwtest::SkeletonReferenceFiles();
    ASSERT_FALSE(files.empty());
    for (const std::filesystem::path& file : files)
    {
        std::string error;
        const std::optional<krwtest::ReferencePoses> poses = krwtest::ReadReferencePoses(file, error);
        if (!poses)
        {
            ADD_FAILURE() << error;
            continue;
        }
        const std::shared_ptr<krw::skeleton::SkeletonData> data = krwtest::LoadReferenceSource(*poses, error);
        if (!data)
        {
            ADD_FAILURE() << poses->label << ": " << poses->source.string() << " does not load: " << error;
            continue;
        }
        if (!poses->updateOrder.empty())
        {
            EXPECT_EQ(krw::skeleton::Skeleton(data).DescribeUpdateOrder(), poses->updateOrder)
                << poses->label << ": the world-transform pass runs in another order";
        }
        const std::string exportName = poses->source.stem().string();
        double bones = 0.0, matrix = 0.0, vertices = 0.0, colours = 0.0, physicsBones = 0.0, physicsVertices = 0.0;
        size_t compared = 0;
        const auto check = [&](const std::string& animation, const std::vector<krwtest::ReferenceSample>& samples) {
            const bool physics = kPhysicsAnimations.contains({exportName, animation});
                        const std::vector<krwtest::PoseComparison> results = krwtest::PoseLikeReference(data, animation, samples);
            for (size_t i = 0; i < results.size() && i < samples.size(); ++i)
            {
                const krwtest::PoseComparison& c = results[i];
                ++compared;
                (physics ? physicsBones : bones) = std::max(physics ? physicsBones : bones, c.position.amount);
                (physics ? physicsVertices : vertices) = std::max(physics ? physicsVertices : vertices, c.vertex.amount);
                if (!physics)
                {
                    matrix = std::max(matrix, c.matrix.amount);
                    colours = std::max(colours, c.colour.amount);
                }
                EXPECT_TRUE(krwtest::WithinTolerance(c))
                    << poses->label << " (" << poses->source.filename().string() << "), "
                    << (animation.empty() ? "setup pose" : "animation " + animation) << ", t = " << samples[i].t
                    << krwtest::DescribeDifferences(c);
            }
        };
        if (poses->setupPose)
            check("", {*poses->setupPose});
        for (const krwtest::ReferenceAnimation& animation : poses->animations)
            check(animation.name, animation.samples);
        std::cout << fmt::format("[reference] {:34} {:4} {:5} bones {:8.4f} matrix {:.4f} vertices {:8.4f} colours {:.4f}",
                                 poses->label, data->version.substr(0, 3),
                                 poses->source.extension().string().substr(1), bones, matrix, vertices, colours);
        if (physicsBones > 0.0 || physicsVertices > 0.0)
            std::cout << fmt::format(" | physics animations: bones {:.4f} vertices {:.4f}", physicsBones,
                                     physicsVertices);
        std::cout << fmt::format(" ({} samples)\n", compared);
    }
}

} // namespace skeletonreference
