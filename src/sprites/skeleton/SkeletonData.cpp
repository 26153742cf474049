/*
 * Finds bones, slots, skins and animations by name, and turns skeleton data that has just been
 * read into data the runtime can index without further checks. FinishSkeletonData drives the
 * second part through SkelDataFinisher, which works on the data in place and stops at the first
 * failure with its reason. Its stages run in a fixed order, because each one indexes lists that an
 * earlier one has checked: bones, then constraints, then skins with their linked meshes and atlas
 * regions, then animations. The lookups are plain scans that return the first match.
 */
#include "sprites/skeleton/SkeletonData.h"

#include "sprites/skeleton/Atlas.h"
#include "sprites/skeleton/SkeletonReading.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace krw::skeleton {

// Gives null for a slot outside the skin's list as well as for an unknown name. The pointer goes
// into the skin's own vector, so it lasts only until that list is sorted or resized.
const Attachment* Skin::Find(int32_t slot, const std::string& name) const
{
    if (slot < 0 || size_t(slot) >= attachments.size())
        return nullptr;
    for (const Attachment& attachment : attachments[size_t(slot)])
        if (attachment.name == name)
            return &attachment;
    return nullptr;
}

// Looks in the same slot of the named skin, or of the default skin when no name is given. A parent
// that is itself a linked mesh is refused, so there are no chains to follow and no cycles, and the
// order in which linked meshes are filled doesn't matter.
const Attachment* SkeletonData::FindLinkedParent(int32_t slot, const Attachment& linked) const
{
    if (linked.type != AttachmentType::LinkedMesh)
        return nullptr;
    const Skin* skin = linked.parentSkin.empty() ? DefaultSkin() : FindSkin(linked.parentSkin);
    const Attachment* parent = skin ? skin->Find(slot, linked.parentMesh) : nullptr;
    return parent && parent->type == AttachmentType::Mesh ? parent : nullptr;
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

// Whole names are tried over the full list first, so an exact match wins over a slot whose last
// part happens to be the same.
int32_t SkeletonData::FindSlot(const std::string& name) const
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name)
            return int32_t(i);
    // A slot in editor folders ("face/ear") by its own name, when no other slot has it.
    int32_t found = -1;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        const std::string& whole = slots[i].name;
        const size_t slash = whole.rfind('/');
        // "face/ear" is compared by "ear". A name without a slash was already compared in the loop
        // above.
        if (slash == std::string::npos || std::string_view(whole).substr(slash + 1) != name)
            continue;
        // Two slots that share their last part make the short name ambiguous, which counts as not
        // found.
        if (found >= 0)
            return -1;
        found = int32_t(i);
    }
    return found;
}

const Skin* SkeletonData::FindSkin(const std::string& name) const
{
    for (const Skin& skin : skins)
        if (skin.name == name)
            return &skin;
    return nullptr;
}

namespace {

// Testing the sign first keeps a negative index away from the conversion to size_t. An empty list
// has no valid index.
bool SkelDataInRange(int32_t index, size_t count) { return index >= 0 && size_t(index) < count; }

// The mesh's 0-to-1 region coordinates carried into its atlas page. The region may have
// been packed turned and stripped of transparent borders.
void SkelDataPageUvs(const Attachment& mesh, const AtlasRegion* region, std::vector<float>& uvs)
{
    // Writes one output number for each input number, so uvs has the same layout as regionUVs: u,
    // then v for each vertex.
    uvs.resize(mesh.regionUVs.size());
    if (!region)
    {
        // Without a region there is no page to map into, and the coordinates stay as they are.
        uvs = mesh.regionUVs;
        return;
    }
    const float w = float(region->width);
    const float h = float(region->height);
    // An original size of 0 is taken to mean that nothing was stripped, so the packed size stands
    // in.
    const float ow = region->originalWidth > 0.f ? region->originalWidth : w;
    const float oh = region->originalHeight > 0.f ? region->originalHeight : h;
    // The packed part's top inside the original picture (offsets count y from the bottom).
    const float top = oh - region->offsetY - h;
    for (size_t i = 0; i + 1 < mesh.regionUVs.size(); i += 2)
    {
        // Goes from the original picture to the packed part. With an original width of 100, an
        // offset of 10 and a packed width of 80, u = 0.5 becomes 50 - 10 = 40 and then 40 / 80 =
        // 0.5, while u = 0 becomes -0.125: a point in the stripped border falls outside 0 to 1 and
        // isn't clamped.
        const float px = mesh.regionUVs[i] * ow - region->offsetX;
        // With an original height of 100, a packed height of 70 and an offset of 10 from the
        // bottom, top is 20, so v = 0.2 lands on the packed part's upper edge.
        const float py = mesh.regionUVs[i + 1] * oh - top;
        // A region with no width or height gives 0 instead of dividing by it.
        const float fx = w > 0.f ? px / w : 0.f;
        const float fy = h > 0.f ? py / h : 0.f;
        region->PageUv(fx, fy, uvs[i], uvs[i + 1]);
    }
}

// Holds what the stages share: the data they change, the atlas, which may be null, and the reason
// for a failure. Each stage returns false once error is set, and the data may then be left partly
// finished.
struct SkelDataFinisher
{
    SkeletonData& data;
    const Atlas* atlas;
    std::string error;

