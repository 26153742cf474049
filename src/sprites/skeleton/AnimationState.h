#pragma once
// Playing animations on a skeleton: tracks applied in order (a higher track's keys win
// over a lower one's), each playing one animation that loops or holds its last pose, and
// cross-faded from the animation it replaced over the mix time the mixing data gives for
// that pair (or its default).
//
//   AnimationState state(mixing);
//   state.SetAnimation(0, data.FindAnimation("walk"), true);
//   state.Update(seconds);  state.Apply(skeleton);  skeleton.UpdateWorldTransform(...);
//
// Each Apply starts from the setup pose. While a cross-fade runs, every keyed value moves
// from the old animation's pose to the new one's (rotation along the shorter arc) and the
// old animation keeps advancing; attachment and draw-order keys are the new animation's at
// once. Keys move to the next stepped, linearly or along their Bézier curve (followed as
// ten straight pieces). A key counts from the moment the track's time, added up in double
// precision, reaches the key's time. A physics reset key makes its constraints (or all)
// start their simulation afresh when the track's time passes it.
//
// Update reports, in time order, each event key passed, each completed loop or the end of a
// non-looping animation (once), through the listener and in TakeEvents().

#include "sprites/skeleton/SkeletonData.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace krw::skeleton {

class Skeleton;

class AnimationStateData
{
public:
    explicit AnimationStateData(std::shared_ptr<const SkeletonData> data) : _data(std::move(data)) {}

    // Seconds of cross-fade when one animation replaces another, unless the pair has its own.
    void SetDefaultMix(float seconds) { _defaultMix = seconds; }
    float GetDefaultMix() const { return _defaultMix; }
    // The cross-fade from one animation to another; false when a name is unknown.
    bool SetMix(const std::string& from, const std::string& to, float seconds);
    float GetMix(const Animation* from, const Animation* to) const;
    const SkeletonData& GetSkeletonData() const { return *_data; }

private:
    std::shared_ptr<const SkeletonData> _data;
    float _defaultMix = 0.f;
    std::map<std::pair<const Animation*, const Animation*>, float> _mixes;
};

struct TrackEntry
{
    const Animation* animation = nullptr;
    bool loop = false;
    // Seconds since the animation was set (double, as the tool's runtime adds up frames).
    double time = 0.0;
    // True once a non-looping animation has reached its end.
    bool complete = false;
    // True until the first update has passed the keys at time 0.
    bool fresh = true;
    // The time the last Apply posed; none before the first.
    std::optional<double> applied;
};

struct AnimationEvent
{
    enum class Kind : uint8_t
    {
        // An event key.
        Event,
        // A loop ended, or a non-looping animation reached its end.
        Complete,
    };
    Kind kind = Kind::Event;
    int32_t track = 0;
    const Animation* animation = nullptr;
    // The key, for Kind::Event.
    const Event* event = nullptr;
};

class AnimationState
{
public:
    static constexpr int32_t kMaxTracks = 16;

    explicit AnimationState(std::shared_ptr<AnimationStateData> data);

    // Plays the animation on the track (0 to kMaxTracks - 1), fading from what played
    // there; no animation or another track changes nothing (false).
    bool SetAnimation(int32_t track, const Animation* animation, bool loop);
    // Stops the track at once.
    void ClearTrack(int32_t track);
    void Update(double delta);
    void Apply(Skeleton& skeleton);

    // Null when the track plays nothing.
    const TrackEntry* GetCurrent(int32_t track) const;
    // Track 0's animation being faded out, while a cross-fade runs.
    const TrackEntry* GetPrevious() const;
    // Track 0: 0 at the start of a cross-fade to 1 at its end; 1 without one.
    float GetMixAlpha() const { return MixAlpha(0); }

    void SetListener(std::function<void(const AnimationEvent&)> listener) { _listener = std::move(listener); }
    // What the updates since the last call reported, in time order.
    std::vector<AnimationEvent> TakeEvents() { return std::exchange(_events, {}); }

    // The pose of one animation at a time in seconds (looped or held), moved onto the
    // skeleton's current values by alpha (1: the animation's values). Attachment and
    // draw-order keys are applied only when keys is true. Physics reset keys act once when
    // the time passes them since lastTime (the time of the previous pose; none: keys at or
    // before the time act).
    static void ApplyAnimation(const Animation& animation, double time, bool loop, Skeleton& skeleton, float alpha,
                               bool keys, std::optional<double> lastTime = std::nullopt);

private:
    struct Track
    {
        TrackEntry current;
        TrackEntry previous;
        float mixTime = 0.f;
        float mixDuration = 0.f;
    };
    float MixAlpha(size_t track) const;
    void Report(std::vector<std::pair<double, AnimationEvent>>& found, int32_t track, const TrackEntry& entry,
                double from, double to);

    std::shared_ptr<AnimationStateData> _data;
    std::vector<Track> _tracks;
    std::function<void(const AnimationEvent&)> _listener;
    std::vector<AnimationEvent> _events;
};

} // namespace krw::skeleton
