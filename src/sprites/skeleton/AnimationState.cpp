#include "sprites/skeleton/AnimationState.h"

#include "sprites/skeleton/Skeleton.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace krw::skeleton {

namespace {

// The time inside the animation: wrapped when it loops, held at the end otherwise. In an
// animation of no length (all keys at 0) time runs on, for the frames of its sequence keys.
// Track times are seconds in double precision, as the tool's runtime keeps them, so a sample
// on a key's time lands on the side of it that runtime lands on.
double AnimationTime(const Animation& animation, double time, bool loop)
{
    const double duration = animation.duration;
    if (duration <= 0.0)
        return std::max(time, 0.0);
    if (loop)
    {
        const double wrapped = std::fmod(time, duration);
        return wrapped < 0.0 ? wrapped + duration : wrapped;
    }
    return std::min(time, duration);
}

// The last key at or before the time; -1 before the first key.
int32_t AnimKeyAt(const Timeline& timeline, double time)
{
    const auto after = std::upper_bound(timeline.times.begin(), timeline.times.end(), time,
                                        [](double t, float key) { return t < double(key); });
    return int32_t(after - timeline.times.begin()) - 1;
}

// A Bézier curve between two keys is drawn as ten straight pieces, at equal steps of the
// curve's parameter, and the value read off the piece the time falls in.
double AnimBezierValue(double t0, double v0, double t1, double v1, const float* handles, double time)
{
    // Each coordinate as a cubic in the parameter s: ((a s + b) s + c) s + start; the points
    // are kept as floats, like the keys.
    const auto cubic = [](double p0, double p1, double p2, double p3) {
        return std::array<double, 4>{p3 - p0 + 3.0 * (p1 - p2), 3.0 * (p0 - 2.0 * p1 + p2), 3.0 * (p1 - p0), p0};
    };
    const auto at = [](const std::array<double, 4>& q, int k) {
        const double s = double(k) / 10.0;
        return double(float(((q[0] * s + q[1]) * s + q[2]) * s + q[3]));
    };
    const std::array<double, 4> xs = cubic(t0, handles[0], handles[2], t1);
    double px = t0;
    double x = t1;
    int k = 1;
    for (; k < 10; ++k)
    {
        const double next = at(xs, k);
        if (next >= time)
        {
            x = next;
            break;
        }
        px = next;
    }
    // The piece from point k - 1 to point k (the keys themselves at either end).
    const std::array<double, 4> ys = cubic(v0, handles[1], handles[3], v1);
    const double py = k == 1 ? v0 : at(ys, k - 1);
    const double y = k == 10 ? v1 : at(ys, k);
    return x > px ? py + (time - px) / (x - px) * (y - py) : y;
}

// Value j of the timeline at the time, the key at or before it being key.
float AnimValue(const Timeline& t, int32_t key, int32_t j, double time)
{
    const size_t stride = size_t(t.stride);
    const float v0 = t.values[size_t(key) * stride + size_t(j)];
    if (size_t(key) + 1 >= t.times.size())
        return v0;
    const CurveType curve = t.curves[size_t(key)];
    if (curve == CurveType::Stepped || j >= t.curveStride)
        return v0;
    const double t0 = t.times[size_t(key)];
    const double t1 = t.times[size_t(key) + 1];
    const float v1 = t.values[(size_t(key) + 1) * stride + size_t(j)];
    if (t1 <= t0)
        return v0;
    if (curve == CurveType::Bezier)
    {
        const size_t at = (size_t(key) * size_t(t.curveStride) + size_t(j)) * 4;
        if (at + 4 <= t.beziers.size())
            return float(AnimBezierValue(t0, v0, t1, v1, &t.beziers[at], time));
    }
    return float(v0 + (time - t0) / (t1 - t0) * (double(v1) - v0));
}

// The part of the way to the next key (deform keys share one curve, 0 to 1).
float AnimPercent(const Timeline& t, int32_t key, double time)
{
    if (size_t(key) + 1 >= t.times.size() || t.curves[size_t(key)] == CurveType::Stepped)
        return 0.f;
    const double t0 = t.times[size_t(key)];
    const double t1 = t.times[size_t(key) + 1];
    if (t1 <= t0)
        return 0.f;
    if (t.curves[size_t(key)] == CurveType::Bezier && size_t(key) * 4 + 4 <= t.beziers.size())
        return float(AnimBezierValue(t0, 0.0, t1, 1.0, &t.beziers[size_t(key) * 4], time));
    return float((time - t0) / (t1 - t0));
}

// Whether a key at the time was passed between two poses of a track (track times, from
// before to).
bool AnimKeyPassed(const Animation& animation, float key, std::optional<double> from, double to, bool loop)
{
    const double duration = animation.duration;
    if (!from)
        return key <= AnimationTime(animation, to, loop) || (loop && duration > 0.0 && to >= duration);
    if (to <= *from)
        return false;
    if (!loop || duration <= 0.0)
        return key > *from && key <= std::min(to, std::max(duration, 0.0));
    if (to - *from >= duration)
        return true;
    const double a = AnimationTime(animation, *from, true);
    const double b = AnimationTime(animation, to, true);
    return a <= b ? key > a && key <= b : key > a || key <= b;
}

// A key's number as a whole number within [low, high]: 0 (or low) for what is not a number.
int32_t AnimWhole(float value, int32_t low, int32_t high)
{
    const float whole = std::floor(value);
    if (!(whole >= float(low)))
        return std::isnan(whole) ? std::clamp(0, low, high) : low;
    return whole >= float(high) ? high : int32_t(whole);
}

// The frame of count frames a sequence key shows elapsed seconds after its time.
int32_t AnimSequenceFrame(SequenceMode mode, int32_t index, float delay, float elapsed, int32_t count)
{
    if (mode != SequenceMode::Hold && delay > 0.f)
        index += AnimWhole(elapsed / delay + 1e-4f, 0, 1000000000);
    const int32_t last = count - 1;
    // Frames of one back-and-forth run, the end frames once each.
    const int32_t round = 2 * count - 2;
    const auto wrap = [](int32_t i, int32_t n) { return n <= 0 ? 0 : ((i % n) + n) % n; };
    switch (mode)
    {
    case SequenceMode::Hold: break;
    case SequenceMode::Once: index = std::min(index, last); break;
    case SequenceMode::Loop: index = wrap(index, count); break;
    case SequenceMode::Pingpong:
        index = wrap(index, round);
        if (index >= count)
            index = round - index;
        break;
    case SequenceMode::OnceReverse: index = std::max(last - index, 0); break;
    case SequenceMode::LoopReverse: index = last - wrap(index, count); break;
    case SequenceMode::PingpongReverse:
        index = wrap(index + last, round);
        if (index >= count)
            index = round - index;
        break;
    }
    return std::clamp(index, 0, last);
}

// Degrees from a to b the shorter way round, in [-180, 180).
float ShorterArc(float a, float b)
{
    const float difference = b - a;
    return difference - 360.f * std::floor((difference + 180.f) / 360.f);
}

void AnimMix(float& value, float target, float alpha) { value += (target - value) * alpha; }

// Whether the deform or sequence keys act on the attachment shown: the attachment they
// name in their skin is the shown one, or the mesh whose keys a shown linked mesh takes.
// Skins may hold attachments of one name, each with keys of its own.
// The attachment whose deform and sequence keys an attachment of the slot takes: its own,
// or a linked mesh's parent mesh when it takes the parent's.
const Attachment* AnimKeySource(const SkeletonData& data, int32_t slot, const Attachment* attachment)
{
    if (!attachment || attachment->type != AttachmentType::LinkedMesh || !attachment->inheritTimelines)
        return attachment;
    return data.FindLinkedParent(slot, *attachment);
}

bool AnimKeysTarget(const SkeletonData& data, const Timeline& t, const Attachment* shown)
{
    if (!shown || t.skin < 0 || size_t(t.skin) >= data.skins.size())
        return false;
    const Attachment* source = AnimKeySource(data, t.index, shown);
    return source && data.skins[size_t(t.skin)].Find(t.index, t.attachment) == source;
}

// Whether keys naming no physics constraint move this value of the constraint.
bool AnimPhysicsGlobal(const PhysicsConstraintData& data, TimelineType type)
{
    switch (type)
    {
    case TimelineType::PhysicsInertia: return data.inertiaGlobal;
    case TimelineType::PhysicsStrength: return data.strengthGlobal;
    case TimelineType::PhysicsDamping: return data.dampingGlobal;
    case TimelineType::PhysicsMass: return data.massGlobal;
    case TimelineType::PhysicsWind: return data.windGlobal;
    case TimelineType::PhysicsGravity: return data.gravityGlobal;
    case TimelineType::PhysicsMix: return data.mixGlobal;
    default: return false;
    }
}

} // namespace

