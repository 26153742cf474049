#pragma once
// The skeleton as a file describes it, shared by every posed instance: bones in parent
// order, slots in draw order, the region attachments of the default skin and the
// animations with their key lists. Read from JSON by SkeletonJson; tests and benchmarks
// may also fill it directly.
//
// Units are those of the file: pixels, degrees (counter-clockwise, y up), seconds.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace krw::skeleton {

struct AtlasRegion;

// How a slot's attachment combines with what lies under it.
enum class SlotBlend : int32_t
{
    Normal = 0,
    Additive = 1,
    Multiply = 2,
    Screen = 3,
};

struct BoneData
{
    std::string name;
    // Index of the parent among the bones listed before this one; -1 for a root.
    int32_t parent = -1;
    float x = 0.f;
    float y = 0.f;
    float rotation = 0.f;
    float scaleX = 1.f;
    float scaleY = 1.f;
};

// A rectangle showing an atlas region, placed in its bone's space.
struct RegionAttachment
{
    std::string name;
    // The region it shows; null when the atlas has none of that name (nothing is drawn).
    const AtlasRegion* region = nullptr;
    float x = 0.f;
    float y = 0.f;
    float rotation = 0.f;
    float scaleX = 1.f;
    float scaleY = 1.f;
    float width = 0.f;
    float height = 0.f;
};

struct SlotData
{
    std::string name;
    int32_t bone = 0;
    // Index into the slot's attachments shown in the setup pose; -1 for none.
    int32_t setupAttachment = -1;
    SlotBlend blend = SlotBlend::Normal;
    // The default skin's attachments of this slot.
    std::vector<RegionAttachment> attachments;

    // -1 when the slot has no attachment of that name.
    int32_t FindAttachment(const std::string& attachmentName) const;
};

// A key holds its value until the next key when stepped; otherwise it moves linearly.
struct RotateKey
{
    float time = 0.f;
    float angle = 0.f;
    bool stepped = false;
};
struct VectorKey
{
    float time = 0.f;
    float x = 0.f;
    float y = 0.f;
    bool stepped = false;
};
struct AttachmentKey
{
    float time = 0.f;
    // Index into the slot's attachments; -1 hides the slot.
    int32_t attachment = -1;
};

struct BoneTimeline
{
    int32_t bone = 0;
    // Added to the setup rotation.
    std::vector<RotateKey> rotate;
    // Added to the setup position.
    std::vector<VectorKey> translate;
    // Multiplying the setup scale.
    std::vector<VectorKey> scale;
};

struct SlotTimeline
{
    int32_t slot = 0;
    std::vector<AttachmentKey> attachment;
};

struct Animation
{
    std::string name;
    // The time of its last key; the animation loops over it.
    float duration = 0.f;
    std::vector<BoneTimeline> bones;
    std::vector<SlotTimeline> slots;
};

class SkeletonData
{
public:
    // Null when absent; names compare as UTF-8 bytes, that is code point by code point.
    const Animation* FindAnimation(const std::string& name) const;
    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;

    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<Animation> animations;
};

} // namespace krw::skeleton
