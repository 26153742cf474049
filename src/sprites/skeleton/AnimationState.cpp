#include "sprites/skeleton/AnimationState.h"

#include "sprites/skeleton/Skeleton.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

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

// Value j of the timeline at the time, the key at or before it being key. Worked out in
// double from the keys' floats, as the tool's runtime does: a fade compares values for
// exact equality.
double AnimValue(const Timeline& t, int32_t key, int32_t j, double time)
{
    const size_t stride = size_t(t.stride);
    const double v0 = t.values[size_t(key) * stride + size_t(j)];
    if (size_t(key) + 1 >= t.times.size())
        return v0;
    const CurveType curve = t.curves[size_t(key)];
    if (curve == CurveType::Stepped || j >= t.curveStride)
        return v0;
    const double t0 = t.times[size_t(key)];
    const double t1 = t.times[size_t(key) + 1];
    const double v1 = t.values[(size_t(key) + 1) * stride + size_t(j)];
    if (t1 <= t0)
        return v0;
    if (curve == CurveType::Bezier)
    {
        const size_t at = (size_t(key) * size_t(t.curveStride) + size_t(j)) * 4;
        if (at + 4 <= t.beziers.size())
            return AnimBezierValue(t0, v0, t1, v1, &t.beziers[at], time);
    }
    return v0 + (time - t0) / (t1 - t0) * (v1 - v0);
}

