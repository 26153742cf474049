/*
 * Compares two loaded skeletons field by field and returns the differences as text, each led by
 * the path of the field. SkeletonDataDifferences passes the top-level fields to overloads of Same,
 * which walk down through lists and structs to numbers, strings and pointers; only those leaves
 * and the list sizes add a line. Numbers with fractions get a small tolerance and key times a
 * tighter one, so a skeleton read from JSON can match the same one read from a binary file. Lists
 * are compared by position, except an animation's timelines, which are sorted first.
 */
#include "support/SkeletonDataDiff.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace krwtest {

namespace {

using namespace krw::skeleton;

// Differences beyond this many are dropped, so a result of 40 lines means 40 or more.
constexpr size_t kMaxReported = 40;

// Collects the lines of one comparison. The field's type picks the overload of Same, so a new
// struct type needs an overload here before it can be compared. Overloads may call ones declared
// further down, since member bodies see the whole class.
struct SkelDiff
{
    std::vector<std::string> out;

    void Add(const std::string& where, const std::string& what)
    {
        if (out.size() < kMaxReported)
            out.push_back(where + ": " + what);
    }

    void Same(const std::string& where, float a, float b)
    {
        // A fixed part for values near zero plus a share of the larger magnitude: at 100 the limit
        // is 0.006 + 0.01 = 0.016, so 100 and 100.01 match while 100 and 100.02 differ.
        const float tolerance = 0.006f + 1e-4f * std::max(std::abs(a), std::abs(b));
        // Written as a negated <= so that a NaN on either side is reported, since a comparison
        // with NaN is false. Two NaNs are reported as well.
        if (!(std::abs(a - b) <= tolerance))
            Add(where, fmt::format("{} vs {}", a, b));
    }
    // Key times: the JSON file writes them to four decimals (a key at frame 2 of 30 frames a
    // second, 0.0666667 s in a binary file, is written 0.0667), so they may differ by half
    // of the last digit, and no more.
    void SameTime(const std::string& where, float a, float b)
    {
        // 0.0666667 and 0.0667 are 0.0000333 apart and match; 0.0666667 and 0.0668 are 0.0001333
        // apart and do not.
        if (!(std::abs(a - b) <= 0.00005f + 1e-6f * std::max(std::abs(a), std::abs(b))))
            Add(where, fmt::format("{} vs {} s", a, b));
    }
    // The generic list overload would send floats to the wider tolerance, so lists of times come
    // through here.
    void SameTimes(const std::string& where, const std::vector<float>& a, const std::vector<float>& b)
    {
        Each(where, a, b, [this](const std::string& w, float x, float y) { SameTime(w, x, y); });
    }
    // The constraint keeps floats and structs out of this overload. Enums and bools print as
    // numbers, for example "1 vs 0".
    template <class T>
        requires(std::is_integral_v<T> || std::is_enum_v<T>)
    void Same(const std::string& where, T a, T b)
    {
        if (a != b)
            Add(where, fmt::format("{} vs {}", int64_t(a), int64_t(b)));
    }
    void Same(const std::string& where, const std::string& a, const std::string& b)
    {
        if (a != b)
            Add(where, fmt::format("\"{}\" vs \"{}\"", a, b));
    }
    // Compares addresses, not contents: both skeletons must be loaded against the same atlas
    // object, or equal regions count as different. Two null pointers match.
    void Same(const std::string& where, const AtlasRegion* a, const AtlasRegion* b)
    {
        if (a != b)
            Add(where, "different atlas regions");
    }
    void Same(const std::string& where, const Color& a, const Color& b)
    {
        Same(where + ".r", a.r, b.r);
        Same(where + ".g", a.g, b.g);
        Same(where + ".b", a.b, b.b);
        Same(where + ".a", a.a, b.a);
    }
    void Same(const std::string& where, const Sequence& a, const Sequence& b)
    {
        Same(where + ".count", a.count, b.count);
        Same(where + ".start", a.start, b.start);
        Same(where + ".digits", a.digits, b.digits);
        Same(where + ".setupIndex", a.setupIndex, b.setupIndex);
    }
    void Same(const std::string& where, const Event& a, const Event& b)
    {
        SameTime(where + ".time", a.time, b.time);
        Same(where + ".data", a.data, b.data);
        Same(where + ".intValue", a.intValue, b.intValue);
        Same(where + ".floatValue", a.floatValue, b.floatValue);
        Same(where + ".stringValue", a.stringValue, b.stringValue);
        Same(where + ".volume", a.volume, b.volume);
        Same(where + ".balance", a.balance, b.balance);
    }
    // Item by item, by the comparison given, once the counts agree.
    template <class T, class Compare>
    void Each(const std::string& where, const std::vector<T>& a, const std::vector<T>& b, Compare compare)
    {
        // With unequal counts, one line gives both sizes and no item is compared; a single
        // inserted item would otherwise shift the rest and fill the report.
        if (a.size() != b.size())
        {
            Add(where, fmt::format("{} vs {} items", a.size(), b.size()));
            return;
        }
        // The index joins the path, so the fourth bone's x is reported as bones[3].x.
        for (size_t i = 0; i < a.size(); ++i)
            compare(fmt::format("{}[{}]", where, i), a[i], b[i]);
    }
    template <class T>
    void Same(const std::string& where, const std::vector<T>& a, const std::vector<T>& b)
    {
        Each(where, a, b, [this](const std::string& w, const T& x, const T& y) { Same(w, x, y); });
    }

