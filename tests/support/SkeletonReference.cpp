/*
 * Replays skeleton animations and measures how far the poses lie from recorded ones. A reference
 * file is read first, then LoadReferenceSource loads the export it names, and PoseLikeReference or
 * MixLikeReference steps that skeleton at 60 frames a second, calling ComparePose at the recorded
 * frames. WithinTolerance and DescribeDifferences turn a comparison into a verdict and a text.
 * Differences in structure (names, counts, active state) are collected as sentences, differences
 * in numbers only as the worst of their kind with its place. Both replays call
 * Bone::SetYDown(false) on the class and do not undo it.
 */
#include "support/SkeletonReference.h"

#include "sprites/skeleton/AnimationState.h"
#include "sprites/skeleton/Atlas.h"
#include "sprites/skeleton/Skeleton.h"
#include "sprites/skeleton/SkeletonBinary.h"
#include "sprites/skeleton/SkeletonData.h"
#include "sprites/skeleton/SkeletonJson.h"
#include "sprites/skeleton/SkeletonRenderer.h"
#include "support/FileBytes.h"
#include "support/SkeletonExports.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>

namespace krwtest {

namespace {

using nlohmann::json;
using namespace krw::skeleton;

// Serves setup poses, animation samples and cross-fade samples alike, which is why "t", "frames"
// and "inactive" may be absent. Bones, slots and vertices must be there: at() throws otherwise,
// and ReadReferenceFile turns that into its error text.
ReferenceSample ReadSample(const json& sample)
{
    ReferenceSample out;
    out.t = sample.value("t", 0.0);
    out.frames = sample.value("frames", 0);
    // Values fill the fields by position, so the columns in the file and the order in which the
    // struct declares its fields have to stay in step.
    for (const json& row : sample.at("bones"))
        out.bones.push_back({row.at(0).get<std::string>(), row.at(1).get<double>(), row.at(2).get<double>(),
                             row.at(3).get<double>(), row.at(4).get<double>(), row.at(5).get<double>(),
                             row.at(6).get<double>()});
    // A null attachment becomes "", the same text ComparePose uses for a slot that shows nothing.
    for (const json& row : sample.at("slots"))
        out.slots.push_back({row.at(0).get<std::string>(), row.at(1).is_null() ? "" : row.at(1).get<std::string>(),
                             row.at(2).get<double>(), row.at(3).get<double>(), row.at(4).get<double>(),
                             row.at(5).get<double>()});
    for (const auto& [slot, entry] : sample.at("vertices").items())
        out.vertices.push_back({slot, entry.at("attachment").get<std::string>(),
                                entry.at("xy").get<std::vector<double>>()});
    if (sample.contains("inactive"))
        out.inactive = sample.at("inactive").get<std::vector<std::string>>();
    return out;
}

// An atlas kept alive as long as the data whose attachments point into it.
struct DataWithAtlas
{
    // Declared before data on purpose of lifetime: members are destroyed in reverse order, so data
    // lets go of the skeleton while the atlas still exists.
    std::unique_ptr<Atlas> atlas;
    std::shared_ptr<SkeletonData> data;
};

} // namespace

// Keeps the largest value offered so far together with its place. An equal value changes nothing,
// so after 0.2, 0.5 and 0.5 the place is that of the second call.
void PoseDifference::Take(double value, const std::string& place)
{
    if (value > amount || (where.empty() && std::isnan(value)))
    {
        amount = std::isnan(value) ? 1e30 : value;
        where = place;
    }
}

namespace {

// The files of 4.1/, 4.2/ and minimal/ whose names end so, sorted; the test failed when none.
std::vector<std::filesystem::path> ReferenceFilesEndingWith(const std::string& ending)
{
    std::vector<std::filesystem::path> files;
    const std::filesystem::path root = SkeletonReferenceDir();
    if (root.empty())
        return files;
    // Sorting is done within each folder and the folders are joined in this order, so all of 4.1
    // comes before 4.2. A folder that cannot be opened adds nothing; the test fails only when all
    // three together give no file.
    for (const char* folder : {"4.1", "4.2", "minimal"})
    {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root / folder, error))
            if (entry.is_regular_file(error) && entry.path().filename().string().ends_with(ending))
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    if (files.empty())
        ADD_FAILURE() << "no *" << ending << " under " << root.string();
    return files;
}

// A path a reference file gives: into the exports folder (wherever that is), or beside the
// file.
std::filesystem::path ReferencePath(const std::filesystem::path& file, const std::string& path)
{
    // The prefix is cut off and replaced by the folder actually in use:
    // "../skeleton-exports/4.2/a/a.skel" becomes "4.2/a/a.skel" below SkeletonExportsDir().
    // Joining it to the file's own folder would miss an exports folder that has another name.
    const std::string exportsPrefix = "../skeleton-exports/";
    if (path.starts_with(exportsPrefix))
        return SkeletonExportsDir() / path.substr(exportsPrefix.size());
    return file.parent_path() / path;
}

// Reads a reference file: its label (folder and name without the ".poses.json" or
// ".mixes.json" ending), the export and atlas it was computed from, and what fill takes from
// the rest of its JSON; none, with the reason in error, when it cannot be read or is not what
// a reference file holds.
template <typename Result, typename Fill>
std::optional<Result> ReadReferenceFile(const std::filesystem::path& file, std::string& error, Fill fill)
{
    const std::optional<std::string> text = ReadFileBytes(file);
    if (!text)
    {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    try
    {
        const json root = json::parse(*text);
        Result out;
        const std::string name = file.filename().string();
        // Both endings, ".poses.json" and ".mixes.json", are 11 characters long, so
        // "a-pro.poses.json" in folder 4.2 gives the label "4.2/a-pro". An ending of another
        // length would need its own count here.
        out.label = file.parent_path().filename().string() + "/" + name.substr(0, name.size() - 11);
        out.source = ReferencePath(file, root.at("source").get<std::string>());
        out.atlas = ReferencePath(file, root.at("atlas").get<std::string>());
        // Runs inside the try, so a missing key or a wrong type met by fill is reported like a
        // parse error, and the half-filled result is dropped.
        fill(root, out);
        return out;
    }
    catch (const json::exception& e)
    {
        error = file.string() + ": " + e.what();
        return std::nullopt;
    }
}

} // namespace

std::vector<std::filesystem::path> SkeletonReferenceFiles() { return ReferenceFilesEndingWith(".poses.json"); }

std::optional<ReferencePoses> ReadReferencePoses(const std::filesystem::path& file, std::string& error)
{
    return ReadReferenceFile<ReferencePoses>(file, error, [](const json& root, ReferencePoses& poses) {
        // The update order and the setup pose are optional and keep their initial state when
        // absent; "animations" is required, though it may be empty.
        if (root.contains("updateOrder"))
            poses.updateOrder = root.at("updateOrder").get<std::vector<std::string>>();
        if (root.contains("setupPose"))
            poses.setupPose = ReadSample(root.at("setupPose"));
        for (const auto& [animation, entry] : root.at("animations").items())
        {
            ReferenceAnimation& out = poses.animations.emplace_back();
            out.name = animation;
            for (const json& sample : entry.at("poses"))
                out.samples.push_back(ReadSample(sample));
        }
    });
}

// Returns null with the reason in error when a file cannot be read or parsed. Callers should go by
// the pointer, since error is also assigned from the reader after a successful read. The result
// points at the skeleton but owns the whole DataWithAtlas, so callers need not hold the atlas
// themselves.
std::shared_ptr<SkeletonData> LoadReferenceSource(const ReferenceFile& file, std::string& error)
{
    const std::optional<std::string> atlasText = ReadFileBytes(file.atlas);
    const std::optional<std::string> bytes = ReadFileBytes(file.source);
    if (!atlasText || !bytes)
    {
        // Names the atlas when both files are unreadable.
        error = "cannot read " + (atlasText ? file.source : file.atlas).string();
        return nullptr;
    }
    auto owner = std::make_shared<DataWithAtlas>();
    owner->atlas = Atlas::Read(atlasText->data(), int32_t(atlasText->size()), "", nullptr, error);
    if (!owner->atlas)
        return nullptr;
    // The extension alone picks the reader: whatever is not .json is read as binary.
    if (file.source.extension() == ".json")
    {
        SkeletonJson reader(owner->atlas.get());
        owner->data = reader.ReadSkeletonData(*bytes);
        error = reader.GetError();
    }
    else
    {
        SkeletonBinary reader(owner->atlas.get());
        owner->data = reader.ReadSkeletonData(
            std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
        error = reader.GetError();
    }
    if (!owner->data)
        return nullptr;
    // The data shares the owner's life, atlas included.
    return std::shared_ptr<SkeletonData>(owner, owner->data.get());
}

// Compares the skeleton as it stands, so world transforms must be up to date before the call.
// Bones are matched by index, slots by draw order and vertices by slot name. A pair that does not
// match gives a mismatch and its numbers are skipped, as they would measure two different things.
PoseComparison ComparePose(const Skeleton& skeleton, const ReferenceSample& sample)
{
    PoseComparison out;
    const std::vector<Bone>& bones = skeleton.GetBones();
    if (bones.size() != sample.bones.size())
        out.mismatches.push_back(fmt::format("{} bones, the reference {}", bones.size(), sample.bones.size()));
    // Runs to the shorter of the two lists; the surplus is already reported by the count above.
    for (size_t i = 0; i < std::min(bones.size(), sample.bones.size()); ++i)
    {
        const Bone& bone = bones[i];
        const ReferenceBone& want = sample.bones[i];
        if (bone.data->name != want.name)
        {
            out.mismatches.push_back(fmt::format("bone {} is {}, the reference {}", i, bone.data->name, want.name));
            continue;
        }
        // A bone the skin leaves out is not posed: the reference lists it, or its row is
        // all zeros (a new bone's world values). Ours must be inactive too.
        const bool leftOut =
            std::find(sample.inactive.begin(), sample.inactive.end(), want.name) != sample.inactive.end() ||
            (want.worldX == 0.0 && want.worldY == 0.0 && want.a == 0.0 && want.b == 0.0 && want.c == 0.0 &&
             want.d == 0.0);
        if (leftOut || !bone.active)
        {
            // Only disagreement is reported: a left-out bone that is inactive here passes, while
            // one that is active, or a posed bone that is inactive, gives a mismatch. Values are
            // not compared in any of these cases.
            if (leftOut != !bone.active)
                out.mismatches.push_back(fmt::format("bone {} is {}active, the reference's {}", want.name,
                                                     bone.active ? "" : "in", leftOut ? "is not posed" : "is posed"));
            continue;
        }
        out.position.Take(std::abs(bone.worldX - want.worldX), "bone " + want.name + " worldX");
        out.position.Take(std::abs(bone.worldY - want.worldY), "bone " + want.name + " worldY");
        out.matrix.Take(std::abs(bone.a - want.a), "bone " + want.name + " a");
        out.matrix.Take(std::abs(bone.b - want.b), "bone " + want.name + " b");
        out.matrix.Take(std::abs(bone.c - want.c), "bone " + want.name + " c");
        out.matrix.Take(std::abs(bone.d - want.d), "bone " + want.name + " d");
    }

    const std::vector<int32_t>& order = skeleton.GetDrawOrder();
    const std::vector<Slot>& slots = skeleton.GetSlots();
    if (order.size() != sample.slots.size())
        out.mismatches.push_back(fmt::format("{} slots drawn, the reference {}", order.size(), sample.slots.size()));
    for (size_t i = 0; i < std::min(order.size(), sample.slots.size()); ++i)
    {
        // The draw order holds slot indices: order[2] == 5 means that slot 5 is drawn third, and
        // it is compared with the third row of the sample.
        const Slot& slot = slots[size_t(order[i])];
        const ReferenceSlot& want = sample.slots[i];
        const std::string shown = slot.attachment ? slot.attachment->name : "";
        if (slot.data->name != want.slot || shown != want.attachment)
        {
            out.mismatches.push_back(fmt::format("draw order {}: slot {} shows \"{}\", the reference slot {} \"{}\"", i,
                                                 slot.data->name, shown, want.slot, want.attachment));
            continue;
        }
        const std::string place = "slot " + want.slot + " colour";
        out.colour.Take(std::abs(slot.color.r - want.r), place + " r");
        out.colour.Take(std::abs(slot.color.g - want.g), place + " g");
        out.colour.Take(std::abs(slot.color.b - want.b), place + " b");
        out.colour.Take(std::abs(slot.color.a - want.a), place + " a");
    }

    // Regions and meshes of slots on active bones, as the reference lists them.
    std::map<std::string, std::vector<float>> world;
    for (const Slot& slot : slots)
    {
        const Attachment* attachment = slot.attachment;
        if (!attachment || !bones[size_t(slot.data->bone)].active ||
            (attachment->type != AttachmentType::Region && !attachment->IsMesh()))
            continue;
        SkeletonRenderer::ComputeWorldVertices(skeleton, slot, *attachment, world[slot.data->name]);
    }
    for (const ReferenceVertices& want : sample.vertices)
    {
        // The sizes count single numbers, not vertices, and must be equal before the loop below
        // may index both lists with the same i.
        const auto found = world.find(want.slot);
        if (found == world.end() || found->second.size() != want.xy.size())
        {
            out.mismatches.push_back(fmt::format("slot {}: {} world vertex values, the reference {}", want.slot,
                                                 found == world.end() ? 0 : found->second.size(), want.xy.size()));
            continue;
        }
        double worst = 0.0;
        size_t at = 0;
        for (size_t i = 0; i < want.xy.size(); ++i)
            if (const double d = std::abs(found->second[i] - want.xy[i]); d > worst || std::isnan(d))
            {
                // A NaN is turned into 1e30, so what Take receives is an ordinary, very large
                // number.
                worst = std::isnan(d) ? 1e30 : d;
                at = i;
            }
        // Values are x, y pairs, so halving the index gives the vertex: value 7 is the y of vertex
        // 3.
        out.vertex.Take(worst, fmt::format("slot {} ({}) vertex {}", want.slot, want.attachment, at / 2));
        // Slots that were compared leave the map, so the loop below reports only entries that were
        // not.
        world.erase(found);
    }
    for (const auto& [slot, xy] : world)
        out.mismatches.push_back(fmt::format("slot {} has world vertices the reference has not", slot));
    return out;
}

// Plays one animation from its start and returns a comparison for each sample. One skeleton and
// one state run through the whole list, so samples must come in ascending order of frames: time is
// never turned back, and an earlier frame listed late would be compared with the later pose. An
// empty animation name means the setup pose, updated once with no time passing.
std::vector<PoseComparison> PoseLikeReference(const std::shared_ptr<SkeletonData>& data, const std::string& animation,
                                              const std::vector<ReferenceSample>& samples)
{
    std::vector<PoseComparison> out;
    Bone::SetYDown(false);
    Skeleton skeleton(data);
    skeleton.SetToSetupPose();
    if (animation.empty())
    {
        skeleton.Update(0.f);
        skeleton.UpdateWorldTransform(Physics::Update);
        for (const ReferenceSample& sample : samples)
            out.push_back(ComparePose(skeleton, sample));
        return out;
    }
    auto mixing = std::make_shared<AnimationStateData>(data);
    mixing->SetDefaultMix(0.f);
    AnimationState state(mixing);
    // A missing animation gives a single result holding the mismatch, however many samples there
    // are, so the result cannot always be paired with samples by index.
    if (!state.SetAnimation(0, data->FindAnimation(animation), true))
    {
        PoseComparison& missing = out.emplace_back();
        missing.mismatches.push_back("no animation " + animation);
        return out;
    }
    // The order matters: the state's time moves on, its animation is applied to the skeleton, and
    // world transforms are computed last, since they are what ComparePose reads. State and
    // skeleton get the same dt so that their clocks agree.
    const auto frame = [&](double dt) {
        state.Update(dt);
        state.Apply(skeleton);
        skeleton.Update(dt);
        skeleton.UpdateWorldTransform(Physics::Update);
    };
    // Applies the animation at time 0, so a sample with frames == 0 sees its first pose and not
    // the bare setup pose.
    frame(0.0);
    int32_t frames = 0;
    for (const ReferenceSample& sample : samples)
    {
        // Goes on from the last sample in single steps: after a sample at frame 12, one at frame
        // 30 takes 18 more. One large step would not do for simulated motion, which depends on the
        // step size.
        for (; frames < sample.frames; ++frames)
            frame(1.0 / 60.0);
        out.push_back(ComparePose(skeleton, sample));
    }
    return out;
}

// ---- cross-fades

namespace {

// The mix values are optional and stay untouched when absent, matching the oldest entry in
// MixLikeReference, for which they are not set either.
ReferenceTrackEntry ReadTrackEntry(const json& entry)
{
    ReferenceTrackEntry out;
    out.animation = entry.at("animation").get<std::string>();
    out.trackTime = entry.at("trackTime").get<double>();
    out.animationTime = entry.at("animationTime").get<double>();
    if (entry.contains("mixTime"))
        out.mixTime = entry.at("mixTime").get<double>();
    if (entry.contains("mixDuration"))
        out.mixDuration = entry.at("mixDuration").get<double>();
    return out;
}

} // namespace

std::vector<std::filesystem::path> SkeletonReferenceMixFiles() { return ReferenceFilesEndingWith(".mixes.json"); }

std::optional<ReferenceMixes> ReadReferenceMixes(const std::filesystem::path& file, std::string& error)
{
    return ReadReferenceFile<ReferenceMixes>(file, error, [](const json& root, ReferenceMixes& mixes) {
        for (const auto& [sequenceName, entry] : root.at("sequences").items())
        {
            ReferenceMixSequence& sequence = mixes.sequences.emplace_back();
            sequence.name = sequenceName;
            // Without a value in the file the fade lasts 0.5, the value MixLikeReference hands to
            // SetDefaultMix.
            sequence.defaultMix = entry.value("defaultMix", 0.5f);
            sequence.sameAnimation = entry.value("sameAnimation", false);
            sequence.physics = entry.value("physics", false);
            for (const json& step : entry.at("steps"))
                sequence.steps.push_back({step.at("animation").get<std::string>(), step.at("frames").get<int32_t>(),
                                          step.at("firstFrame").get<int32_t>()});
            for (const json& sample : entry.at("samples"))
            {
                ReferenceMixSample& out = sequence.samples.emplace_back();
                out.frame = sample.at("frame").get<int32_t>();
                out.step = sample.at("step").get<int32_t>();
                out.sinceStepStart = sample.at("sinceStepStart").get<int32_t>();
                for (const json& track : sample.at("tracks"))
                    out.tracks.push_back(ReadTrackEntry(track));
                // The pose lies in the same JSON object as the frame and the tracks, so the whole
                // sample is passed on.
                out.pose = ReadSample(sample);
            }
        }
    });
}

// Sets the animations of a sequence one after another on track 0, so that each fades in over the
// one before by the default mix, and records pose and track entries at the sampled frames. Samples
// beyond the last frame played get no result, so the returned list may be shorter than the sample
// list.
std::vector<MixSampleResult> MixLikeReference(const std::shared_ptr<SkeletonData>& data,
                                              const ReferenceMixSequence& sequence)
{
    std::vector<MixSampleResult> out;
    Bone::SetYDown(false);
    Skeleton skeleton(data);
    skeleton.SetToSetupPose();
    auto mixing = std::make_shared<AnimationStateData>(data);
    mixing->SetDefaultMix(sequence.defaultMix);
    AnimationState state(mixing);
    const auto frame = [&](double dt) {
        state.Update(dt);
        state.Apply(skeleton);
        skeleton.Update(dt);
        skeleton.UpdateWorldTransform(Physics::Update);
    };
    // Frame numbers at which to compare, in order.
    size_t next = 0;
    // Counts calls of frame, including the one with no time that opens each step, so a step takes
    // frames + 1 numbers: with steps of 30 and 20 frames the first has numbers 0 to 30 and the
    // second 31 to 51.
    int32_t frameNumber = 0;
    // Has to be called once after each frame, as it also advances the number. Several samples may
    // share a frame, but they must be sorted: next waits for an exact match, so a sample whose
    // frame has already passed would hold up all those after it.
    const auto compareDue = [&] {
        for (; next < sequence.samples.size() && sequence.samples[next].frame == frameNumber; ++next)
        {
            const ReferenceMixSample& sample = sequence.samples[next];
            MixSampleResult& result = out.emplace_back();
            result.pose = ComparePose(skeleton, sample.pose);
            const std::vector<const TrackEntry*> entries = state.GetEntries(0);
            // Entries come newest first, the oldest last. With two of them, only entry 0 gets mix
            // values.
            for (size_t i = 0; i < entries.size(); ++i)
            {
                const TrackEntry* entry = entries[i];
                ReferenceTrackEntry& track = result.tracks.emplace_back();
                track.animation = entry->animation->name;
                track.trackTime = entry->time;
                // The oldest entry fades in over nothing.
                if (i + 1 < entries.size())
                {
                    track.mixTime = entry->fadeTime;
                    track.mixDuration = entry->fadeDuration;
                }
            }
        }
        ++frameNumber;
    };
    for (const ReferenceMixStep& step : sequence.steps)
    {
        // A missing animation ends the sequence: results so far are kept and one more, holding the
        // mismatch, is added.
        if (!state.SetAnimation(0, data->FindAnimation(step.animation), true))
        {
            out.emplace_back().pose.mismatches.push_back("no animation " + step.animation);
            return out;
        }
        // Applies the new animation before any time passes, so a sample can catch the very start
        // of the fade.
        frame(0.0);
        compareDue();
        for (int32_t i = 0; i < step.frames; ++i)
        {
            frame(1.0 / 60.0);
            compareDue();
        }
    }
    return out;
}

// A single mismatch fails the comparison whatever the tolerances are. The limits are inclusive: an
// amount equal to its tolerance passes.
bool WithinTolerance(const PoseComparison& c, const PoseTolerance& tolerance)
{
    return c.mismatches.empty() && c.position.amount <= tolerance.position && c.matrix.amount <= tolerance.matrix &&
           c.colour.amount <= tolerance.colour && c.vertex.amount <= tolerance.vertex;
}

// Lists the worst value of each kind even where it lies within tolerance, with "-" for a kind in
// which no difference was recorded. Mismatches are cut after five: with eight, five are written
// out and "... 3 more" follows.
std::string DescribeDifferences(const PoseComparison& c)
{
    std::string out;
    for (const auto& [kind, d] : {std::pair{"position", &c.position}, std::pair{"matrix", &c.matrix},
                                  std::pair{"colour", &c.colour}, std::pair{"vertex", &c.vertex}})
        out += fmt::format("\n    {} {:.4f} at {}", kind, d->amount, d->where.empty() ? "-" : d->where);
    // The type is spelled out because size() and the literal 5 differ in type, which std::min
    // cannot deduce from.
    for (size_t i = 0; i < std::min<size_t>(c.mismatches.size(), 5); ++i)
        out += "\n    " + c.mismatches[i];
    if (c.mismatches.size() > 5)
        out += fmt::format("\n    ... {} more", c.mismatches.size() - 5);
    return out;
}

} // namespace krwtest