    // Returns false so that a check can record its reason and leave in one statement.
    bool Fail(std::string reason)
    {
        error = std::move(reason);
        return false;
    }

    // One forward pass is enough, because a bone's parent has to come before it: the parent's
    // depth is known by the time it is needed, and a cycle can't pass. Several bones may have no
    // parent (-1).
    bool Bones()
    {
        std::vector<int32_t> depth(data.bones.size(), 0);
        for (size_t i = 0; i < data.bones.size(); ++i)
        {
            const BoneData& bone = data.bones[i];
            if (bone.parent == -1)
                continue;
            if (!SkelDataInRange(bone.parent, data.bones.size()))
                return Fail(fmt::format("bone {}: parent index {} is out of range", bone.name, bone.parent));
            // Parents come first; a parent at or after the bone closes a cycle or breaks the order.
            if (size_t(bone.parent) >= i)
                return Fail(fmt::format("bone {}: parent {} is not listed before it (a cycle of parents or a "
                                        "broken order)",
                                        bone.name, data.bones[size_t(bone.parent)].name));
            depth[i] = depth[size_t(bone.parent)] + 1;
            // The depth is the number of ancestors, so a bone with exactly kMaxDepth of them still
            // passes.
            if (size_t(depth[i]) > SkeletonLimits::kMaxDepth)
                return Fail(fmt::format("bone {}: more than {} ancestors", bone.name, SkeletonLimits::kMaxDepth));
        }
        // Slots are checked here so that later stages can go from a slot to its bone.
        for (const SlotData& slot : data.slots)
            if (!SkelDataInRange(slot.bone, data.bones.size()))
                return Fail(fmt::format("slot {}: bone index {} is out of range", slot.name, slot.bone));
        return true;
    }

    // Shared by constraints and skins; where names the element in the message. An empty list
    // passes, so a caller that needs bones has to check that itself, as the IK check does.
    bool BoneList(const std::vector<int32_t>& bones, const std::string& where)
    {
        for (const int32_t bone : bones)
            if (!SkelDataInRange(bone, data.bones.size()))
                return Fail(fmt::format("{}: bone index {} is out of range", where, bone));
        return true;
    }

    bool Constraints()
    {
        for (const IkConstraintData& ik : data.ik)
        {
            const std::string where = "IK constraint " + ik.name;
            // The limit matches the two solvers in Skeleton::ApplyIk, which does nothing for other
            // counts.
            if (ik.bones.empty() || ik.bones.size() > 2)
                return Fail(fmt::format("{}: {} bones, it takes 1 or 2", where, ik.bones.size()));
            if (!BoneList(ik.bones, where) || !BoneList({ik.target}, where))
                return false;
        }
        for (const TransformConstraintData& c : data.transform)
            if (!BoneList(c.bones, "transform constraint " + c.name) ||
                !BoneList({c.target}, "transform constraint " + c.name))
                return false;
        for (const PathConstraintData& c : data.path)
        {
            if (!BoneList(c.bones, "path constraint " + c.name))
                return false;
            // A path constraint's target is a slot, unlike the other constraints' targets, which
            // are bones.
            if (!SkelDataInRange(c.target, data.slots.size()))
                return Fail(fmt::format("path constraint {}: slot index {} is out of range", c.name, c.target));
        }
        // The rate test is a negated comparison, so a step of 0 and one that isn't a number fail
        // along with one that is too small. A step of 0.25 means 4 steps a second and passes while
        // the limit is at least 4.
        for (const PhysicsConstraintData& c : data.physics)
        {
            if (!BoneList({c.bone}, "physics constraint " + c.name))
                return false;
            // Each update simulates up to a second: a bound on the rate bounds its steps.
            if (!(c.step * float(SkeletonLimits::kMaxPhysicsRate) >= 1.f))
                return Fail(fmt::format("physics constraint {}: {} steps a second, more than {}", c.name, 1.f / c.step,
                                        SkeletonLimits::kMaxPhysicsRate));
        }
        return true;
    }

