#pragma once
// What the JSON and the binary reader share: the bounds on what a file may hold, the
// format versions read, and the checks and links made once the data is read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace krw::skeleton {

class Atlas;
class SkeletonData;
struct Attachment;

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
};

// The export versions read: the current major format and the one before it ("4.2.x",
// "4.1.x"); an empty version (hand-written JSON) reads as the current one.
bool IsReadableSkeletonVersion(std::string_view version);

// Checks every index and count of freshly read data, links linked meshes to their parents,
// finds the attachments' regions in the atlas (none looked up without atlas) and sorts
// each skin's attachments by name. Empty when the data is sound, else the element and cause.
std::string FinishSkeletonData(SkeletonData& data, const Atlas* atlas);

} // namespace krw::skeleton