bool AnimationStateData::SetMix(const std::string& from, const std::string& to, float seconds)
{
    const Animation* a = _data->FindAnimation(from);
    const Animation* b = _data->FindAnimation(to);
    if (!a || !b)
        return false;
    _mixes[{a, b}] = seconds;
    return true;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const
{
    const auto found = _mixes.find({from, to});
    return found == _mixes.end() ? _defaultMix : found->second;
}

AnimationState::AnimationState(std::shared_ptr<AnimationStateData> data) : _data(std::move(data)) {}

bool AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop)
{
    if (track < 0 || track >= kMaxTracks || animation == nullptr)
        return false;
    if (size_t(track) >= _tracks.size())
        _tracks.resize(size_t(track) + 1);
    Track& t = _tracks[size_t(track)];
    if (t.current.animation)
    {
        t.previous = t.current;
        t.mixTime = 0.f;
        t.mixDuration = _data ? _data->GetMix(t.current.animation, animation) : 0.f;
        if (t.mixDuration <= 0.f)
            t.previous = {};
    }
    t.current = {animation, loop, 0.0, false, true, std::nullopt};
    return true;
}

void AnimationState::ClearTrack(int32_t track)
{
    if (track >= 0 && size_t(track) < _tracks.size())
        _tracks[size_t(track)] = {};
}