    // Checks the two vertex layouts. Without bones, vertices holds an x and a y for each vertex.
    // With bones, that list holds for each vertex a count and then that many bone indices, and
    // vertices holds three numbers for each index: two vertices with 2 and 1 bones take 5 entries
    // in bones and 9 numbers in vertices.
    bool Vertices(const Attachment& attachment, const std::string& where)
    {
        if (attachment.bones.empty())
        {
            // worldVerticesLength counts x and y separately, so it is twice the number of
            // vertices.
            if (attachment.vertices.size() != size_t(attachment.worldVerticesLength))
                return Fail(fmt::format("{}: {} vertex numbers for {} vertices", where, attachment.vertices.size(),
                                        attachment.worldVerticesLength / 2));
            return true;
        }
        // b walks the bones list and v the vertex numbers; they move together, one index for three
        // numbers.
        size_t b = 0;
        size_t v = 0;
        for (int32_t i = 0; i < attachment.worldVerticesLength / 2; ++i)
        {
            if (b >= attachment.bones.size())
                return Fail(where + ": the weighted vertices end early");
            const int32_t count = attachment.bones[b++];
            // The count comes from the file, so both lists are measured against it before its
            // entries are read. The sign is tested first because the conversion would turn a
            // negative count into a huge one.
            if (count < 0 || b + size_t(count) > attachment.bones.size() ||
                v + 3 * size_t(count) > attachment.vertices.size())
                return Fail(where + ": the weighted vertices end early");
            for (int32_t k = 0; k < count; ++k, ++b, v += 3)
                if (!SkelDataInRange(attachment.bones[b], data.bones.size()))
                    return Fail(fmt::format("{}: bone index {} is out of range", where, attachment.bones[b]));
        }
        // Both lists have to end exactly with the last vertex. DeformLength relies on this, since
        // it works from the size of vertices alone.
        if (b != attachment.bones.size() || v != attachment.vertices.size())
            return Fail(where + ": more weighted vertex numbers than vertices");
        return true;
    }

    // Checks the sequence's numbers, then finds the region or one region for each frame. The
    // pointers stored here belong to the atlas. Region attachments and both kinds of mesh come
    // through here.
    bool Region(Attachment& attachment, const std::string& where)
    {
        const Sequence& sequence = attachment.sequence;
        // Frame number and digits are bounded before any name is built from them, and setupIndex
        // has to point at one of the frames because it is used as an index at the end. Without a
        // sequence setupIndex isn't looked at.
        if (sequence.count < 0 || sequence.count > SkeletonLimits::kMaxSequenceFrames || sequence.start < 0 ||
            sequence.start > SkeletonLimits::kMaxSequenceStart || sequence.digits < 0 ||
            sequence.digits > SkeletonLimits::kMaxSequenceDigits ||
            (sequence.count > 0 && (sequence.setupIndex < 0 || sequence.setupIndex >= sequence.count)))
            return Fail(fmt::format("{}: a sequence of {} frames from {} in {} digits, set up at frame {}, is out "
                                    "of range",
                                    where, sequence.count, sequence.start, sequence.digits, sequence.setupIndex));
        // Without an atlas the sequence is still checked, but no region is set and a missing one
        // is no failure.
        if (!atlas)
            return true;
        // The path, when there is one, names the picture, so several attachments can use the same
        // region under different names.
        const std::string& regionName = attachment.path.empty() ? attachment.name : attachment.path;
        if (sequence.count == 0)
        {
            attachment.region = atlas->FindRegion(regionName);
            if (!attachment.region)
                return Fail(fmt::format("{}: the atlas has no region {}", where, regionName));
            return true;
        }
        attachment.sequenceRegions.clear();
        for (int32_t i = 0; i < sequence.count; ++i)
        {
            // The number is padded with zeros to the given digits: "run" starting at 1 with 2
            // digits gives "run01" for frame 0 and "run10" for frame 9.
            const std::string frame = fmt::format("{}{:0{}}", regionName, sequence.start + i, sequence.digits);
            const AtlasRegion* region = atlas->FindRegion(frame);
            if (!region)
                return Fail(fmt::format("{}: the atlas has no region {} (frame {} of its sequence)", where, frame, i));
            attachment.sequenceRegions.push_back(region);
        }
        // Outside a sequence timeline the attachment shows its setup frame.
        attachment.region = attachment.sequenceRegions[size_t(sequence.setupIndex)];
        return true;
    }

