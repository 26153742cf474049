#pragma once
// Playing animations on a skeleton: one track (track 0) whose animation loops or holds at
// its end, cross-faded from the animation it replaced over the mix time of the mixing data.
//
//   AnimationState state(mixing);
//   state.SetAnimation(0, data.FindAnimation("walk"), true);
//   state.Update(seconds);  state.Apply(skeleton);  skeleton.UpdateWorldTransform(...);
//
// Each Apply starts from the setup pose. While a cross-fade runs, every bone value moves
// linearly from the old animation's pose to the new one's (rotation along the shorter arc)
// and the old animation keeps advancing; attachment keys are the new animation's at once.

#include "sprites/skeleton/SkeletonData.h"

#include <memory>
#include <vector>

namespace krw::skeleton {

class Skeleton;

class AnimationStateData
{
public:
    explicit AnimationStateData(std::shared_ptr<const SkeletonData> data) : _data(std::move(data)) {}

    // Seconds of cross-fade when one animation replaces another.
    void SetDefaultMix(float seconds) { _defaultMix = seconds; }
    float GetDefaultMix() const { return _defaultMix; }
    const SkeletonData& GetSkeletonData() const { return *_data; }

private:
    std::shared_ptr<const SkeletonData> _data;
    float _defaultMix = 0.f;
};

struct TrackEntry
{
    const Animation* animation = nullptr;
    bool loop = false;
    // Seconds since the animation was set.
    float time = 0.f;
};

class AnimationState
{
public:
    explicit AnimationState(std::shared_ptr<AnimationStateData> data);

    // Only track 0 plays; another track or no animation changes nothing (false).
    bool SetAnimation(int32_t track, const Animation* animation, bool loop);
    void Update(float delta);
    void Apply(Skeleton& skeleton);

    // Null when the track plays nothing.
    const TrackEntry* GetCurrent(int32_t track) const;
    // The animation faded out, while a cross-fade runs.
    const TrackEntry* GetPrevious() const { return _previous.animation ? &_previous : nullptr; }
    // 0 at the start of a cross-fade to 1 at its end; 1 without one.
    float GetMixAlpha() const;

    // The pose of one animation at a time in seconds (looped or held), applied onto the
    // skeleton's current local values, which hold the setup pose.
    static void ApplyBones(const Animation& animation, float time, bool loop, Skeleton& skeleton);
    static void ApplyAttachments(const Animation& animation, float time, bool loop, Skeleton& skeleton);

private:
    struct Pose
    {
        float x, y, rotation, scaleX, scaleY;
    };

    std::shared_ptr<AnimationStateData> _data;
    TrackEntry _current;
    TrackEntry _previous;
    float _mixTime = 0.f;
    float _mixDuration = 0.f;
    std::vector<Pose> _from;
};

} // namespace krw::skeleton
