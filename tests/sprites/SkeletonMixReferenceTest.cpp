// Every reference cross-fade file (what the format's own runtime computes when animations are
// switched on track 0 with a mix of 0.5 s, sometimes while an earlier fade still runs; 4.1
// and 4.2, JSON and binary, and a hand-made skeleton): our animation state, stepped the same
// way (a switch sets the animation and takes one frame of 0 s), must land on the bones,
// slots (draw order, attachments, colours) and world vertices of every sample, and hold the
// same entries with the same clocks. One line per file sums up the largest differences.

#include "sprites/skeleton/SkeletonData.h"
#include "support/SkeletonExports.h"
#include "support/SkeletonReference.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <iostream>
#include <string>

namespace skeletonmixreference {

// Track times and fade clocks are the same sums of the same doubles.
constexpr double kClockTolerance = 1e-12;

// Where our entries differ from the reference's: none when they agree.
std::string TrackDifferences(const std::vector<krwtest::ReferenceTrackEntry>& ours,
                             const std::vector<krwtest::ReferenceTrackEntry>& want, double tolerance)
{
    const auto list = [](const std::vector<krwtest::ReferenceTrackEntry>& entries) {
        std::string out;
        for (const krwtest::ReferenceTrackEntry& e : entries)
        {
            const std::string mix =
                e.mixTime ? fmt::format(" mix {:.17g}/{}", *e.mixTime, e.mixDuration.value_or(0.0)) : "";
            out += fmt::format(" [{} {:.17g}{}]", e.animation, e.trackTime, mix);
        }
        return out;
    };
    bool same = ours.size() == want.size();
    for (size_t i = 0; same && i < ours.size(); ++i)
    {
        const krwtest::ReferenceTrackEntry& a = ours[i];
        const krwtest::ReferenceTrackEntry& b = want[i];
        same = a.animation == b.animation && std::abs(a.trackTime - b.trackTime) <= tolerance &&
               a.mixTime.has_value() == b.mixTime.has_value() &&
               (!a.mixTime || (std::abs(*a.mixTime - *b.mixTime) <= tolerance &&
                               std::abs(a.mixDuration.value_or(0.0) - b.mixDuration.value_or(0.0)) <= tolerance));
    }
    return same ? std::string() : "\n    entries" + list(ours) + "\n    reference" + list(want);
}

TEST(SkeletonMixReferenceTest, EverySwitchSequenceFadesAsTheFormatsRuntime)
{
    KRW_NEEDS_SKELETON_REFERENCE();
    const std::vector<std::filesystem::path> files = krwtest::SkeletonReferenceMixFiles();
    ASSERT_FALSE(files.empty());
    for (const std::filesystem::path& file : files)
    {
        std::string error;
        const std::optional<krwtest::ReferenceMixes> mixes = krwtest::ReadReferenceMixes(file, error);
        if (!mixes)
        {
            ADD_FAILURE() << error;
            continue;
        }
        const std::shared_ptr<krw::skeleton::SkeletonData> data = krwtest::LoadReferenceSource(*mixes, error);
        if (!data)
        {
            ADD_FAILURE() << mixes->label << ": " << mixes->source.string() << " does not load: " << error;
            continue;
        }
        krwtest::PoseComparison worst;
        size_t compared = 0;
        for (const krwtest::ReferenceMixSequence& sequence : mixes->sequences)
        {
            const std::vector<krwtest::MixSampleResult> results = krwtest::MixLikeReference(data, sequence);
            EXPECT_EQ(results.size(), sequence.samples.size())
                << mixes->label << ", " << sequence.name << ": samples compared";
            for (size_t i = 0; i < results.size() && i < sequence.samples.size(); ++i)
            {
                const krwtest::ReferenceMixSample& sample = sequence.samples[i];
                const krwtest::PoseComparison& c = results[i].pose;
                ++compared;
                const std::string place = fmt::format("{} {} frame {}", mixes->label, sequence.name, sample.frame);
                worst.position.Take(c.position.amount, place + ": " + c.position.where);
                worst.matrix.Take(c.matrix.amount, place + ": " + c.matrix.where);
                worst.colour.Take(c.colour.amount, place + ": " + c.colour.where);
                worst.vertex.Take(c.vertex.amount, place + ": " + c.vertex.where);
                const std::string tracks = TrackDifferences(results[i].tracks, sample.tracks, kClockTolerance);
                EXPECT_TRUE(krwtest::WithinTolerance(c) && tracks.empty())
                    << mixes->label << " (" << mixes->source.filename().string() << "), " << sequence.name
                    << ", frame " << sample.frame << " (" << sample.sinceStepStart << " after the switch to "
                    << sequence.steps[size_t(sample.step)].animation << ")" << krwtest::DescribeDifferences(c)
                    << tracks;
            }
        }
        std::cout << fmt::format("[mixes] {:30} {:4} {:5} ({} samples){}\n", mixes->label, data->version.substr(0, 3),
                                 mixes->source.extension().string().substr(1), compared,
                                 krwtest::DescribeDifferences(worst));
    }
}

} // namespace skeletonmixreference
