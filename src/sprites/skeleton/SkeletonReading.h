#pragma once
// What the JSON and the binary reader share: the bounds on what a file may hold, the
// format versions read, and the checks and links made once the data is read.

#include "sprites/skeleton/SkeletonData.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace krw::skeleton {

class Atlas;

// One kind of timeline as both exports know it: its name in a JSON animation, its code in
// a binary one, the values each key holds and how many of them are curved, and the names
// and defaults of those values in JSON (up to three; null names past the last).
struct TimelineField
{
    const char* name = nullptr;
    float fallback = 0.f;
};

struct TimelineKind
{
    TimelineType type = TimelineType::Rotate;
    const char* name = "";
    uint8_t code = 0;
    int32_t stride = 1;
    int32_t curveStride = 1;
    TimelineField fields[3];

    // The JSON value names and defaults of the curved values.
    std::span<const TimelineField> Fields() const;
};

// The kinds of each group, in the order of their binary codes: a bone's (rotate to shear
// y, and inherit), a slot's (attachment, rgba, rgb, rgba2, rgb2, alpha), a path
// constraint's (position, spacing, mix) and a physics constraint's (inertia to reset).
std::span<const TimelineKind> BoneTimelineKinds();
std::span<const TimelineKind> SlotTimelineKinds();
std::span<const TimelineKind> PathTimelineKinds();
std::span<const TimelineKind> PhysicsTimelineKinds();
// Null when the group has no kind of that name or code.
const TimelineKind* FindTimelineKind(std::span<const TimelineKind> kinds, std::string_view name);
const TimelineKind* FindTimelineKind(std::span<const TimelineKind> kinds, uint8_t code);

// An empty timeline of the kind for the element (bone, slot or constraint index).
Timeline StartTimeline(const TimelineKind& kind, int32_t index);
// Gives every key room for Bézier handles once one key has them (zeros for the others).
void PadBeziers(Timeline& timeline);

// A draw-order key's full order from its offsets (slot, offset), listed in slot order: the
// slots named move by their offset, the others keep their order in the gaps left.
enum class DrawOrderFault : uint8_t
{
    None,
    OutOfSlotOrder,
    // The slot (in slotOut) would leave the order or take a taken place.
    MovedOutside,
    DoesNotFit,
};
DrawOrderFault DrawOrderFromOffsets(int32_t slotCount, std::span<const std::pair<int32_t, int32_t>> offsets,
                                    std::vector<int32_t>& order, int32_t& slotOut);

// Numbers per deform key of the attachment: x, y per vertex, or per weight when weighted.
int32_t DeformLength(const Attachment& attachment);

struct SkeletonLimits
{
    static constexpr size_t kMaxBones = 10000;
    static constexpr size_t kMaxSlots = 10000;
    static constexpr size_t kMaxAttachments = 10000;
    static constexpr size_t kMaxConstraints = 10000;
    static constexpr size_t kMaxSkins = 1000;
    static constexpr size_t kMaxAnimations = 10000;
    static constexpr size_t kMaxEvents = 10000;
    // Keys over all timelines, and numbers over all vertex lists.
    static constexpr size_t kMaxKeys = 100000;
    static constexpr size_t kMaxVertexNumbers = 4000000;
    // Ancestors of one bone.
    static constexpr size_t kMaxDepth = 256;
    // Frames of one sequence, the digits of a frame number, and its first number.
    static constexpr int32_t kMaxSequenceFrames = 10000;
    static constexpr int32_t kMaxSequenceDigits = 9;
    static constexpr int32_t kMaxSequenceStart = 100000000;
    // Simulation steps a second of a physics constraint.
    static constexpr int32_t kMaxPhysicsRate = 1000;
};

// The export versions read: the current major format and the one before it ("4.2.x",
// "4.1.x"); an empty version (hand-written JSON) reads as the current one.
bool IsReadableSkeletonVersion(std::string_view version);

// Checks every index and count of freshly read data, links linked meshes to their parents,
// finds the attachments' regions in the atlas (none looked up without atlas) and sorts
// each skin's attachments by name. Empty when the data is sound, else the element and cause.
std::string FinishSkeletonData(SkeletonData& data, const Atlas* atlas);

} // namespace krw::skeleton
