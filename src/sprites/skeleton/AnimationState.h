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
// Each switch makes a new entry; the entry it replaces stays under it while the new one
// fades in, and a switch during a fade stacks a third one on top, so a chain of entries
// fades at once. Apply poses the chain from the oldest entry to the newest onto the values
// the skeleton holds (it does not start from the setup pose):
// - a value only older entries key glides back to its setup value over the fade, one only
//   the new entry keys glides in from its setup value, and one both key blends straight
//   from the old animation's value to the new one's; rotation turns the shorter way at the
//   fade's start and keeps turning that way (counting whole turns) while the fade runs;
// - an interrupted entry fades out only as far as it had faded in, the rest being carried
//   by the entries under it, whose fades go on;
// - attachment and draw-order keys of the new entry show at once, those of the entries
//   fading out give way to the setup ones;
// - a value the first animation ever set keys, that the entry after it keys too and the
//   newest does not, stays at the first animation's value when the chain ends.
// Values no entry keys keep what they hold. Entries leave the chain when the fades above
// them have ended and they no longer weigh anything. An entry that was never posed is
// replaced by the next switch without a fade. Track times and fade clocks are added
// up in double precision, as the tool's runtime adds them, so a fade ends and a key is
// reached on the same frame as there. Keys move to the next stepped, linearly or along
// their Bézier curve (followed as ten straight pieces). A physics reset key makes its
// constraints (or all) start their simulation afresh when an entry's time passes it.
//
// Tracks above 0 blend over what the lower tracks posed, leave a value alone before its
// first key, and give their values back to the lower tracks (or the setup pose) when
// cleared.
//
// Update reports, in time order, each event key the newest entry of a track passed, each
// completed loop or the end of a non-looping animation (once), through the listener and in
// TakeEvents().

#include "sprites/skeleton/SkeletonData.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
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
    // An entry fading out keeps advancing until the fade above it ends.
    double time = 0.0;
    // Seconds this entry has faded in over the one under it, and the fade's length (0 for
    // an entry set on an empty track: it shows at once).
    double fadeTime = 0.0;
    double fadeDuration = 0.0;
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
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    // Plays the animation on the track (0 to kMaxTracks - 1), fading in over what played
    // there; no animation or another track changes nothing (false). Setting the animation
    // that plays starts it again, fading in over itself.
    bool SetAnimation(int32_t track, const Animation* animation, bool loop);
    // Stops the track at once; what it keyed goes back to the lower tracks' pose at the
    // next Apply.
    void ClearTrack(int32_t track);
    void Update(double delta);
    void Apply(Skeleton& skeleton);

    // The newest entry of the track; null when the track plays nothing.
    const TrackEntry* GetCurrent(int32_t track) const;
    // The track's entries, the newest first, then the one it fades in over, and so on;
    // empty when the track plays nothing.
    std::vector<const TrackEntry*> GetEntries(int32_t track) const;
    // Track 0's entry being faded out while a cross-fade shows.
    const TrackEntry* GetPrevious() const;
    // Track 0: 0 at the start of a cross-fade to 1 at its end; 1 without one.
    float GetMixAlpha() const;

    void SetListener(std::function<void(const AnimationEvent&)> listener) { _listener = std::move(listener); }
    // What the updates since the last call reported, in time order.
    std::vector<AnimationEvent> TakeEvents() { return std::exchange(_events, {}); }

    // The pose of one animation at a time in seconds (looped or held), moved onto the
    // skeleton's current values by alpha (1: the animation's values); a value before its
    // first key is left as it is. Attachment and draw-order keys are applied only when keys
    // is true. Physics reset keys act once when the time passes them since lastTime (the
    // time of the previous pose; none: keys at or before the time act).
    static void ApplyAnimation(const Animation& animation, double time, bool loop, Skeleton& skeleton, float alpha,
                               bool keys, std::optional<double> lastTime = std::nullopt);

private:
    struct Entry;
    // One value an animation's keys set: its kind, the bone, slot or constraint, and for
    // deform and sequence keys the attachment.
    using KeyedValue = std::tuple<int32_t, int32_t, const Attachment*>;
    struct Track
    {
        // The newest entry first.
        std::vector<std::unique_ptr<Entry>> entries;
        // The entries changed since the way each timeline fades was worked out.
        bool chainChanged = true;
    };
    void Report(std::vector<std::pair<double, AnimationEvent>>& found, int32_t track, const TrackEntry& entry,
                double from, double to);
    void ClassifyTimelines(const SkeletonData& data, Track& track);
    const std::vector<KeyedValue>& KeyedValues(const SkeletonData& data, const Animation& animation);

    std::shared_ptr<AnimationStateData> _data;
    std::vector<Track> _tracks;
    // Animations whose values go back to the setup pose at the next Apply (cleared tracks).
    std::vector<const Animation*> _released;
    // What each animation keys, sorted (see KeyedValues).
    std::map<const Animation*, std::vector<KeyedValue>> _keyed;
    // Bone rotations as the last Apply computed them, in double: a fade compares the
    // rotation an older entry left with a newer entry's target, and whether the two are
    // exactly equal decides the way it turns.
    std::vector<double> _rotations;
    // Per slot, what the attachment keys of the pose being made did to it.
    std::vector<uint8_t> _slotMarks;
    std::function<void(const AnimationEvent&)> _listener;
    std::vector<AnimationEvent> _events;
};

} // namespace krw::skeleton