void AnimationState::Report(std::vector<std::pair<double, AnimationEvent>>& found, int32_t track,
                            const TrackEntry& entry, double from, double to)
{
    const Animation& animation = *entry.animation;
    const double duration = animation.duration;
    // Event keys in (from, to] of the track's time, looped into the animation's time, each
    // reached when a pose's key of its time would be.
    const auto keysIn = [&](double start, double end, double offset) {
        for (const Timeline& t : animation.timelines)
        {
            if (t.type != TimelineType::Event)
                continue;
            for (const Event& event : t.events)
                if (event.time > start && event.time <= end)
                    found.push_back({offset + event.time, {AnimationEvent::Kind::Event, track, &animation, &event}});
        }
    };
    if (!entry.loop || duration <= 0.0)
    {
        // Keys at time 0 are passed by the first update.
        keysIn(from <= 0.0 ? -1.0 : from, std::min(to, std::max(duration, 0.0)), 0.0);
        if (!entry.complete && to >= duration)
            found.push_back({duration, {AnimationEvent::Kind::Complete, track, &animation, nullptr}});
        return;
    }
    double cycleStart = std::floor(std::max(from, 0.0) / duration) * duration;
    double start = from <= 0.0 ? -1.0 : from - cycleStart;
    // A very short animation, or a long step, passes many cycles in one update: only the last
    // few are reported, and a cycle too short to move the time on ends the walk.
    constexpr double kMostCyclesReported = 16.0;
    if ((to - cycleStart) / duration > kMostCyclesReported)
    {
        cycleStart = (std::floor(to / duration) - (kMostCyclesReported - 1.0)) * duration;
        start = -1e-9;
    }
    while (cycleStart < to)
    {
        const double end = std::min(to - cycleStart, duration);
        keysIn(start, end, cycleStart);
        if (to - cycleStart >= duration && from < cycleStart + duration)
            found.push_back({cycleStart + duration, {AnimationEvent::Kind::Complete, track, &animation, nullptr}});
        if (!(cycleStart + duration > cycleStart))
            break;
        cycleStart += duration;
        start = 0.f;
        // Keys at the loop's start belong to the next cycle.
        start = -1e-9;
    }
}