    // Goes over the skins three times. The first pass sizes, checks and sorts each skin; the
    // second fills linked meshes, whose parent may be in a skin further on; the third checks the
    // geometry and finds regions, which for a linked mesh needs the parent's vertices in place.
    bool Skins()
    {
        for (Skin& skin : data.skins)
        {
            // Grows a short list to one entry for each slot but never shrinks a long one, so
            // attachments for a slot that doesn't exist are still there to be caught by the next
            // check.
            skin.attachments.resize(std::max(skin.attachments.size(), data.slots.size()));
            if (skin.attachments.size() > data.slots.size())
                return Fail(fmt::format("skin {}: attachments for slot index {}, out of range", skin.name,
                                        skin.attachments.size() - 1));
            if (!BoneList(skin.bones, "skin " + skin.name))
                return false;
            // The same check for four lists that differ in their limit and in the word used in the
            // message. The lists are held by reference and not copied.
            const struct
            {
                const std::vector<int32_t>& list;
                size_t count;
                const char* kind;
            } lists[] = {{skin.ik, data.ik.size(), "IK"},
                         {skin.transform, data.transform.size(), "transform"},
                         {skin.path, data.path.size(), "path"},
                         {skin.physics, data.physics.size(), "physics"}};
            for (const auto& l : lists)
                for (const int32_t index : l.list)
                    if (!SkelDataInRange(index, l.count))
                        return Fail(fmt::format("skin {}: {} constraint index {} is out of range", skin.name, l.kind,
                                                index));
            // Sorting makes the order independent of the file, and being stable it keeps
            // attachments of equal name in the order read, so Find returns the first of them. It
            // has to come before the linking pass, because it moves attachments that
            // FindLinkedParent returns pointers to.
            for (std::vector<Attachment>& list : skin.attachments)
                std::stable_sort(list.begin(), list.end(),
                                 [](const Attachment& a, const Attachment& b) { return a.name < b.name; });
        }
        // Linked meshes take their parent's vertices once every skin is read.
        for (Skin& skin : data.skins)
            for (size_t slot = 0; slot < skin.attachments.size(); ++slot)
                for (Attachment& attachment : skin.attachments[slot])
                {
                    const std::string where =
                        fmt::format("attachment {} of slot {} in skin {}", attachment.name, data.slots[slot].name,
                                    skin.name);
                    // By default deform and sequence keys are matched by the attachment's own
                    // name; a linked mesh that inherits timelines gets its parent's name below.
                    attachment.timelineAttachment = attachment.name;
                    if (attachment.type != AttachmentType::LinkedMesh)
                        continue;
                    const Attachment* parent = data.FindLinkedParent(int32_t(slot), attachment);
                    if (!parent)
                        return Fail(fmt::format("{}: parent mesh {} is unknown in skin {}", where,
                                                attachment.parentMesh,
                                                attachment.parentSkin.empty() ? "default" : attachment.parentSkin));
                    // Only the geometry is copied. The linked mesh keeps its own name, path and
                    // sequence, so the same region coordinates are later mapped into a different
                    // picture.
                    attachment.bones = parent->bones;
                    attachment.vertices = parent->vertices;
                    attachment.worldVerticesLength = parent->worldVerticesLength;
                    attachment.regionUVs = parent->regionUVs;
                    attachment.triangles = parent->triangles;
                    attachment.hullLength = parent->hullLength;
                    attachment.edges = parent->edges;
                    if (attachment.inheritTimelines)
                        attachment.timelineAttachment = parent->name;
                }
        for (Skin& skin : data.skins)
            for (size_t slot = 0; slot < skin.attachments.size(); ++slot)
                for (Attachment& attachment : skin.attachments[slot])
                {
                    const std::string where =
                        fmt::format("attachment {} of slot {} in skin {}", attachment.name, data.slots[slot].name,
                                    skin.name);
                    // Linked meshes are checked here with the vertices they were given, in the
                    // same way as their parent's.
                    if (attachment.IsVertexAttachment() && !Vertices(attachment, where))
                        return false;
                    // An end slot of -1 is let through as no end slot.
                    if (attachment.type == AttachmentType::Clipping && attachment.endSlot != -1 &&
                        !SkelDataInRange(attachment.endSlot, data.slots.size()))
                        return Fail(fmt::format("{}: end slot index {} is out of range", where, attachment.endSlot));
                    if (attachment.type == AttachmentType::Region && !Region(attachment, where))
                        return false;
                    if (!attachment.IsMesh())
                        continue;
                    if (!Region(attachment, where))
                        return false;
                    // Both lengths count two numbers for each vertex, so equal lengths mean one u,
                    // v pair apiece.
                    if (attachment.regionUVs.size() != size_t(attachment.worldVerticesLength))
                        return Fail(fmt::format("{}: {} texture coordinates for {} vertices", where,
                                                attachment.regionUVs.size() / 2, attachment.worldVerticesLength / 2));
                    if (attachment.triangles.size() % 3 != 0)
                        return Fail(where + ": the triangle list is not a multiple of 3");
                    // Triangles index vertices, not numbers, hence the half: a worldVerticesLength
                    // of 8 allows 0 to 3.
                    for (const uint16_t index : attachment.triangles)
                        if (int32_t(index) >= attachment.worldVerticesLength / 2)
                            return Fail(fmt::format("{}: triangle vertex {} is out of range", where, index));
                    // Region() has to have run by now, since this uses the region it chose.
                    SkelDataPageUvs(attachment, attachment.region, attachment.uvs);
                    // Each frame may sit elsewhere on its page, so a mesh with a sequence gets one
                    // set of coordinates for each frame, in the order of sequenceRegions.
                    attachment.sequenceUvs.resize(attachment.sequenceRegions.size());
                    for (size_t i = 0; i < attachment.sequenceRegions.size(); ++i)
                        SkelDataPageUvs(attachment, attachment.sequenceRegions[i], attachment.sequenceUvs[i]);
                }
        return true;
    }

