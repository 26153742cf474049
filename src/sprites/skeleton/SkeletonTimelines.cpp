/*
 * Holds constant tables that tie a timeline's name and numeric code to its type, strides and named
 * fields, with separate tables for bones, slots, paths and physics. A caller picks the table,
 * looks a kind up in it by name or by code, and passes that kind to StartTimeline for a timeline
 * with its strides set. PadBeziers comes last, when the frame times are in, because it sizes the
 * curve data from their count. DrawOrderFromOffsets stands apart from the tables: it expands a
 * list of moved slots into a full draw order.
 */
#include "sprites/skeleton/SkeletonReading.h"

#include <algorithm>
#include <iterator>

namespace krw::skeleton {

namespace {

constexpr TimelineKind kSkelBoneKinds[] = {
    {TimelineType::Rotate, "rotate", 0, 1, 1, {{"value", 0.f}}},
    {TimelineType::Translate, "translate", 1, 2, 2, {{"x", 0.f}, {"y", 0.f}}},
    {TimelineType::TranslateX, "translatex", 2, 1, 1, {{"value", 0.f}}},
    {TimelineType::TranslateY, "translatey", 3, 1, 1, {{"value", 0.f}}},
    {TimelineType::Scale, "scale", 4, 2, 2, {{"x", 1.f}, {"y", 1.f}}},
    {TimelineType::ScaleX, "scalex", 5, 1, 1, {{"value", 1.f}}},
    {TimelineType::ScaleY, "scaley", 6, 1, 1, {{"value", 1.f}}},
    {TimelineType::Shear, "shear", 7, 2, 2, {{"x", 0.f}, {"y", 0.f}}},
    {TimelineType::ShearX, "shearx", 8, 1, 1, {{"value", 0.f}}},
    {TimelineType::ShearY, "sheary", 9, 1, 1, {{"value", 0.f}}},
    {TimelineType::Inherit, "inherit", 10, 1, 1, {}},
};

constexpr TimelineKind kSkelSlotKinds[] = {
    {TimelineType::Attachment, "attachment", 0, 0, 1, {}},
    {TimelineType::Rgba, "rgba", 1, 4, 4, {}},
    {TimelineType::Rgb, "rgb", 2, 3, 3, {}},
    {TimelineType::Rgba2, "rgba2", 3, 7, 7, {}},
    {TimelineType::Rgb2, "rgb2", 4, 6, 6, {}},
    {TimelineType::Alpha, "alpha", 5, 1, 1, {{"value", 1.f}}},
};

// Codes start again at 0 in each table, and "mix" is both a path and a physics kind, so a name or
// code means nothing until the right table is chosen.
constexpr TimelineKind kSkelPathKinds[] = {
    {TimelineType::PathPosition, "position", 0, 1, 1, {{"value", 0.f}}},
    {TimelineType::PathSpacing, "spacing", 1, 1, 1, {{"value", 0.f}}},
    {TimelineType::PathMix, "mix", 2, 3, 3, {{"mixRotate", 1.f}, {"mixX", 1.f}, {"mixY", 1.f}}},
};

constexpr TimelineKind kSkelPhysicsKinds[] = {
    {TimelineType::PhysicsInertia, "inertia", 0, 1, 1, {{"value", 0.f}}},
    {TimelineType::PhysicsStrength, "strength", 1, 1, 1, {{"value", 0.f}}},
    {TimelineType::PhysicsDamping, "damping", 2, 1, 1, {{"value", 0.f}}},
    {TimelineType::PhysicsMass, "mass", 3, 1, 1, {{"value", 0.f}}},
    {TimelineType::PhysicsWind, "wind", 4, 1, 1, {{"value", 0.f}}},
    {TimelineType::PhysicsGravity, "gravity", 5, 1, 1, {{"value", 0.f}}},
    {TimelineType::PhysicsMix, "mix", 6, 1, 1, {{"value", 0.f}}},
    {TimelineType::PhysicsReset, "reset", 7, 0, 0, {}},
};

} // namespace

std::span<const TimelineField> TimelineKind::Fields() const
{
    // Unused entries at the end of the array have a null name, which ends the count. The size
    // check comes first because a full array has no such entry to stop at. A kind with no named
    // fields, such as "inherit", gives an empty span.
    size_t count = 0;
    while (count < std::size(fields) && fields[count].name)
        ++count;
    return {fields, count};
}

std::span<const TimelineKind> BoneTimelineKinds() { return kSkelBoneKinds; }
std::span<const TimelineKind> SlotTimelineKinds() { return kSkelSlotKinds; }
std::span<const TimelineKind> PathTimelineKinds() { return kSkelPathKinds; }
std::span<const TimelineKind> PhysicsTimelineKinds() { return kSkelPhysicsKinds; }

// The match is exact, case included. The result points into the caller's table, so it stays valid
// as long as that table does; null means the name is not there.
const TimelineKind* FindTimelineKind(std::span<const TimelineKind> kinds, std::string_view name)
{
    const auto found = std::find_if(kinds.begin(), kinds.end(), [name](const TimelineKind& k) { return k.name == name; });
    return found == kinds.end() ? nullptr : &*found;
}

const TimelineKind* FindTimelineKind(std::span<const TimelineKind> kinds, uint8_t code)
{
    const auto found = std::find_if(kinds.begin(), kinds.end(), [code](const TimelineKind& k) { return k.code == code; });
    return found == kinds.end() ? nullptr : &*found;
}

Timeline StartTimeline(const TimelineKind& kind, int32_t index)
{
    Timeline timeline;
    timeline.type = kind.type;
    timeline.index = index;
    timeline.stride = kind.stride;
    timeline.curveStride = kind.curveStride;
    return timeline;
}

void PadBeziers(Timeline& timeline)
{
    // A timeline without curves stays empty. Otherwise four floats are kept per frame and curve
    // value, the missing ones zero: 3 times with a curveStride of 2 give 24 floats.
    if (!timeline.beziers.empty())
        timeline.beziers.resize(timeline.times.size() * size_t(timeline.curveStride) * 4, 0.f);
}

// Places the moved slots first, then fills the gaps with the rest in their old order. With 4 slots
// and slot 0 moved by 2, slot 0 takes place 2 and the result is 1, 2, 0, 3. After a fault, order
// is only partly filled and must not be used.
DrawOrderFault DrawOrderFromOffsets(int32_t slotCount, std::span<const std::pair<int32_t, int32_t>> offsets,
                                    std::vector<int32_t>& order, int32_t& slotOut)
{
    order.assign(size_t(slotCount), -1);
    std::vector<int32_t> unchanged;
    int32_t original = 0;
    for (const auto& [slot, offset] : offsets)
    {
        // Set before the checks, so after either fault in this loop it names the slot that caused
        // it.
        slotOut = slot;
        // Slots must come in strictly rising order; a repeated slot also fails here, since
        // original has already passed it.
        if (slot < original)
            return DrawOrderFault::OutOfSlotOrder;
        while (original != slot)
            unchanged.push_back(original++);
        // The sum is taken in 64 bits so that a huge offset cannot overflow before the range
        // check.
        const int64_t place = int64_t(original) + offset;
        if (place < 0 || place >= slotCount || order[size_t(place)] != -1)
            return DrawOrderFault::MovedOutside;
        order[size_t(place)] = original++;
    }
    while (original < slotCount)
        unchanged.push_back(original++);
    // Going from the last place down while taking from the back of unchanged keeps the unmoved
    // slots in their relative order.
    for (int32_t i = slotCount - 1; i >= 0; --i)
        if (order[size_t(i)] == -1)
        {
            if (unchanged.empty())
                return DrawOrderFault::DoesNotFit;
            order[size_t(i)] = unchanged.back();
            unchanged.pop_back();
        }
    return DrawOrderFault::None;
}

} // namespace krw::skeleton