// The part of the way to the next key (deform keys share one curve, 0 to 1).
double AnimPercent(const Timeline& t, int32_t key, double time)
{
    if (size_t(key) + 1 >= t.times.size() || t.curves[size_t(key)] == CurveType::Stepped)
        return 0.0;
    const double t0 = t.times[size_t(key)];
    const double t1 = t.times[size_t(key) + 1];
    if (t1 <= t0)
        return 0.0;
    if (t.curves[size_t(key)] == CurveType::Bezier && size_t(key) * 4 + 4 <= t.beziers.size())
        return AnimBezierValue(t0, 0.0, t1, 1.0, &t.beziers[size_t(key) * 4], time);
    return (time - t0) / (t1 - t0);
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

// The attachment whose deform and sequence keys an attachment of the slot takes: its own,
// or a linked mesh's parent mesh when it takes the parent's.
const Attachment* AnimKeySource(const SkeletonData& data, int32_t slot, const Attachment* attachment)
{
    if (!attachment || attachment->type != AttachmentType::LinkedMesh || !attachment->inheritTimelines)
        return attachment;
    return data.FindLinkedParent(slot, *attachment);
}

// Whether the deform or sequence keys act on the attachment shown: the attachment they
// name in their skin is the shown one, or the mesh whose keys a shown linked mesh takes.
// Skins may hold attachments of one name, each with keys of its own.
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

// What a timeline of an entry starts from, and which weight it takes, while a chain of
// entries is posed.
enum class TimelineFade : uint8_t
{
    // The newest entry: from the setup value (nothing older keys it) or from the value the
    // older entries left.
    FromSetup,
    FromCurrent,
    // An entry fading out: weighted by how far the entry above it has not yet faded in.
    OutFromSetup,
    OutFromCurrent,
    // An entry fading out, for a value the entry above it keys too: applied fully (times the
    // part of it still carried), so the newer entry blends from it and not from the setup
    // pose; released as a later entry that does not key it fades in.
    Held,
    HeldUntilReleased,
};

// The turn a fading rotation made at the entry's last pose, so the fade goes on turning the
// same way (and counts whole turns) when the shorter way changes sides.
struct FadeTurnMemory
{
    bool used = false;
    double turn = 0.0;
    // The difference of the last pose, not a number until a fade has used it.
    double difference = std::numeric_limits<double>::quiet_NaN();
};

namespace {

// How one timeline is applied at this pose.
struct Blend
{
    double weight = 1.0;
    // From the setup value; otherwise from the value the skeleton holds.
    bool fromSetup = false;
    // The entry fades out (discrete values and the sign of scales follow the newer entry).
    bool fadingOut = false;
    // The newest entry at full weight: keyed values are set as they are.
    bool full = false;
    // Before its first key a value is left as it is.
    bool overlay = false;
    // Attachment, draw-order and sequence keys apply.
    bool keys = true;
    // Giving the values back to the setup pose: attachments and frames to the setup ones,
    // no physics reset.
    bool restore = false;
    // Null: every fading pose turns the shorter way.
    FadeTurnMemory* turn = nullptr;
};

// One Apply: the skeleton, the rotations kept in double, and what the attachment keys did to
// each slot (1 touched by an entry fading out, 2 set by the newest entry).
struct PosePass
{
    Skeleton& skeleton;
    std::vector<double>* rotations = nullptr;
    std::vector<uint8_t>* slotMarks = nullptr;
    // The 4.1 rules for turning during a fade.
    bool olderTurns = false;

    double Rotation(size_t bone) const
    {
        const float stored = skeleton.GetBones()[bone].rotation;
        if (rotations && float((*rotations)[bone]) == stored)
            return (*rotations)[bone];
        return stored;
    }
    void SetRotation(size_t bone, double value)
    {
        skeleton.GetBones()[bone].rotation = float(value);
        if (rotations)
            (*rotations)[bone] = value;
    }
};

double Sign(double value) { return value > 0.0 ? 1.0 : value < 0.0 ? -1.0 : 0.0; }

// A numeric value after a key (none: before the first key).
double Mixed(double setup, double current, std::optional<double> target, const Blend& blend)
{
    if (!target)
    {
        if (blend.overlay)
            return current;
        if (blend.full || blend.fromSetup)
            return setup;
        return current + (setup - current) * blend.weight;
    }
    if (blend.full || blend.weight == 1.0)
        return *target;
    const double from = blend.fromSetup ? setup : current;
    return from + (*target - from) * blend.weight;
}

void MixInto(float& value, double setup, std::optional<double> target, const Blend& blend)
{
    value = float(Mixed(setup, value, target, blend));
}

// The turn a fading rotation makes, given the nearest-turn difference from its start to its
// target: it keeps the direction it took at its first pose, even when the other way becomes
// the shorter one (the difference jumps across a half turn), changes it only when the
// difference passes through zero, and counts the whole turns made. The difference being
// exactly zero repeats the last turn.
double RememberedTurn(FadeTurnMemory& memory, double difference, bool olderTurns)
{
    if (!memory.used)
    {
        memory.used = true;
        memory.turn = 0.0;
        memory.difference = difference;
    }
    const double remembered = memory.turn;
    const double last = memory.difference;
    if (difference == 0.0)
    {
        memory.difference = 0.0;
        return remembered;
    }
    const bool crossed = std::abs(last) <= 90.0 && Sign(last) != Sign(difference);
    double turn = 0.0;
    if (olderTurns)
    {
        const bool rising = difference > 0.0;
        bool side = remembered >= 0.0;
        double counted = remembered;
        if (crossed)
        {
            if (std::abs(remembered) > 180.0)
                counted = remembered + 360.0 * Sign(remembered);
            side = rising;
        }
        turn = (difference + counted) - std::fmod(counted, 360.0);
        if (side != rising)
            turn += 360.0 * Sign(remembered);
    }
    else
    {
        const double part = std::fmod(remembered, 360.0);
        const double whole = remembered - part;
        turn = difference + whole;
        const bool rising = difference >= 0.0;
        bool side = remembered >= 0.0;
        if (crossed)
        {
            if (std::abs(part) > 180.0)
            {
                turn += 360.0 * Sign(remembered);
                side = rising;
            }
            else if (whole != 0.0)
                turn -= 360.0 * Sign(remembered);
            else
                side = rising;
        }
        if (side != rising)
            turn += 360.0 * Sign(remembered);
    }
    memory.turn = turn;
    memory.difference = difference;
    return turn;
}

void MixRotation(PosePass& pass, size_t bone, std::optional<double> key, const Blend& blend)
{
    const double setup = pass.skeleton.GetBones()[bone].data->rotation;
    double target = setup;
    if (!key)
    {
        if (blend.overlay)
            return;
        if (blend.full || blend.fromSetup)
        {
            pass.SetRotation(bone, setup);
            return;
        }
    }
    else
        target = setup + *key;
    if (blend.full || blend.weight == 1.0)
    {
        if (blend.turn && !blend.turn->used)
            *blend.turn = {true, 0.0, std::numeric_limits<double>::quiet_NaN()};
        pass.SetRotation(bone, target);
        return;
    }
    const double start = blend.fromSetup ? setup : pass.Rotation(bone);
    const double difference = NearestTurnDegrees(target - start, pass.olderTurns);
    const double turn = blend.turn ? RememberedTurn(*blend.turn, difference, pass.olderTurns) : difference;
    pass.SetRotation(bone, start + turn * blend.weight);
}

// Scale keys are factors of the setup scale. Part-way, a fading-in scale takes the key's
// sign at once and a fading-out one keeps the sign it fades from, so a flip never passes
// through zero.
void MixScale(float& value, double setup, std::optional<double> factor, const Blend& blend)
{
    if (!factor)
    {
        MixInto(value, setup, std::nullopt, blend);
        return;
    }
    const double target = *factor * setup;
    if (blend.full || blend.weight == 1.0)
    {
        value = float(target);
        return;
    }
    const double from = blend.fromSetup ? setup : double(value);
    if (blend.fadingOut)
        value = float(from + (std::abs(target) * Sign(from) - from) * blend.weight);
    else
    {
        const double base = std::abs(from) * Sign(target);
        value = float(base + (target - base) * blend.weight);
    }
}

// A slot colour timeline: light rgb and alpha and dark rgb as the timeline has them, keyed in
// that order. Part-way, the light colour stays within 0 to 1.
void MixColour(Slot& slot, const Timeline& t, int32_t key, double at, const Blend& blend)
{
    const bool rgb = t.type != TimelineType::Alpha;
    const bool alpha = t.type == TimelineType::Rgba || t.type == TimelineType::Rgba2 || t.type == TimelineType::Alpha;
    const bool dark = t.type == TimelineType::Rgba2 || t.type == TimelineType::Rgb2;
    struct Channel
    {
        float* value;
        float setup;
        bool light;
    };
    std::array<Channel, 7> channels{};
    size_t count = 0;
    const Color& setup = slot.data->color;
    const Color& setupDark = slot.data->darkColor;
    if (rgb)
    {
        channels[count++] = {&slot.color.r, setup.r, true};
        channels[count++] = {&slot.color.g, setup.g, true};
        channels[count++] = {&slot.color.b, setup.b, true};
    }
    if (alpha)
        channels[count++] = {&slot.color.a, setup.a, true};
    if (dark)
    {
        channels[count++] = {&slot.darkColor.r, setupDark.r, false};
        channels[count++] = {&slot.darkColor.g, setupDark.g, false};
        channels[count++] = {&slot.darkColor.b, setupDark.b, false};
    }
    const bool partWay = !blend.full && blend.weight != 1.0;
    for (size_t i = 0; i < count; ++i)
    {
        Channel& c = channels[i];
        double value = *c.value;
        if (key < 0)
        {
            if (blend.overlay)
                continue;
            if (blend.full || blend.fromSetup)
                value = c.setup;
            else
                value += (c.setup - value) * blend.weight;
        }
        else
        {
            const double target = AnimValue(t, key, int32_t(i), at);
            if (!partWay)
                value = target;
            else
            {
                if (blend.fromSetup)
                    value = c.setup;
                value += (target - value) * blend.weight;
            }
        }
        if (partWay && c.light)
            value = std::clamp(value, 0.0, 1.0);
        *c.value = float(value);
    }
}

const Attachment* SetupAttachment(const Skeleton& skeleton, int32_t slot)
{
    const std::string& name = skeleton.GetSlots()[size_t(slot)].data->attachmentName;
    return name.empty() ? nullptr : skeleton.GetAttachment(slot, name);
}

// Shows the attachment in the slot; another attachment starts at its setup frame, and keeps
// the deformed vertices only when it takes the same deform keys.
void ShowAttachment(Skeleton& skeleton, int32_t index, const Attachment* shown)
{
    Slot& slot = skeleton.GetSlots()[size_t(index)];
    if (shown != slot.attachment)
    {
        slot.sequenceIndex = -1;
        const SkeletonData& data = skeleton.GetData();
        if (!shown || AnimKeySource(data, index, shown) != AnimKeySource(data, index, slot.attachment))
            slot.deform.clear();
    }
    slot.attachment = shown;
}

void SetupDrawOrder(Skeleton& skeleton)
{
    std::vector<int32_t>& drawOrder = skeleton.GetDrawOrder();
    for (size_t i = 0; i < drawOrder.size(); ++i)
        drawOrder[i] = int32_t(i);
}

// Deform keys move a mesh's vertices: an unweighted mesh's positions, a weighted mesh's
// offsets. An empty buffer stands for the setup pose.
void MixDeform(Skeleton& skeleton, const Timeline& t, int32_t key, double at, const Blend& blend)
{
    Slot& slot = skeleton.GetSlots()[size_t(t.index)];
    const Attachment* attachment = slot.attachment;
    const size_t count = size_t(t.stride);
    const bool weighted = attachment && !attachment->bones.empty();
    if (!AnimKeysTarget(skeleton.GetData(), t, attachment) || (!weighted && attachment->vertices.size() < count))
        return;
    const auto setupAt = [&](size_t i) { return weighted ? 0.0 : double(attachment->vertices[i]); };
    std::vector<float>& deform = slot.deform;
    const bool fromSetup = blend.fromSetup || deform.size() != count;
    if (key < 0)
    {
        if (blend.overlay)
            return;
        if (blend.full || fromSetup || blend.weight == 1.0)
        {
            deform.clear();
            return;
        }
        for (size_t i = 0; i < count; ++i)
            deform[i] = float(weighted ? deform[i] * (1.0 - blend.weight)
                                       : deform[i] + (setupAt(i) - deform[i]) * blend.weight);
        return;
    }
    if (deform.size() != count)
        deform.assign(count, 0.f);
    const double p = AnimPercent(t, key, at);
    const float* a = &t.values[size_t(key) * count];
    const float* b = size_t(key) + 1 < t.times.size() ? a + count : a;
    const bool partWay = !blend.full && blend.weight != 1.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double target = setupAt(i) + (a[i] + (double(b[i]) - a[i]) * p);
        const double from = fromSetup ? setupAt(i) : double(deform[i]);
        deform[i] = float(partWay ? from + (target - from) * blend.weight : target);
    }
}

// The setup value of a physics constraint's keyed value, and the value itself.
std::pair<float, float*> PhysicsValue(PhysicsConstraint& c, TimelineType type)
{
    const PhysicsConstraintData& d = *c.data;
    switch (type)
    {
    case TimelineType::PhysicsInertia: return {d.inertia, &c.inertia};
    case TimelineType::PhysicsStrength: return {d.strength, &c.strength};
    case TimelineType::PhysicsDamping: return {d.damping, &c.damping};
    case TimelineType::PhysicsMass: return {d.massInverse, &c.massInverse};
    case TimelineType::PhysicsWind: return {d.wind, &c.wind};
    case TimelineType::PhysicsGravity: return {d.gravity, &c.gravity};
    case TimelineType::PhysicsMix: return {d.mix, &c.mix};
    default: return {0.f, nullptr};
    }
}

// Applies one timeline of an animation at its local time. trackTime, loop and lastTime say
// which physics reset keys the entry passed since its last pose.
void ApplyTimeline(PosePass& pass, const Animation& animation, const Timeline& t, double at, double trackTime,
                   bool loop, std::optional<double> lastTime, const Blend& blend)
{
    Skeleton& skeleton = pass.skeleton;
    if (t.type == TimelineType::PhysicsReset)
    {
        if (blend.restore)
            return;
        std::vector<PhysicsConstraint>& all = skeleton.GetPhysicsConstraints();
        for (const float keyTime : t.times)
            if (AnimKeyPassed(animation, keyTime, lastTime, trackTime, loop))
            {
                for (size_t i = 0; i < all.size(); ++i)
                    if (t.index < 0 || size_t(t.index) == i)
                        all[i].Reset(skeleton.GetTime());
                break;
            }
        return;
    }
    if (t.type == TimelineType::Event)
        return;
    const int32_t key = AnimKeyAt(t, at);
    // The keyed value j, none before the first key.
    const auto value = [&](int32_t j) -> std::optional<double> {
        return key < 0 ? std::nullopt : std::optional<double>(AnimValue(t, key, j, at));
    };
    // A key's whole number j (stepped values: bend direction, compress, stretch, modes).
    const auto keyed = [&](int32_t j) { return t.values[size_t(key) * size_t(t.stride) + size_t(j)]; };
    const auto plus = [](std::optional<double> v, double setup) {
        return v ? std::optional<double>(setup + *v) : std::nullopt;
    };
    std::vector<Bone>& bones = skeleton.GetBones();
    std::vector<Slot>& slots = skeleton.GetSlots();
    switch (t.type)
    {
    case TimelineType::Rotate: MixRotation(pass, size_t(t.index), value(0), blend); break;
    case TimelineType::Translate:
    {
        Bone& bone = bones[size_t(t.index)];
        MixInto(bone.x, bone.data->x, plus(value(0), bone.data->x), blend);
        MixInto(bone.y, bone.data->y, plus(value(1), bone.data->y), blend);
        break;
    }
    case TimelineType::TranslateX:
    {
        Bone& bone = bones[size_t(t.index)];
        MixInto(bone.x, bone.data->x, plus(value(0), bone.data->x), blend);
        break;
    }
    case TimelineType::TranslateY:
    {
        Bone& bone = bones[size_t(t.index)];
        MixInto(bone.y, bone.data->y, plus(value(0), bone.data->y), blend);
        break;
    }
    case TimelineType::Scale:
    {
        Bone& bone = bones[size_t(t.index)];
        MixScale(bone.scaleX, bone.data->scaleX, value(0), blend);
        MixScale(bone.scaleY, bone.data->scaleY, value(1), blend);
        break;
    }
    case TimelineType::ScaleX:
    {
        Bone& bone = bones[size_t(t.index)];
        MixScale(bone.scaleX, bone.data->scaleX, value(0), blend);
        break;
    }
    case TimelineType::ScaleY:
    {
        Bone& bone = bones[size_t(t.index)];
        MixScale(bone.scaleY, bone.data->scaleY, value(0), blend);
        break;
    }
    case TimelineType::Shear:
    {
        Bone& bone = bones[size_t(t.index)];
        MixInto(bone.shearX, bone.data->shearX, plus(value(0), bone.data->shearX), blend);
        MixInto(bone.shearY, bone.data->shearY, plus(value(1), bone.data->shearY), blend);
        break;
    }
    case TimelineType::ShearX:
    {
        Bone& bone = bones[size_t(t.index)];
        MixInto(bone.shearX, bone.data->shearX, plus(value(0), bone.data->shearX), blend);
        break;
    }
    case TimelineType::ShearY:
    {
        Bone& bone = bones[size_t(t.index)];
        MixInto(bone.shearY, bone.data->shearY, plus(value(0), bone.data->shearY), blend);
        break;
    }
    case TimelineType::Inherit:
    {
        // Switched, not faded: the newest entry's key whatever its weight; an entry fading
        // out gives the setup mode back, unless an older one keys it too.
        Bone& bone = bones[size_t(t.index)];
        if (key < 0 ? !blend.overlay && (!blend.fadingOut || blend.fromSetup) : blend.fadingOut && blend.fromSetup)
            bone.inherit = bone.data->inherit;
        else if (key >= 0 && !blend.fadingOut)
            bone.inherit = Inherit(AnimWhole(keyed(0), 0, int32_t(Inherit::NoScaleOrReflection)));
        break;
    }
    case TimelineType::Attachment:
    {
        if (!blend.keys)
            break;
        if (blend.restore || (key < 0 && !blend.overlay))
            ShowAttachment(skeleton, t.index, SetupAttachment(skeleton, t.index));
        else if (key >= 0)
        {
            const std::string& name = t.names[size_t(key)];
            ShowAttachment(skeleton, t.index, name.empty() ? nullptr : skeleton.GetAttachment(t.index, name));
        }
        else
            break;
        // An entry fading out shows its attachment to its own deform keys only: unless the
        // newest entry sets the slot's, the setup attachment shows at the end of the pose.
        if (pass.slotMarks)
        {
            uint8_t& mark = (*pass.slotMarks)[size_t(t.index)];
            mark = std::max<uint8_t>(mark, blend.fadingOut ? 1 : 2);
        }
        break;
    }
    case TimelineType::Sequence:
    {
        Slot& slot = slots[size_t(t.index)];
        const Attachment* attachment = slot.attachment;
        if (!blend.keys || !AnimKeysTarget(skeleton.GetData(), t, attachment) || attachment->sequence.count <= 0)
            break;
        if (blend.restore || key < 0)
        {
            if (!blend.overlay || blend.restore)
                slot.sequenceIndex = -1;
            break;
        }
        const float* v = &t.values[size_t(key) * 3];
        slot.sequenceIndex = AnimSequenceFrame(SequenceMode(AnimWhole(v[0], 0, int32_t(SequenceMode::PingpongReverse))),
                                               AnimWhole(v[1], -1000000000, 1000000000), v[2],
                                               float(at - t.times[size_t(key)]), attachment->sequence.count);
        break;
    }
    case TimelineType::Rgba:
    case TimelineType::Rgb:
    case TimelineType::Rgba2:
    case TimelineType::Rgb2:
    case TimelineType::Alpha: MixColour(slots[size_t(t.index)], t, key, at, blend); break;
    case TimelineType::Deform: MixDeform(skeleton, t, key, at, blend); break;
    case TimelineType::DrawOrder:
    {
        if (!blend.keys)
            break;
        // An entry fading out gives the setup order back, unless an older one keys the order.
        if (blend.fadingOut)
        {
            if (blend.fromSetup)
                SetupDrawOrder(skeleton);
            break;
        }
        if (key < 0)
        {
            if (!blend.overlay)
                SetupDrawOrder(skeleton);
            break;
        }
        const std::vector<int32_t>& order = t.drawOrders[size_t(key)];
        if (order.empty())
            SetupDrawOrder(skeleton);
        else
            skeleton.GetDrawOrder() = order;
        break;
    }
    case TimelineType::IkConstraint:
    {
        IkConstraint& c = skeleton.GetIkConstraints()[size_t(t.index)];
        const IkConstraintData& d = *c.data;
        MixInto(c.mix, d.mix, value(0), blend);
        MixInto(c.softness, d.softness, value(1), blend);
        // Switched, not faded.
        if (key < 0 ? !blend.overlay : blend.fadingOut && blend.fromSetup)
        {
            c.bendDirection = d.bendDirection;
            c.compress = d.compress;
            c.stretch = d.stretch;
        }
        else if (key >= 0 && !blend.fadingOut)
        {
            c.bendDirection = keyed(2) < 0.f ? -1 : 1;
            c.compress = keyed(3) != 0.f;
            c.stretch = keyed(4) != 0.f;
        }
        break;
    }
    case TimelineType::TransformConstraint:
    {
        TransformConstraint& c = skeleton.GetTransformConstraints()[size_t(t.index)];
        const TransformConstraintData& d = *c.data;
        MixInto(c.mixRotate, d.mixRotate, value(0), blend);
        MixInto(c.mixX, d.mixX, value(1), blend);
        MixInto(c.mixY, d.mixY, value(2), blend);
        MixInto(c.mixScaleX, d.mixScaleX, value(3), blend);
        MixInto(c.mixScaleY, d.mixScaleY, value(4), blend);
        MixInto(c.mixShearY, d.mixShearY, value(5), blend);
        break;
    }
    case TimelineType::PathPosition:
    {
        PathConstraint& c = skeleton.GetPathConstraints()[size_t(t.index)];
        MixInto(c.position, c.data->position, value(0), blend);
        break;
    }
    case TimelineType::PathSpacing:
    {
        PathConstraint& c = skeleton.GetPathConstraints()[size_t(t.index)];
        MixInto(c.spacing, c.data->spacing, value(0), blend);
        break;
    }
    case TimelineType::PathMix:
    {
        PathConstraint& c = skeleton.GetPathConstraints()[size_t(t.index)];
        MixInto(c.mixRotate, c.data->mixRotate, value(0), blend);
        MixInto(c.mixX, c.data->mixX, value(1), blend);
        MixInto(c.mixY, c.data->mixY, value(2), blend);
        break;
    }
    default:
    {
        // Physics values, for one constraint or (index -1) every one that lets the
        // skeleton-wide keys move that value.
        const std::optional<double> target = value(0);
        const bool mass = t.type == TimelineType::PhysicsMass;
        if (mass && target && !(*target > 0.0))
            break;
        std::vector<PhysicsConstraint>& all = skeleton.GetPhysicsConstraints();
        for (size_t i = 0; i < all.size(); ++i)
        {
            if (t.index >= 0 && size_t(t.index) != i)
                continue;
            PhysicsConstraint& c = all[i];
            if (t.index < 0 && !AnimPhysicsGlobal(*c.data, t.type))
                continue;
            const auto [setup, field] = PhysicsValue(c, t.type);
            if (!field)
                continue;
            if (!mass)
            {
                MixInto(*field, setup, target, blend);
                continue;
            }
            // The constraint keeps the inverse of its mass, but the mass is what fades: a
            // fade between masses 1 and 4 passes 2.5 half-way, not the inverse of 1.6.
            const double faded = Mixed(1.0 / setup, 1.0 / *field, target, blend);
            if (faded > 0.0 && std::isfinite(faded))
                *field = float(1.0 / faded);
        }
        break;
    }
    }
}

// The values a timeline keys, for telling which entries key the same ones: kinds below
// kByType split a bone's or a slot's values; the others are the timeline's own type.
enum KeyedKind : int32_t
{
    kRotation,
    kX,
    kY,
    kScaleX,
    kScaleY,
    kShearX,
    kShearY,
    kLightRgb,
    kLightAlpha,
    kDarkRgb,
    kByType = 100,
};

using KeyedValueTuple = std::tuple<int32_t, int32_t, const Attachment*>;

void KeyedValuesOf(const SkeletonData& data, const Timeline& t, std::vector<KeyedValueTuple>& out)
{
    const auto add = [&](int32_t kind) { out.emplace_back(kind, t.index, nullptr); };
    switch (t.type)
    {
    case TimelineType::Rotate: add(kRotation); break;
    case TimelineType::Translate: add(kX), add(kY); break;
    case TimelineType::TranslateX: add(kX); break;
    case TimelineType::TranslateY: add(kY); break;
    case TimelineType::Scale: add(kScaleX), add(kScaleY); break;
    case TimelineType::ScaleX: add(kScaleX); break;
    case TimelineType::ScaleY: add(kScaleY); break;
    case TimelineType::Shear: add(kShearX), add(kShearY); break;
    case TimelineType::ShearX: add(kShearX); break;
    case TimelineType::ShearY: add(kShearY); break;
    case TimelineType::Rgba: add(kLightRgb), add(kLightAlpha); break;
    case TimelineType::Rgb: add(kLightRgb); break;
    case TimelineType::Rgba2: add(kLightRgb), add(kLightAlpha), add(kDarkRgb); break;
    case TimelineType::Rgb2: add(kLightRgb), add(kDarkRgb); break;
    case TimelineType::Alpha: add(kLightAlpha); break;
    case TimelineType::Deform:
    case TimelineType::Sequence:
    {
        const Attachment* attachment = t.skin >= 0 && size_t(t.skin) < data.skins.size()
                                           ? data.skins[size_t(t.skin)].Find(t.index, t.attachment)
                                           : nullptr;
        out.emplace_back(kByType + int32_t(t.type), t.index, attachment);
        break;
    }
    // One value for the whole skeleton.
    case TimelineType::DrawOrder:
    case TimelineType::Event:
    case TimelineType::PhysicsReset: out.emplace_back(kByType + int32_t(t.type), 0, nullptr); break;
    default: add(kByType + int32_t(t.type)); break;
    }
}

double FadeProgress(const TrackEntry& entry)
{
    return entry.fadeDuration > 0.0 ? std::min(1.0, entry.fadeTime / entry.fadeDuration) : 1.0;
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

struct AnimationState::Entry : TrackEntry
{
    // The share of the entry under this one that this one fades out: how far that entry had
    // faded in itself when this one interrupted it.
    double carry = 1.0;
    // The weights the entry's timelines took at its last pose while fading out, added up.
    double lastWeight = 0.0;
    bool posed = false;
    // Per timeline: how it fades, the entry whose fade-in releases a held value, and its turn.
    std::vector<TimelineFade> fades;
    std::vector<const Entry*> releasedBy;
    std::vector<FadeTurnMemory> turns;
};

AnimationState::AnimationState(std::shared_ptr<AnimationStateData> data) : _data(std::move(data)) {}

AnimationState::~AnimationState() = default;

bool AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop)
{
    if (track < 0 || track >= kMaxTracks || animation == nullptr)
        return false;
    if (size_t(track) >= _tracks.size())
        _tracks.resize(size_t(track) + 1);
    Track& t = _tracks[size_t(track)];
    auto entry = std::make_unique<Entry>();
    entry->animation = animation;
    entry->loop = loop;
    entry->turns.resize(animation->timelines.size());
    // An entry never posed goes without a trace: the new one takes its place.
    if (!t.entries.empty() && !t.entries.front()->posed)
        t.entries.erase(t.entries.begin());
    if (!t.entries.empty())
    {
        Entry& replaced = *t.entries.front();
        entry->fadeDuration = _data ? _data->GetMix(replaced.animation, animation) : 0.0;
        // Interrupted while fading in: only the part shown so far fades out.
        if (t.entries.size() > 1 && replaced.fadeDuration > 0.0)
            entry->carry = std::min(1.0, replaced.fadeTime / replaced.fadeDuration);
        // Its fade-out starts the shorter way round from here.
        replaced.turns.assign(replaced.turns.size(), {});
    }
    t.entries.insert(t.entries.begin(), std::move(entry));
    t.chainChanged = true;
    return true;
}

void AnimationState::ClearTrack(int32_t track)
{
    if (track < 0 || size_t(track) >= _tracks.size())
        return;
    Track& t = _tracks[size_t(track)];
    for (const std::unique_ptr<Entry>& entry : t.entries)
        _released.push_back(entry->animation);
    t = {};
}

const std::vector<AnimationState::KeyedValue>& AnimationState::KeyedValues(const SkeletonData& data,
                                                                           const Animation& animation)
{
    auto [found, added] = _keyed.try_emplace(&animation);
    if (added)
    {
        for (const Timeline& t : animation.timelines)
            KeyedValuesOf(data, t, found->second);
        std::sort(found->second.begin(), found->second.end());
    }
    return found->second;
}

void AnimationState::ClassifyTimelines(const SkeletonData& data, Track& track)
{
    track.chainChanged = false;
    std::vector<std::unique_ptr<Entry>>& entries = track.entries;
    // Whether the animation keys any of the values.
    const auto keysAny = [&](const Animation& animation, const std::vector<KeyedValueTuple>& values) {
        const std::vector<KeyedValueTuple>& keyed = KeyedValues(data, animation);
        return std::any_of(values.begin(), values.end(),
                           [&](const KeyedValueTuple& v) { return std::binary_search(keyed.begin(), keyed.end(), v); });
    };
    // A timeline claims its values from the oldest entry to the newest; one whose values an
    // older timeline has all claimed blends over what that one left.
    std::set<KeyedValueTuple> claimed;
    std::vector<KeyedValueTuple> values;
    for (size_t k = entries.size(); k-- > 0;)
    {
        Entry& entry = *entries[k];
        const std::vector<Timeline>& timelines = entry.animation->timelines;
        entry.fades.assign(timelines.size(), TimelineFade::FromSetup);
        entry.releasedBy.assign(timelines.size(), nullptr);
        for (size_t i = 0; i < timelines.size(); ++i)
        {
            const Timeline& t = timelines[i];
            values.clear();
            KeyedValuesOf(data, t, values);
            bool first = false;
            for (const KeyedValueTuple& v : values)
                first = claimed.insert(v).second || first;
            if (k == 0)
            {
                entry.fades[i] = first ? TimelineFade::FromSetup : TimelineFade::FromCurrent;
                continue;
            }
            const Animation& above = *entries[k - 1]->animation;
            if (!first)
                entry.fades[i] = TimelineFade::OutFromCurrent;
            else if (t.type == TimelineType::Attachment || t.type == TimelineType::DrawOrder ||
                     t.type == TimelineType::Event || !keysAny(above, values))
                entry.fades[i] = TimelineFade::OutFromSetup;
            else
            {
                // Held while the entry above fades in, until a newer entry that does not key
                // it fades in; the first entry set holds it for good.
                const Entry* releasing = nullptr;
                for (size_t m = k - 1; m-- > 0;)
                    if (!keysAny(*entries[m]->animation, values))
                    {
                        releasing = entries[m].get();
                        break;
                    }
                if (releasing && entry.fadeDuration > 0.0)
                {
                    entry.fades[i] = TimelineFade::HeldUntilReleased;
                    entry.releasedBy[i] = releasing;
                }
                else
                    entry.fades[i] = TimelineFade::Held;
            }
        }
    }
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
        std::vector<std::unique_ptr<Entry>>& entries = t.entries;
        if (entries.empty())
            continue;
        // Each entry with the one it fades in over, from the oldest pair up. While the newer
        // one fades in, both clocks run; once its fade is over (and it has been posed), the
        // older one stops, and leaves when it weighed nothing at its last pose. A pair is done
        // when that fade is over and the pair under it is done too.
        bool doneBelow = true;
        for (size_t k = entries.size() - 1; k >= 1; --k)
        {
            Entry& newer = *entries[k - 1];
            Entry& older = *entries[k];
            if (newer.posed && newer.fadeTime >= newer.fadeDuration)
            {
                if (older.lastWeight == 0.0 || newer.fadeDuration <= 0.0)
                {
                    newer.carry = older.carry;
                    entries.erase(entries.begin() + std::ptrdiff_t(k));
                    t.chainChanged = true;
                }
            }
            else
            {
                older.time += delta;
                newer.fadeTime += delta;
                doneBelow = false;
            }
        }
        if (entries.size() > 1 && doneBelow)
        {
            entries.resize(1);
            t.chainChanged = true;
        }
        Entry& current = *entries.front();
        const double from = current.time;
        current.time += delta;
        Report(found, int32_t(i), current, current.fresh ? -1.0 : from, current.time);
        current.fresh = false;
        if (!current.loop && current.time >= current.animation->duration)
            current.complete = true;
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

float AnimationState::GetMixAlpha() const
{
    if (_tracks.empty() || _tracks[0].entries.size() < 2)
        return 1.f;
    return float(FadeProgress(*_tracks[0].entries.front()));
}

const TrackEntry* AnimationState::GetCurrent(int32_t track) const
{
    if (track < 0 || size_t(track) >= _tracks.size() || _tracks[size_t(track)].entries.empty())
        return nullptr;
    return _tracks[size_t(track)].entries.front().get();
}

std::vector<const TrackEntry*> AnimationState::GetEntries(int32_t track) const
{
    std::vector<const TrackEntry*> out;
    if (track >= 0 && size_t(track) < _tracks.size())
        for (const std::unique_ptr<Entry>& entry : _tracks[size_t(track)].entries)
            out.push_back(entry.get());
    return out;
}

const TrackEntry* AnimationState::GetPrevious() const
{
    if (_tracks.empty() || _tracks[0].entries.size() < 2 || FadeProgress(*_tracks[0].entries.front()) >= 1.0)
        return nullptr;
    return _tracks[0].entries[1].get();
}

void AnimationState::ApplyAnimation(const Animation& animation, double time, bool loop, Skeleton& skeleton,
                                    float alpha, bool keys, std::optional<double> lastTime)
{
    PosePass pass{skeleton};
    pass.olderTurns = skeleton.IsFormatBefore42();
    Blend blend;
    blend.weight = alpha;
    blend.overlay = true;
    blend.keys = keys;
    const double at = AnimationTime(animation, time, loop);
    for (const Timeline& t : animation.timelines)
        ApplyTimeline(pass, animation, t, at, time, loop, lastTime, blend);
}

void AnimationState::Apply(Skeleton& skeleton)
{
    const std::vector<Bone>& bones = skeleton.GetBones();
    if (_rotations.size() != bones.size())
    {
        _rotations.resize(bones.size());
        for (size_t i = 0; i < bones.size(); ++i)
            _rotations[i] = bones[i].rotation;
    }
    _slotMarks.resize(skeleton.GetSlots().size());
    PosePass pass{skeleton, &_rotations, nullptr, skeleton.IsFormatBefore42()};

    // What cleared tracks and the tracks above 0 key starts from the setup pose, so those
    // tracks blend over the lower tracks' pose of this frame.
    Blend restore;
    restore.weight = 0.0;
    restore.fromSetup = true;
    restore.fadingOut = true;
    restore.restore = true;
    const auto giveBack = [&](const Animation& animation) {
        for (const Timeline& t : animation.timelines)
            ApplyTimeline(pass, animation, t, 0.0, 0.0, false, std::nullopt, restore);
    };
    for (const Animation* animation : std::exchange(_released, {}))
        giveBack(*animation);
    for (size_t i = 1; i < _tracks.size(); ++i)
        for (const std::unique_ptr<Entry>& entry : _tracks[i].entries)
            giveBack(*entry->animation);

    for (size_t i = 0; i < _tracks.size(); ++i)
    {
        Track& track = _tracks[i];
        std::vector<std::unique_ptr<Entry>>& entries = track.entries;
        if (entries.empty())
            continue;
        if (track.chainChanged)
            ClassifyTimelines(skeleton.GetData(), track);
        // Track 0 poses from the setup pose; the tracks above blend over it.
        const bool base = i == 0;
        std::fill(_slotMarks.begin(), _slotMarks.end(), uint8_t(0));
        pass.slotMarks = base ? &_slotMarks : nullptr;
        // The entries fading out, oldest first.
        for (size_t k = entries.size() - 1; k >= 1; --k)
        {
            Entry& entry = *entries[k];
            const Entry& above = *entries[k - 1];
            const double hold = above.carry;
            const double fading = hold * (1.0 - FadeProgress(above));
            const Animation& animation = *entry.animation;
            const double at = AnimationTime(animation, entry.time, entry.loop);
            double total = 0.0;
            for (size_t j = 0; j < animation.timelines.size(); ++j)
            {
                const Timeline& t = animation.timelines[j];
                const TimelineFade fade = entry.fades[j];
                // Only the oldest entry keying the draw order gives the setup order back.
                if (t.type == TimelineType::DrawOrder && fade == TimelineFade::OutFromCurrent)
                    continue;
                Blend blend;
                blend.fadingOut = true;
                blend.overlay = !base;
                blend.keys = base;
                blend.fromSetup = base && fade != TimelineFade::OutFromCurrent;
                if (fade == TimelineFade::Held)
                    blend.weight = hold;
                else if (fade == TimelineFade::HeldUntilReleased)
                    blend.weight = hold * (1.0 - FadeProgress(*entry.releasedBy[j]));
                else
                    blend.weight = fading;
                blend.turn = &entry.turns[j];
                total += blend.weight;
                ApplyTimeline(pass, animation, t, at, entry.time, entry.loop, entry.applied, blend);
            }
            entry.lastWeight = total;
        }
        // The newest entry, by how far it has faded in.
        Entry& current = *entries.front();
        const Animation& animation = *current.animation;
        const double weight = entries.size() > 1 ? FadeProgress(current) : 1.0;
        const double at = AnimationTime(animation, current.time, current.loop);
        for (size_t j = 0; j < animation.timelines.size(); ++j)
        {
            Blend blend;
            blend.weight = weight;
            blend.full = weight == 1.0;
            blend.overlay = !base;
            blend.fromSetup = base && current.fades[j] == TimelineFade::FromSetup;
            blend.turn = &current.turns[j];
            ApplyTimeline(pass, animation, animation.timelines[j], at, current.time, current.loop, current.applied,
                          blend);
        }
        // Slots whose attachment only entries fading out keyed show their setup attachment.
        if (base)
            for (size_t s = 0; s < _slotMarks.size(); ++s)
                if (_slotMarks[s] == 1)
                    ShowAttachment(skeleton, int32_t(s), SetupAttachment(skeleton, int32_t(s)));
        for (const std::unique_ptr<Entry>& entry : entries)
        {
            entry->posed = true;
            entry->applied = entry->time;
        }
    }
}

} // namespace krw::skeleton