    void Same(const std::string& w, const BoneData& a, const BoneData& b)
    {
        Same(w + ".name", a.name, b.name);
        Same(w + ".parent", a.parent, b.parent);
        // Each row holds a label and the two values. The first row is spelled std::tuple to fix
        // the element type; the others convert to it, so a field of another type belongs outside
        // the table.
        for (auto [name, x, y] : {std::tuple{"x", a.x, b.x}, {"y", a.y, b.y}, {"rotation", a.rotation, b.rotation},
                                  {"scaleX", a.scaleX, b.scaleX}, {"scaleY", a.scaleY, b.scaleY},
                                  {"shearX", a.shearX, b.shearX}, {"shearY", a.shearY, b.shearY},
                                  {"length", a.length, b.length}})
            Same(w + "." + name, x, y);
        Same(w + ".inherit", a.inherit, b.inherit);
        Same(w + ".skinRequired", a.skinRequired, b.skinRequired);
    }
    void Same(const std::string& w, const SlotData& a, const SlotData& b)
    {
        Same(w + ".name", a.name, b.name);
        Same(w + ".bone", a.bone, b.bone);
        Same(w + ".color", a.color, b.color);
        Same(w + ".hasDarkColor", a.hasDarkColor, b.hasDarkColor);
        // Compared even when neither slot has a dark colour, so both sides must hold the same
        // default in it.
        Same(w + ".darkColor", a.darkColor, b.darkColor);
        Same(w + ".attachmentName", a.attachmentName, b.attachmentName);
        Same(w + ".blend", a.blend, b.blend);
    }
    void Same(const std::string& w0, const Attachment& a, const Attachment& b)
    {
        // The label takes a's name to make the item easier to find than by index alone; when the
        // names differ, the next line reports both.
        const std::string w = w0 + "(" + a.name + ")";
        Same(w + ".name", a.name, b.name);
        // The fields below are compared whatever the type, apart from the colour, so a field that
        // a type does not use must hold the same value on both sides.
        Same(w + ".type", a.type, b.type);
        Same(w + ".path", a.path, b.path);
        Same(w + ".region", a.region, b.region);
        for (auto [name, x, y] : {std::tuple{"x", a.x, b.x}, {"y", a.y, b.y}, {"rotation", a.rotation, b.rotation},
                                  {"scaleX", a.scaleX, b.scaleX}, {"scaleY", a.scaleY, b.scaleY},
                                  {"width", a.width, b.width}, {"height", a.height, b.height}})
            Same(w + "." + name, x, y);
        // The outline colour of what is not drawn is the editor's alone (nonessential).
        if (a.type == AttachmentType::Region || a.IsMesh())
            Same(w + ".color", a.color, b.color);
        Same(w + ".bones", a.bones, b.bones);
        Same(w + ".vertices", a.vertices, b.vertices);
        Same(w + ".worldVerticesLength", a.worldVerticesLength, b.worldVerticesLength);
        Same(w + ".regionUVs", a.regionUVs, b.regionUVs);
        Same(w + ".triangles", a.triangles, b.triangles);
        Same(w + ".hullLength", a.hullLength, b.hullLength);
        Same(w + ".edges", a.edges, b.edges);
        Same(w + ".uvs", a.uvs, b.uvs);
        Same(w + ".parentMesh", a.parentMesh, b.parentMesh);
        Same(w + ".parentSkin", a.parentSkin, b.parentSkin);
        Same(w + ".inheritTimelines", a.inheritTimelines, b.inheritTimelines);
        Same(w + ".timelineAttachment", a.timelineAttachment, b.timelineAttachment);
        Same(w + ".closed", a.closed, b.closed);
        Same(w + ".constantSpeed", a.constantSpeed, b.constantSpeed);
        Same(w + ".lengths", a.lengths, b.lengths);
        Same(w + ".endSlot", a.endSlot, b.endSlot);
        Same(w + ".sequence", a.sequence, b.sequence);
        Same(w + ".sequenceRegions", a.sequenceRegions, b.sequenceRegions);
        Same(w + ".sequenceUvs", a.sequenceUvs, b.sequenceUvs);
    }
    void Same(const std::string& w0, const Skin& a, const Skin& b)
    {
        const std::string w = w0 + "(" + a.name + ")";
        Same(w + ".name", a.name, b.name);
        // Matched by position, not by name: the same attachments in another order show up as
        // differences.
        Same(w + ".attachments", a.attachments, b.attachments);
        Same(w + ".bones", a.bones, b.bones);
        Same(w + ".ik", a.ik, b.ik);
        Same(w + ".transform", a.transform, b.transform);
        Same(w + ".path", a.path, b.path);
        Same(w + ".physics", a.physics, b.physics);
    }
    // The fields that the four constraint kinds have in common. It has a name of its own because
    // an unconstrained template called Same would compete with the overloads for other types.
    template <class C>
    void SameBase(const std::string& w, const C& a, const C& b)
    {
        Same(w + ".name", a.name, b.name);
        Same(w + ".order", a.order, b.order);
        Same(w + ".skinRequired", a.skinRequired, b.skinRequired);
    }
    void Same(const std::string& w, const IkConstraintData& a, const IkConstraintData& b)
    {
        SameBase(w, a, b);
        Same(w + ".bones", a.bones, b.bones);
        Same(w + ".target", a.target, b.target);
        Same(w + ".mix", a.mix, b.mix);
        Same(w + ".softness", a.softness, b.softness);
        Same(w + ".bendDirection", a.bendDirection, b.bendDirection);
        Same(w + ".compress", a.compress, b.compress);
        Same(w + ".stretch", a.stretch, b.stretch);
        Same(w + ".uniform", a.uniform, b.uniform);
    }
    void Same(const std::string& w, const TransformConstraintData& a, const TransformConstraintData& b)
    {
        SameBase(w, a, b);
        Same(w + ".bones", a.bones, b.bones);
        Same(w + ".target", a.target, b.target);
        Same(w + ".local", a.local, b.local);
        Same(w + ".relative", a.relative, b.relative);
        // The label repeats the field's name by hand, so a row copied for a new field needs all
        // three parts changed.
        for (auto [name, x, y] :
             {std::tuple{"offsetRotation", a.offsetRotation, b.offsetRotation}, {"offsetX", a.offsetX, b.offsetX},
              {"offsetY", a.offsetY, b.offsetY}, {"offsetScaleX", a.offsetScaleX, b.offsetScaleX},
              {"offsetScaleY", a.offsetScaleY, b.offsetScaleY}, {"offsetShearY", a.offsetShearY, b.offsetShearY},
              {"mixRotate", a.mixRotate, b.mixRotate}, {"mixX", a.mixX, b.mixX}, {"mixY", a.mixY, b.mixY},
              {"mixScaleX", a.mixScaleX, b.mixScaleX}, {"mixScaleY", a.mixScaleY, b.mixScaleY},
              {"mixShearY", a.mixShearY, b.mixShearY}})
            Same(w + "." + name, x, y);
    }
    void Same(const std::string& w, const PathConstraintData& a, const PathConstraintData& b)
    {
        SameBase(w, a, b);
        Same(w + ".bones", a.bones, b.bones);
        Same(w + ".target", a.target, b.target);
        Same(w + ".positionMode", a.positionMode, b.positionMode);
        Same(w + ".spacingMode", a.spacingMode, b.spacingMode);
        Same(w + ".rotateMode", a.rotateMode, b.rotateMode);
        for (auto [name, x, y] : {std::tuple{"offsetRotation", a.offsetRotation, b.offsetRotation},
                                  {"position", a.position, b.position}, {"spacing", a.spacing, b.spacing},
                                  {"mixRotate", a.mixRotate, b.mixRotate}, {"mixX", a.mixX, b.mixX},
                                  {"mixY", a.mixY, b.mixY}})
            Same(w + "." + name, x, y);
    }
    void Same(const std::string& w, const PhysicsConstraintData& a, const PhysicsConstraintData& b)
    {
        SameBase(w, a, b);
        // A single bone here, where the other constraints have a list of bones and a target.
        Same(w + ".bone", a.bone, b.bone);
        for (auto [name, x, y] :
             {std::tuple{"x", a.x, b.x}, {"y", a.y, b.y}, {"rotate", a.rotate, b.rotate}, {"scaleX", a.scaleX, b.scaleX},
              {"shearX", a.shearX, b.shearX}, {"limit", a.limit, b.limit}, {"step", a.step, b.step},
              {"inertia", a.inertia, b.inertia}, {"strength", a.strength, b.strength}, {"damping", a.damping, b.damping},
              {"massInverse", a.massInverse, b.massInverse}, {"wind", a.wind, b.wind}, {"gravity", a.gravity, b.gravity},
              {"mix", a.mix, b.mix}})
            Same(w + "." + name, x, y);
    }
    void Same(const std::string& w, const EventData& a, const EventData& b)
    {
        Same(w + ".name", a.name, b.name);
        Same(w + ".intValue", a.intValue, b.intValue);
        Same(w + ".floatValue", a.floatValue, b.floatValue);
        Same(w + ".stringValue", a.stringValue, b.stringValue);
        Same(w + ".audioPath", a.audioPath, b.audioPath);
        Same(w + ".volume", a.volume, b.volume);
        Same(w + ".balance", a.balance, b.balance);
    }
    void Same(const std::string& w0, const Timeline& a, const Timeline& b)
    {
        // Timelines arrive here sorted, so their index no longer gives their place in the
        // skeleton's list. Kind, element, skin and attachment identify the timeline instead, the
        // kind as the enum's number.
        const std::string w = fmt::format("{}(kind {} element {} skin {} {})", w0, int(a.type), a.index, a.skin, a.attachment);
        Same(w + ".type", a.type, b.type);
        Same(w + ".index", a.index, b.index);
        Same(w + ".skin", a.skin, b.skin);
        Same(w + ".attachment", a.attachment, b.attachment);
        Same(w + ".stride", a.stride, b.stride);
        Same(w + ".curveStride", a.curveStride, b.curveStride);
        // Only the times take the tight rule; the other arrays use the overload for their element
        // type.
        SameTimes(w + ".times", a.times, b.times);
        Same(w + ".values", a.values, b.values);
        Same(w + ".curves", a.curves, b.curves);
        Same(w + ".beziers", a.beziers, b.beziers);
        Same(w + ".names", a.names, b.names);
        Same(w + ".drawOrders", a.drawOrders, b.drawOrders);
        Same(w + ".events", a.events, b.events);
    }
    // Takes its list by value, so the skeleton under comparison keeps its own order.
    static std::vector<Timeline> Ordered(std::vector<Timeline> timelines)
    {
        // Sorted by kind, then element, skin and attachment, so two skeletons that list the same
        // timelines in another order still pair up. Timelines with equal keys keep their relative
        // order through the stable sort and are paired by it.
        std::stable_sort(timelines.begin(), timelines.end(), [](const Timeline& x, const Timeline& y) {
            return std::tie(x.type, x.index, x.skin, x.attachment) < std::tie(y.type, y.index, y.skin, y.attachment);
        });
        return timelines;
    }
    void Same(const std::string& w0, const Animation& a, const Animation& b)
    {
        const std::string w = w0 + "(" + a.name + ")";
        Same(w + ".name", a.name, b.name);
        // A duration of 1.0 against 1.005 would pass the general tolerance of about 0.0061 but is
        // reported here, where the limit is about 0.00005.
        SameTime(w + ".duration", a.duration, b.duration);
        Same(w + ".timelines", Ordered(a.timelines), Ordered(b.timelines));
    }
};

} // namespace

// An empty result means no difference was found. Where a line gives two values, a's comes first.
// The cap keeps the earliest lines, so the order of the calls below decides what is reported when
// two skeletons differ widely; animations come last.
std::vector<std::string> SkeletonDataDifferences(const SkeletonData& a, const SkeletonData& b)
{
    SkelDiff diff;
    diff.Same("version", a.version, b.version);
    diff.Same("x", a.x, b.x);
    diff.Same("y", a.y, b.y);
    diff.Same("width", a.width, b.width);
    diff.Same("height", a.height, b.height);
    diff.Same("referenceScale", a.referenceScale, b.referenceScale);
    diff.Same("bones", a.bones, b.bones);
    diff.Same("slots", a.slots, b.slots);
    diff.Same("skins", a.skins, b.skins);
    diff.Same("ik", a.ik, b.ik);
    diff.Same("transform", a.transform, b.transform);
    diff.Same("path", a.path, b.path);
    diff.Same("physics", a.physics, b.physics);
    diff.Same("events", a.events, b.events);
    diff.Same("animations", a.animations, b.animations);
    return diff.out;
}

} // namespace krwtest
