#pragma once
// What the skeleton format's own runtime computes from the tool's exports: the files of the
// shared skeleton-reference folder (beside the exports folder, found by SkeletonExports.h),
// each holding, for every animation of one export, the bone world transforms, the slots in
// draw order and the world vertices of regions and meshes at sampled times.
// PoseLikeReference poses our skeleton layer the way those numbers were stepped and
// measures how far it lands from them.
//
//   for (const std::filesystem::path& file : krwtest::SkeletonReferenceFiles())
//       krwtest::ReferencePoses poses = krwtest::ReadReferencePoses(file, error); ...

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace krw::skeleton {
class Skeleton;
class SkeletonData;
} // namespace krw::skeleton

namespace krwtest {

// [name, worldX, worldY, a, b, c, d]
struct ReferenceBone
{
    std::string name;
    double worldX = 0.0, worldY = 0.0, a = 1.0, b = 0.0, c = 0.0, d = 1.0;
};

// [slot, attachment or null, r, g, b, a]
struct ReferenceSlot
{
    std::string slot;
    std::string attachment;
    double r = 1.0, g = 1.0, b = 1.0, a = 1.0;
};

struct ReferenceVertices
{
    std::string slot;
    std::string attachment;
    std::vector<double> xy;
};

struct ReferenceSample
{
    double t = 0.0;
    // 1/60 s frames after the first (dt 0) one.
    int32_t frames = 0;
    std::vector<ReferenceBone> bones;
    std::vector<ReferenceSlot> slots;
    std::vector<ReferenceVertices> vertices;
    // Bones the current skin leaves inactive: the runtime does not pose them.
    std::vector<std::string> inactive;
};

struct ReferenceAnimation
{
    std::string name;
    std::vector<ReferenceSample> samples;
};

// What every reference file names: itself, and the export and atlas it was computed from.
struct ReferenceFile
{
    // "4.2/spineboy-pro.json", "minimal/ik-then-parent".
    std::string label;
    std::filesystem::path source;
    std::filesystem::path atlas;
};

struct ReferencePoses : ReferenceFile
{
    // The runtime's update list, "bone p", "transform later", ... (hand-made files only).
    std::vector<std::string> updateOrder;
    std::optional<ReferenceSample> setupPose;
    std::vector<ReferenceAnimation> animations;
};

// Every *.poses.json of 4.1/, 4.2/ and minimal/, sorted; the test failed when none.
std::vector<std::filesystem::path> SkeletonReferenceFiles();

// None, with the cause in error, when the file cannot be read.
std::optional<ReferencePoses> ReadReferencePoses(const std::filesystem::path& file, std::string& error);

// The export a reference file names, read with its atlas (no page is decoded); null with the
// reader's error otherwise.
std::shared_ptr<krw::skeleton::SkeletonData> LoadReferenceSource(const ReferenceFile& file, std::string& error);

// The largest difference of one kind of value over a pose, and where it is.
struct PoseDifference
{
    double amount = 0.0;
    std::string where;
    void Take(double value, const std::string& place);
};

struct PoseComparison
{
    PoseDifference position;
    PoseDifference matrix;
    PoseDifference colour;
    PoseDifference vertex;
    // Bones, slots, attachment names or vertex lists that do not line up.
    std::vector<std::string> mismatches;
};

// The skeleton's current pose against the sample.
// The runtime's numbers are rounded (bone values to 4 decimals, colours and vertices to 3);
// a pose matches when every difference stays within these and attachments and draw order agree.
struct PoseTolerance
{
    double position = 0.05;
    double matrix = 0.001;
    double colour = 0.002;
    double vertex = 0.05;
};
bool WithinTolerance(const PoseComparison& comparison, const PoseTolerance& tolerance = {});
PoseComparison ComparePose(const krw::skeleton::Skeleton& skeleton, const ReferenceSample& sample);

// The animation posed as the reference was stepped: a new skeleton at the origin, y up, the
// setup pose, the animation looping on track 0 with no mixing; one frame of 0 s, then frames
// of 1/60 s, each: the state advances and is applied, the skeleton's clock advances, world
// transforms with physics. Each sample is compared after its frame count. Without an
// animation name, the setup pose after one update with physics.
std::vector<PoseComparison> PoseLikeReference(const std::shared_ptr<krw::skeleton::SkeletonData>& data,
                                              const std::string& animation,
                                              const std::vector<ReferenceSample>& samples);

// ---- cross-fades: the *.mixes.json files, sequences of animations switched on track 0
// with the default mix, each sampled at some of its frames.

// One entry of track 0: {animation, trackTime, animationTime[, mixTime, mixDuration]}.
struct ReferenceTrackEntry
{
    std::string animation;
    double trackTime = 0.0;
    double animationTime = 0.0;
    // Only on an entry that fades in over another.
    std::optional<double> mixTime;
    std::optional<double> mixDuration;
};

struct ReferenceMixSample
{
    // Frames of the whole sequence from 0, switch frames included.
    int32_t frame = 0;
    int32_t step = 0;
    int32_t sinceStepStart = 0;
    // The newest entry first.
    std::vector<ReferenceTrackEntry> tracks;
    // Bones the skin leaves inactive are listed in the pose.
    ReferenceSample pose;
};

struct ReferenceMixStep
{
    std::string animation;
    // 1/60 s frames after the step's first (dt 0) frame.
    int32_t frames = 0;
    int32_t firstFrame = 0;
};

struct ReferenceMixSequence
{
    std::string name;
    float defaultMix = 0.5f;
    // An animation set again while it plays.
    bool sameAnimation = false;
    bool physics = false;
    std::vector<ReferenceMixStep> steps;
    std::vector<ReferenceMixSample> samples;
};

struct ReferenceMixes : ReferenceFile
{
    std::vector<ReferenceMixSequence> sequences;
};

// Every *.mixes.json of 4.1/, 4.2/ and minimal/, sorted; the test failed when none.
std::vector<std::filesystem::path> SkeletonReferenceMixFiles();

// None, with the cause in error, when the file cannot be read.
std::optional<ReferenceMixes> ReadReferenceMixes(const std::filesystem::path& file, std::string& error);

// Our pose at a sample of a sequence, and our track 0 entries then (the newest first; mix
// values on entries that fade in over another).
struct MixSampleResult
{
    PoseComparison pose;
    std::vector<ReferenceTrackEntry> tracks;
};

// The sequence stepped as the reference was: a new skeleton at the origin, y up, the setup
// pose, the file's default mix; each step sets its animation looping on track 0 (a switch:
// over what plays), then one frame of 0 s and its frames of 1/60 s, each frame as in
// PoseLikeReference. Each sample is compared after its frame.
std::vector<MixSampleResult> MixLikeReference(const std::shared_ptr<krw::skeleton::SkeletonData>& data,
                                              const ReferenceMixSequence& sequence);

// The largest differences of a comparison and its first mismatches, one per line, indented.
std::string DescribeDifferences(const PoseComparison& comparison);

} // namespace krwtest
