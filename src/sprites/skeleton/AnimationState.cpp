#include "sprites/skeleton/AnimationState.h"

#include "sprites/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace krw::skeleton {

namespace {

// The time inside the animation: wrapped when it loops, held at the end otherwise.
float AnimationTime(const Animation& animation, float time, bool loop)
{
    if (animation.duration <= 0.f)
        return 0.f;
    if (loop)
    {
        const float wrapped = std::fmod(time, animation.duration);
        return wrapped < 0.f ? wrapped + animation.duration : wrapped;
    }
    return std::min(time, animation.duration);
}

// The last key at or before the time; none before the first key.
template <class Key>
const Key* KeyAt(const std::vector<Key>& keys, float time)
{
    const auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                        [](float t, const Key& key) { return t < key.time; });
    return after == keys.begin() ? nullptr : &*(after - 1);
}

// The part of the way from key to the next key at the time; 0 for a stepped key or the last.
template <class Key>
float Progress(const std::vector<Key>& keys, const Key& key, float time)
{
    const Key* next = &key + 1;
    if (key.stepped || next == keys.data() + keys.size() || next->time <= key.time)
        return 0.f;
    return (time - key.time) / (next->time - key.time);
}

// Degrees from a to b the shorter way round, in [-180, 180).
float ShorterArc(float a, float b)
{
    const float difference = b - a;
    return difference - 360.f * std::floor((difference + 180.f) / 360.f);
}

} // namespace

AnimationState::AnimationState(std::shared_ptr<AnimationStateData> data) : _data(std::move(data)) {}

bool AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop)
{
    if (track != 0 || animation == nullptr)
        return false;
    if (_current.animation)
    {
        _previous = _current;
        _mixTime = 0.f;
        _mixDuration = _data ? _data->GetDefaultMix() : 0.f;
        if (_mixDuration <= 0.f)
            _previous = {};
    }
    _current = {animation, loop, 0.f};
    return true;
}

void AnimationState::Update(float delta)
{
    if (!_current.animation)
        return;
    _current.time += delta;
    if (_previous.animation)
    {
        _previous.time += delta;
        _mixTime += delta;
        if (_mixTime >= _mixDuration)
            _previous = {};
    }
}

float AnimationState::GetMixAlpha() const
{
    if (!_previous.animation || _mixDuration <= 0.f)
        return 1.f;
    return std::clamp(_mixTime / _mixDuration, 0.f, 1.f);
}

const TrackEntry* AnimationState::GetCurrent(int32_t track) const
{
    return track == 0 && _current.animation ? &_current : nullptr;
}

void AnimationState::ApplyBones(const Animation& animation, float time, bool loop, Skeleton& skeleton)
{
    const float t = AnimationTime(animation, time, loop);
    std::vector<Bone>& bones = skeleton.GetBones();
    for (const BoneTimeline& timeline : animation.bones)
    {
        Bone& bone = bones[size_t(timeline.bone)];
        if (const RotateKey* key = KeyAt(timeline.rotate, t))
        {
            const float p = Progress(timeline.rotate, *key, t);
            const float angle = p == 0.f ? key->angle : key->angle + ShorterArc(key->angle, (key + 1)->angle) * p;
            bone.rotation = bone.data->rotation + angle;
        }
        if (const VectorKey* key = KeyAt(timeline.translate, t))
        {
            const float p = Progress(timeline.translate, *key, t);
            const VectorKey& next = p == 0.f ? *key : *(key + 1);
            bone.x = bone.data->x + key->x + (next.x - key->x) * p;
            bone.y = bone.data->y + key->y + (next.y - key->y) * p;
        }
        if (const VectorKey* key = KeyAt(timeline.scale, t))
        {
            const float p = Progress(timeline.scale, *key, t);
            const VectorKey& next = p == 0.f ? *key : *(key + 1);
            bone.scaleX = bone.data->scaleX * (key->x + (next.x - key->x) * p);
            bone.scaleY = bone.data->scaleY * (key->y + (next.y - key->y) * p);
        }
    }
}

void AnimationState::ApplyAttachments(const Animation& animation, float time, bool loop, Skeleton& skeleton)
{
    const float t = AnimationTime(animation, time, loop);
    std::vector<Slot>& slots = skeleton.GetSlots();
    for (const SlotTimeline& timeline : animation.slots)
        if (const AttachmentKey* key = KeyAt(timeline.attachment, t))
            slots[size_t(timeline.slot)].attachment = key->attachment;
}

void AnimationState::Apply(Skeleton& skeleton)
{
    skeleton.SetToSetupPose();
    if (!_current.animation)
        return;
    std::vector<Bone>& bones = skeleton.GetBones();
    const float alpha = GetMixAlpha();
    if (_previous.animation && alpha < 1.f)
    {
        ApplyBones(*_previous.animation, _previous.time, _previous.loop, skeleton);
        _from.resize(bones.size());
        for (size_t i = 0; i < bones.size(); ++i)
        {
            const Bone& bone = bones[i];
            _from[i] = {bone.x, bone.y, bone.rotation, bone.scaleX, bone.scaleY};
        }
        skeleton.SetBonesToSetupPose();
        ApplyBones(*_current.animation, _current.time, _current.loop, skeleton);
        for (size_t i = 0; i < bones.size(); ++i)
        {
            Bone& bone = bones[i];
            const Pose& from = _from[i];
            bone.x = from.x + (bone.x - from.x) * alpha;
            bone.y = from.y + (bone.y - from.y) * alpha;
            bone.rotation = from.rotation + ShorterArc(from.rotation, bone.rotation) * alpha;
            bone.scaleX = from.scaleX + (bone.scaleX - from.scaleX) * alpha;
            bone.scaleY = from.scaleY + (bone.scaleY - from.scaleY) * alpha;
        }
    }
    else
        ApplyBones(*_current.animation, _current.time, _current.loop, skeleton);
    ApplyAttachments(*_current.animation, _current.time, _current.loop, skeleton);
}

} // namespace krw::skeleton
