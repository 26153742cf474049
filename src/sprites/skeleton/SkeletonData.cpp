#include "sprites/skeleton/SkeletonData.h"

namespace krw::skeleton {

int32_t SlotData::FindAttachment(const std::string& attachmentName) const
{
    for (size_t i = 0; i < attachments.size(); ++i)
        if (attachments[i].name == attachmentName)
            return int32_t(i);
    return -1;
}

const Animation* SkeletonData::FindAnimation(const std::string& name) const
{
    for (const Animation& animation : animations)
        if (animation.name == name)
            return &animation;
    return nullptr;
}

int32_t SkeletonData::FindBone(const std::string& name) const
{
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name)
            return int32_t(i);
    return -1;
}

int32_t SkeletonData::FindSlot(const std::string& name) const
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name)
            return int32_t(i);
    return -1;
}

} // namespace krw::skeleton