void AnimationState::Update(double delta)
{
    std::vector<std::pair<double, AnimationEvent>> found;
    for (size_t i = 0; i < _tracks.size(); ++i)
    {
        Track& t = _tracks[i];
        if (!t.current.animation)
            continue;
        const double from = t.current.time;
        t.current.time += delta;
        Report(found, int32_t(i), t.current, t.current.fresh ? -1.0 : from, t.current.time);
        t.current.fresh = false;
        if (!t.current.loop && t.current.time >= t.current.animation->duration)
            t.current.complete = true;
        if (t.previous.animation)
        {
            t.previous.time += delta;
            t.mixTime += float(delta);
            if (t.mixTime >= t.mixDuration)
                t.previous = {};
        }
    }
    // In time order over every track.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [when, event] : found)
    {
        if (_listener)
            _listener(event);
        _events.push_back(event);
    }
}

float AnimationState::MixAlpha(size_t track) const
{
    if (track >= _tracks.size())
        return 1.f;
    const Track& t = _tracks[track];
    if (!t.previous.animation || t.mixDuration <= 0.f)
        return 1.f;
    return std::clamp(t.mixTime / t.mixDuration, 0.f, 1.f);
}

const TrackEntry* AnimationState::GetCurrent(int32_t track) const
{
    if (track < 0 || size_t(track) >= _tracks.size() || !_tracks[size_t(track)].current.animation)
        return nullptr;
    return &_tracks[size_t(track)].current;
}

const TrackEntry* AnimationState::GetPrevious() const
{
    return !_tracks.empty() && _tracks[0].previous.animation ? &_tracks[0].previous : nullptr;
}

