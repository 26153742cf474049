#include "sprites/skeleton/Skeleton.h"

#include <cmath>
#include <numbers>

namespace krw::skeleton {

namespace {

bool g_yDown = false;

} // namespace

void Bone::SetYDown(bool yDown) { g_yDown = yDown; }

bool Bone::IsYDown() { return g_yDown; }

void Bone::SetToSetupPose()
{
    x = data->x;
    y = data->y;
    rotation = data->rotation;
    scaleX = data->scaleX;
    scaleY = data->scaleY;
}

const RegionAttachment* Slot::GetAttachment() const
{
    if (attachment < 0 || size_t(attachment) >= data->attachments.size())
        return nullptr;
    return &data->attachments[size_t(attachment)];
}

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : _data(std::move(data))
{
    _bones.resize(_data->bones.size());
    for (size_t i = 0; i < _bones.size(); ++i)
        _bones[i].data = &_data->bones[i];
    _slots.resize(_data->slots.size());
    for (size_t i = 0; i < _slots.size(); ++i)
        _slots[i].data = &_data->slots[i];
    SetToSetupPose();
}

void Skeleton::SetToSetupPose()
{
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose()
{
    for (Bone& bone : _bones)
        bone.SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose()
{
    for (Slot& slot : _slots)
        slot.attachment = slot.data->setupAttachment;
}

void Skeleton::UpdateWorldTransform(Physics)
{
    constexpr float kRadians = std::numbers::pi_v<float> / 180.f;
    const float mirror = g_yDown ? -1.f : 1.f;
    for (Bone& bone : _bones)
    {
        const float cosine = std::cos(bone.rotation * kRadians);
        const float sine = std::sin(bone.rotation * kRadians);
        const float la = cosine * bone.scaleX;
        const float lb = -sine * bone.scaleY;
        const float lc = sine * bone.scaleX;
        const float ld = cosine * bone.scaleY;
        const int32_t parentIndex = bone.data->parent;
        if (parentIndex < 0)
        {
            bone.a = la;
            bone.b = lb;
            bone.c = lc * mirror;
            bone.d = ld * mirror;
            bone.worldX = bone.x;
            bone.worldY = bone.y * mirror;
            continue;
        }
        // Parents come first, so the parent's world transform is already this frame's.
        const Bone& parent = _bones[size_t(parentIndex)];
        bone.a = parent.a * la + parent.b * lc;
        bone.b = parent.a * lb + parent.b * ld;
        bone.c = parent.c * la + parent.d * lc;
        bone.d = parent.c * lb + parent.d * ld;
        bone.worldX = parent.a * bone.x + parent.b * bone.y + parent.worldX;
        bone.worldY = parent.c * bone.x + parent.d * bone.y + parent.worldY;
    }
}

} // namespace krw::skeleton