    // Sorts each animation's timelines, checks every index in them against the lists finished by
    // the earlier stages, and stretches the duration to the latest key.
    bool Animations()
    {
        for (Animation& animation : data.animations)
        {
            // One order whatever order the file listed them in.
            std::stable_sort(animation.timelines.begin(), animation.timelines.end(),
                             [](const Timeline& a, const Timeline& b) {
                                 // Type comes first, then the target, so timelines of one type
                                 // stand together. Timelines equal in all four keep the order they
                                 // were read in.
                                 return std::tie(a.type, a.index, a.skin, a.attachment) <
                                        std::tie(b.type, b.index, b.skin, b.attachment);
                             });
            for (const Timeline& t : animation.timelines)
            {
                const std::string where = fmt::format("animation {}", animation.name);
                // The size of the list that the timeline's index points into; the switch sets it
                // by type. SIZE_MAX stands for an index that isn't checked.
                size_t limit = 0;
                switch (t.type)
                {
                case TimelineType::Rotate:
                case TimelineType::Translate:
                case TimelineType::TranslateX:
                case TimelineType::TranslateY:
                case TimelineType::Scale:
                case TimelineType::ScaleX:
                case TimelineType::ScaleY:
                case TimelineType::Shear:
                case TimelineType::ShearX:
                case TimelineType::ShearY:
                case TimelineType::Inherit: limit = data.bones.size(); break;
                case TimelineType::Attachment:
                case TimelineType::Rgba:
                case TimelineType::Rgb:
                case TimelineType::Rgba2:
                case TimelineType::Rgb2:
                case TimelineType::Alpha:
                case TimelineType::Deform:
                case TimelineType::Sequence: limit = data.slots.size(); break;
                case TimelineType::IkConstraint: limit = data.ik.size(); break;
                case TimelineType::TransformConstraint: limit = data.transform.size(); break;
                case TimelineType::PathPosition:
                case TimelineType::PathSpacing:
                case TimelineType::PathMix: limit = data.path.size(); break;
                // These two belong to the whole skeleton and not to one item, so their index has
                // no list to be checked against.
                case TimelineType::DrawOrder:
                case TimelineType::Event: limit = SIZE_MAX; break;
                // The remaining types are checked against the physics constraints, where -1 is let
                // through as naming no single one.
                default: limit = t.index == -1 ? SIZE_MAX : data.physics.size(); break;
                }
                if (limit != SIZE_MAX && !SkelDataInRange(t.index, limit))
                    return Fail(fmt::format("{}: a timeline names index {}, out of range", where, t.index));
                // With N keys there have to be N times, N curves and N * stride values, so that
                // key k can be read at k * stride without another check.
                if (t.values.size() != t.times.size() * size_t(t.stride) || t.curves.size() != t.times.size())
                    return Fail(where + ": a timeline's keys and values do not match");
                if (t.type == TimelineType::Deform)
                {
                    if (!SkelDataInRange(t.skin, data.skins.size()))
                        return Fail(fmt::format("{}: deform keys name skin index {}, out of range", where, t.skin));
                    const Attachment* target = data.skins[size_t(t.skin)].Find(t.index, t.attachment);
                    // The stride has to equal the attachment's deform length, since one key holds
                    // a number for each value it moves. For linked meshes this depends on the
                    // vertices copied in Skins().
                    if (!target || !target->IsVertexAttachment() || DeformLength(*target) != t.stride)
                        return Fail(fmt::format("{}: deform keys of {} name no vertex attachment of that size",
                                                where, t.attachment));
                }
                if (t.type == TimelineType::Sequence)
                {
                    if (!SkelDataInRange(t.skin, data.skins.size()))
                        return Fail(fmt::format("{}: sequence keys name skin index {}, out of range", where, t.skin));
                    const Attachment* target = data.skins[size_t(t.skin)].Find(t.index, t.attachment);
                    // A key here is three numbers, the first two being the mode and the frame
                    // index; the loop below steps by 3 and relies on this stride.
                    if (!target || target->sequence.count == 0 || t.stride != 3)
                        return Fail(fmt::format("{}: sequence keys of {} name no attachment with a sequence", where,
                                                t.attachment));
                    // The mode is stored as a float and has to be a whole number from 0 to the
                    // last SequenceMode; NaN fails too, as it never equals its own floor. The
                    // bound on the index lies within the range of int32_t.
                    for (size_t k = 0; k < t.values.size(); k += 3)
                        if (t.values[k] < 0.f || t.values[k] > float(SequenceMode::PingpongReverse) ||
                            t.values[k] != std::floor(t.values[k]) || std::abs(t.values[k + 1]) > 1e9f)
                            return Fail(fmt::format("{}: a sequence key of {} has an unknown mode or index", where,
                                                    t.attachment));
                }
                // An empty order passes unchecked. Otherwise the right length with no slot seen
                // twice proves that each slot is there once: for 3 slots, 0, 2, 2 fails at the
                // second 2.
                for (const std::vector<int32_t>& order : t.drawOrders)
                {
                    if (order.empty())
                        continue;
                    std::vector<bool> seen(data.slots.size(), false);
                    if (order.size() != data.slots.size())
                        return Fail(where + ": a draw-order key does not list every slot once");
                    for (const int32_t slot : order)
                    {
                        if (!SkelDataInRange(slot, data.slots.size()) || seen[size_t(slot)])
                            return Fail(where + ": a draw-order key does not list every slot once");
                        seen[size_t(slot)] = true;
                    }
                }
                for (const Event& event : t.events)
                    if (!SkelDataInRange(event.data, data.events.size()))
                        return Fail(fmt::format("{}: event index {} is out of range", where, event.data));
                // The duration only grows, so a longer one already set is kept, and an animation
                // without keys keeps what it had.
                for (const float time : t.times)
                    animation.duration = std::max(animation.duration, time);
            }
        }
        return true;
    }
};

} // namespace

// Without bones a deform key moves an x and a y for each vertex; with bones it moves them for each
// bone of each vertex. Weighted vertices hold three numbers for each such bone, so 9 numbers give
// a length of 6.
int32_t DeformLength(const Attachment& attachment)
{
    return attachment.bones.empty() ? attachment.worldVerticesLength : int32_t(attachment.vertices.size() / 3 * 2);
}

// Returns an empty string on success and otherwise the reason; after a failure the data is only
// partly finished. With a null atlas regions stay unset and page coordinates equal the region's
// own. With an atlas the data keeps pointers into it, so the atlas has to outlive it.
std::string FinishSkeletonData(SkeletonData& data, const Atlas* atlas)
{
    SkelDataFinisher finisher{data, atlas, {}};
    // The && stops at the first stage that fails, which protects the later ones from unchecked
    // indices. The result of Animations() isn't needed, since error already tells.
    if (finisher.Bones() && finisher.Constraints() && finisher.Skins())
        finisher.Animations();
    return finisher.error;
}

} // namespace krw::skeleton