void AnimationState::ApplyAnimation(const Animation& animation, double time, bool loop, Skeleton& skeleton,
                                    float alpha, bool keys, std::optional<double> lastTime)
{
    const double at = AnimationTime(animation, time, loop);
    std::vector<Bone>& bones = skeleton.GetBones();
    std::vector<Slot>& slots = skeleton.GetSlots();
    for (const Timeline& t : animation.timelines)
    {
        if (t.type == TimelineType::PhysicsReset)
        {
            std::vector<PhysicsConstraint>& all = skeleton.GetPhysicsConstraints();
            for (const float keyTime : t.times)
                if (AnimKeyPassed(animation, keyTime, lastTime, time, loop))
                {
                    for (size_t i = 0; i < all.size(); ++i)
                        if (t.index < 0 || size_t(t.index) == i)
                            all[i].Reset(skeleton.GetTime());
                    break;
                }
            continue;
        }
        const int32_t key = AnimKeyAt(t, at);
        if (key < 0)
            continue;
        const auto value = [&](int32_t j) { return AnimValue(t, key, j, at); };
        switch (t.type)
        {
        case TimelineType::Rotate:
        {
            Bone& bone = bones[size_t(t.index)];
            bone.rotation += ShorterArc(bone.rotation, bone.data->rotation + value(0)) * alpha;
            break;
        }
        case TimelineType::Translate:
        {
            Bone& bone = bones[size_t(t.index)];
            AnimMix(bone.x, bone.data->x + value(0), alpha);
            AnimMix(bone.y, bone.data->y + value(1), alpha);
            break;
        }
        case TimelineType::TranslateX: AnimMix(bones[size_t(t.index)].x, bones[size_t(t.index)].data->x + value(0), alpha); break;
        case TimelineType::TranslateY: AnimMix(bones[size_t(t.index)].y, bones[size_t(t.index)].data->y + value(0), alpha); break;
        case TimelineType::Scale:
        {
            Bone& bone = bones[size_t(t.index)];
            AnimMix(bone.scaleX, bone.data->scaleX * value(0), alpha);
            AnimMix(bone.scaleY, bone.data->scaleY * value(1), alpha);
            break;
        }
        case TimelineType::ScaleX:
            AnimMix(bones[size_t(t.index)].scaleX, bones[size_t(t.index)].data->scaleX * value(0), alpha);
            break;
        case TimelineType::ScaleY:
            AnimMix(bones[size_t(t.index)].scaleY, bones[size_t(t.index)].data->scaleY * value(0), alpha);
            break;
        case TimelineType::Shear:
        {
            Bone& bone = bones[size_t(t.index)];
            AnimMix(bone.shearX, bone.data->shearX + value(0), alpha);
            AnimMix(bone.shearY, bone.data->shearY + value(1), alpha);
            break;
        }
        case TimelineType::ShearX:
            AnimMix(bones[size_t(t.index)].shearX, bones[size_t(t.index)].data->shearX + value(0), alpha);
            break;
        case TimelineType::ShearY:
            AnimMix(bones[size_t(t.index)].shearY, bones[size_t(t.index)].data->shearY + value(0), alpha);
            break;
        case TimelineType::Inherit:
            if (alpha >= 0.5f)
                bones[size_t(t.index)].inherit =
                    Inherit(AnimWhole(t.values[size_t(key)], 0, int32_t(Inherit::NoScaleOrReflection)));
            break;
        case TimelineType::Attachment:
            if (keys)
            {
                const std::string& name = t.names[size_t(key)];
                Slot& slot = slots[size_t(t.index)];
                const Attachment* shown = name.empty() ? nullptr : skeleton.GetAttachment(t.index, name);
                if (shown != slot.attachment)
                {
                    slot.sequenceIndex = -1;
                    // Deformed vertices stay only for an attachment that takes the same keys.
                    const SkeletonData& data = skeleton.GetData();
                    if (!shown || AnimKeySource(data, t.index, shown) != AnimKeySource(data, t.index, slot.attachment))
                        slot.deform.clear();
                }
                slot.attachment = shown;
            }
            break;
        case TimelineType::Sequence:
        {
            Slot& slot = slots[size_t(t.index)];
            const Attachment* attachment = slot.attachment;
            if (!keys || !AnimKeysTarget(skeleton.GetData(), t, attachment) || attachment->sequence.count <= 0)
                break;
            const float* v = &t.values[size_t(key) * 3];
            slot.sequenceIndex = AnimSequenceFrame(
                SequenceMode(AnimWhole(v[0], 0, int32_t(SequenceMode::PingpongReverse))),
                AnimWhole(v[1], -1000000000, 1000000000), v[2], float(at - t.times[size_t(key)]),
                attachment->sequence.count);
            break;
        }
        case TimelineType::Rgba:
        case TimelineType::Rgb:
        case TimelineType::Rgba2:
        case TimelineType::Rgb2:
        {
            Slot& slot = slots[size_t(t.index)];
            const bool hasAlpha = t.type == TimelineType::Rgba || t.type == TimelineType::Rgba2;
            AnimMix(slot.color.r, value(0), alpha);
            AnimMix(slot.color.g, value(1), alpha);
            AnimMix(slot.color.b, value(2), alpha);
            int32_t next = 3;
            if (hasAlpha)
                AnimMix(slot.color.a, value(next++), alpha);
            if (t.type == TimelineType::Rgba2 || t.type == TimelineType::Rgb2)
            {
                AnimMix(slot.darkColor.r, value(next), alpha);
                AnimMix(slot.darkColor.g, value(next + 1), alpha);
                AnimMix(slot.darkColor.b, value(next + 2), alpha);
            }
            break;
        }
        case TimelineType::Alpha: AnimMix(slots[size_t(t.index)].color.a, value(0), alpha); break;
        case TimelineType::Deform:
        {
            Slot& slot = slots[size_t(t.index)];
            const Attachment* attachment = slot.attachment;
            const size_t count = size_t(t.stride);
            const bool weighted = attachment && !attachment->bones.empty();
            if (!AnimKeysTarget(skeleton.GetData(), t, attachment) ||
                (!weighted && attachment->vertices.size() < count))
                break;
            // Unweighted vertices move from their setup place; weighted ones by offsets.
            if (slot.deform.size() != count)
            {
                slot.deform.assign(count, 0.f);
                if (!weighted)
                    std::copy(attachment->vertices.begin(), attachment->vertices.begin() + std::ptrdiff_t(count),
                              slot.deform.begin());
            }
            const float p = AnimPercent(t, key, at);
            const float* a = &t.values[size_t(key) * count];
            const float* b = size_t(key) + 1 < t.times.size() ? a + count : a;
            for (size_t i = 0; i < count; ++i)
            {
                const float offset = a[i] + (b[i] - a[i]) * p;
                const float target = weighted ? offset : attachment->vertices[i] + offset;
                AnimMix(slot.deform[i], target, alpha);
            }
            break;
        }
        case TimelineType::DrawOrder:
            if (keys)
            {
                const std::vector<int32_t>& order = t.drawOrders[size_t(key)];
                std::vector<int32_t>& drawOrder = skeleton.GetDrawOrder();
                if (order.empty())
                    for (size_t i = 0; i < drawOrder.size(); ++i)
                        drawOrder[i] = int32_t(i);
                else
                    drawOrder = order;
            }
            break;
        case TimelineType::Event: break;
        case TimelineType::IkConstraint:
        {
            IkConstraint& c = skeleton.GetIkConstraints()[size_t(t.index)];
            AnimMix(c.mix, value(0), alpha);
            AnimMix(c.softness, value(1), alpha);
            if (alpha >= 0.5f)
            {
                c.bendDirection = value(2) < 0.f ? -1 : 1;
                c.compress = value(3) != 0.f;
                c.stretch = value(4) != 0.f;
            }
            break;
        }
        case TimelineType::TransformConstraint:
        {
            TransformConstraint& c = skeleton.GetTransformConstraints()[size_t(t.index)];
            AnimMix(c.mixRotate, value(0), alpha);
            AnimMix(c.mixX, value(1), alpha);
            AnimMix(c.mixY, value(2), alpha);
            AnimMix(c.mixScaleX, value(3), alpha);
            AnimMix(c.mixScaleY, value(4), alpha);
            AnimMix(c.mixShearY, value(5), alpha);
            break;
        }
        case TimelineType::PathPosition:
            AnimMix(skeleton.GetPathConstraints()[size_t(t.index)].position, value(0), alpha);
            break;
        case TimelineType::PathSpacing:
            AnimMix(skeleton.GetPathConstraints()[size_t(t.index)].spacing, value(0), alpha);
            break;
        case TimelineType::PathMix:
        {
            PathConstraint& c = skeleton.GetPathConstraints()[size_t(t.index)];
            AnimMix(c.mixRotate, value(0), alpha);
            AnimMix(c.mixX, value(1), alpha);
            AnimMix(c.mixY, value(2), alpha);
            break;
        }
        case TimelineType::PhysicsReset: break;
        default:
        {
            // Physics values, for one constraint or (index -1) every one that lets the
            // skeleton-wide keys move that value.
            std::vector<PhysicsConstraint>& all = skeleton.GetPhysicsConstraints();
            for (size_t i = 0; i < all.size(); ++i)
            {
                if (t.index >= 0 && size_t(t.index) != i)
                    continue;
                PhysicsConstraint& c = all[i];
                if (t.index < 0 && !AnimPhysicsGlobal(*c.data, t.type))
                    continue;
                float* target = t.type == TimelineType::PhysicsInertia    ? &c.inertia
                                : t.type == TimelineType::PhysicsStrength ? &c.strength
                                : t.type == TimelineType::PhysicsDamping  ? &c.damping
                                : t.type == TimelineType::PhysicsWind     ? &c.wind
                                : t.type == TimelineType::PhysicsGravity  ? &c.gravity
                                : t.type == TimelineType::PhysicsMix      ? &c.mix
                                                                          : nullptr;
                if (t.type == TimelineType::PhysicsMass)
                {
                    const float mass = value(0);
                    if (mass > 0.f)
                        AnimMix(c.massInverse, 1.f / mass, alpha);
                }
                else if (target)
                    AnimMix(*target, value(0), alpha);
            }
            break;
        }
        }
    }
}

void AnimationState::Apply(Skeleton& skeleton)
{
    skeleton.SetToSetupPose();
    for (size_t i = 0; i < _tracks.size(); ++i)
    {
        Track& t = _tracks[i];
        if (!t.current.animation)
            continue;
        const float alpha = MixAlpha(i);
        if (t.previous.animation && alpha < 1.f)
        {
            ApplyAnimation(*t.previous.animation, t.previous.time, t.previous.loop, skeleton, 1.f, false,
                           t.previous.applied);
            t.previous.applied = t.previous.time;
        }
        ApplyAnimation(*t.current.animation, t.current.time, t.current.loop, skeleton,
                       t.previous.animation ? alpha : 1.f, true, t.current.applied);
        t.current.applied = t.current.time;
    }
}

} // namespace krw::skeleton
