#pragma once
// A posed instance of skeleton data: each bone's local values and world transform, each
// slot's shown attachment, and the skeleton's own clock.
//
// World transforms: local = translation * rotation * scale, world = parent world * local.
// With the process-wide y-down switch on, world space is mirrored in y, so a bone 10 units
// above its parent in the file lies 10 pixels higher on a screen whose y grows downwards.
//
// Core thread only (the y-down switch is one value for the whole process).

#include "sprites/skeleton/SkeletonData.h"

#include <memory>
#include <vector>

namespace krw::skeleton {

// What a world-transform pass may do with physics. This layer has nothing to simulate,
// so every mode poses the same.
enum class Physics : int32_t
{
    None = 0,
    Reset = 1,
    Update = 2,
    Pose = 3,
};

struct Bone
{
    // The y-down switch for every skeleton of the process.
    static void SetYDown(bool yDown);
    static bool IsYDown();

    const BoneData* data = nullptr;
    // Local values of the current pose.
    float x = 0.f;
    float y = 0.f;
    float rotation = 0.f;
    float scaleX = 1.f;
    float scaleY = 1.f;
    // World transform: the 2 x 2 matrix (a b / c d) and the origin.
    float a = 1.f;
    float b = 0.f;
    float c = 0.f;
    float d = 1.f;
    float worldX = 0.f;
    float worldY = 0.f;

    void SetToSetupPose();
};

struct Slot
{
    const SlotData* data = nullptr;
    // Index into data->attachments; -1 when nothing is shown.
    int32_t attachment = -1;

    const RegionAttachment* GetAttachment() const;
};

class Skeleton
{
public:
    explicit Skeleton(std::shared_ptr<const SkeletonData> data);

    // Bones and slots as the data sets them up.
    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();

    // Advances the skeleton's own clock.
    void Update(float delta) { _time += delta; }
    void UpdateWorldTransform(Physics physics);

    float GetTime() const { return _time; }
    const SkeletonData& GetData() const { return *_data; }
    std::vector<Bone>& GetBones() { return _bones; }
    const std::vector<Bone>& GetBones() const { return _bones; }
    std::vector<Slot>& GetSlots() { return _slots; }
    const std::vector<Slot>& GetSlots() const { return _slots; }

private:
    std::shared_ptr<const SkeletonData> _data;
    std::vector<Bone> _bones;
    std::vector<Slot> _slots;
    float _time = 0.f;
};

} // namespace krw::skeleton
