#include "sprites/skeleton/SkeletonBinary.h"

#include "sprites/skeleton/SkeletonData.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

namespace krw::skeleton {

namespace {

// Thrown inside one read, caught by ReadSkeletonData.
struct SkelBinaryFailure
{
    std::string reason;
};

} // namespace

struct BinaryReading
{
    SkeletonBinary& reader;
    SkeletonData& data;
    std::span<const uint8_t> bytes;
    size_t at = 0;
    bool v42 = true;
    bool nonessential = false;
    std::vector<std::string> strings;
    // The element being read, for errors.
    std::string where = "header";
    size_t keyCount = 0;
    size_t vertexNumbers = 0;
    size_t attachmentCount = 0;

    [[noreturn]] void Fail(const std::string& cause) const { throw SkelBinaryFailure{fmt::format("{}: {}", where, cause)}; }

    void Need(size_t count) const
    {
        if (bytes.size() - at < count)
            Fail(fmt::format("the data ends early (byte {} of {})", at, bytes.size()));
    }

    uint8_t Byte()
    {
        Need(1);
        return bytes[at++];
    }
    bool Bool() { return Byte() != 0; }
    int32_t Short()
    {
        Need(2);
        const int32_t value = (int32_t(bytes[at]) << 8) | bytes[at + 1];
        at += 2;
        return value;
    }
    uint32_t UInt()
    {
        Need(4);
        const uint32_t value = (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
                               (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
        at += 4;
        return value;
    }
    int32_t Int() { return int32_t(UInt()); }
    uint32_t VarUInt()
    {
        uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7)
        {
            const uint8_t b = Byte();
            value |= uint32_t(b & 0x7f) << shift;
            if ((b & 0x80) == 0)
                return value;
        }
        Fail("a varint runs past 5 bytes");
    }
    int32_t VarInt()
    {
        const uint32_t value = VarUInt();
        return int32_t((value >> 1) ^ (0u - (value & 1u)));
    }
    // A count no larger than limit.
    size_t Count(size_t limit, const char* what)
    {
        const uint32_t value = VarUInt();
        if (value > limit)
            Fail(fmt::format("{} {}, more than {}", value, what, limit));
        return value;
    }
    int32_t Index(size_t count, const char* what)
    {
        const uint32_t value = VarUInt();
        if (value >= count)
            Fail(fmt::format("{} index {} is out of range", what, value));
        return int32_t(value);
    }
    float Float()
    {
        const float value = std::bit_cast<float>(UInt());
        if (!std::isfinite(value))
            Fail("a number is not finite");
        return value;
    }
    std::optional<std::string> String()
    {
        const uint32_t count = VarUInt();
        if (count == 0)
            return std::nullopt;
        Need(count - 1);
        std::string text(reinterpret_cast<const char*>(bytes.data() + at), count - 1);
        at += count - 1;
        return text;
    }
    std::string Text() { return String().value_or(std::string()); }
    std::optional<std::string> StringRef()
    {
        const uint32_t index = VarUInt();
        if (index == 0)
            return std::nullopt;
        if (index > strings.size())
            Fail(fmt::format("string index {} is out of range", index));
        return strings[index - 1];
    }
    Color Rgba()
    {
        const uint32_t value = UInt();
        return {float((value >> 24) & 0xff) / 255.f, float((value >> 16) & 0xff) / 255.f,
                float((value >> 8) & 0xff) / 255.f, float(value & 0xff) / 255.f};
    }

    void Header()
    {
        Need(8);
        at += 8; // the hash
        data.version = Text();
        v42 = !data.version.starts_with("4.1");
        if (data.version.empty() || !IsReadableSkeletonVersion(data.version))
            Fail(fmt::format("format version {} is not read (4.1 and 4.2 are)",
                             data.version.empty() ? "(none)" : data.version));
        data.x = Float();
        data.y = Float();
        data.width = Float();
        data.height = Float();
        if (v42)
            Float(); // the reference scale
        nonessential = Bool();
        if (nonessential)
        {
            Float(); // the dopesheet's frames per second
            Text();  // the images folder
            Text();  // the audio folder
        }
        where = "string table";
        const size_t count = Count(1000000, "strings");
        strings.reserve(count);
        for (size_t i = 0; i < count; ++i)
            strings.push_back(Text());
    }

    void Bones()
    {
        where = "bones";
        const size_t count = Count(SkeletonLimits::kMaxBones, "bones");
        data.bones.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            BoneData& bone = data.bones[i];
            where = fmt::format("bone {}", i);
            bone.name = Text();
            where = "bone " + bone.name;
            bone.parent = i == 0 ? -1 : int32_t(VarUInt());
            bone.rotation = Float();
            bone.x = Float();
            bone.y = Float();
            bone.scaleX = Float();
            bone.scaleY = Float();
            bone.shearX = Float();
            bone.shearY = Float();
            bone.length = Float();
            const uint32_t inherit = v42 ? Byte() : VarUInt();
            if (inherit > 4)
                Fail(fmt::format("unknown inherit mode {}", inherit));
            bone.inherit = Inherit(inherit);
            bone.skinRequired = Bool();
            if (nonessential)
            {
                UInt(); // the colour in the editor
                if (v42)
                {
                    Text(); // the icon
                    Bool(); // shown in the editor
                }
            }
        }
    }

    void Slots()
    {
        where = "slots";
        const size_t count = Count(SkeletonLimits::kMaxSlots, "slots");
        data.slots.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            SlotData& slot = data.slots[i];
            where = fmt::format("slot {}", i);
            slot.name = Text();
            where = "slot " + slot.name;
            slot.bone = Index(data.bones.size(), "bone");
            slot.color = Rgba();
            const uint32_t dark = UInt();
            slot.hasDarkColor = dark != 0xffffffffu;
            if (slot.hasDarkColor)
                slot.darkColor = {float((dark >> 16) & 0xff) / 255.f, float((dark >> 8) & 0xff) / 255.f,
                                  float(dark & 0xff) / 255.f, 1.f};
            slot.attachmentName = StringRef().value_or(std::string());
            const uint32_t blend = VarUInt();
            if (blend > 3)
                Fail(fmt::format("unknown blend {}", blend));
            slot.blend = SlotBlend(blend);
            if (v42 && nonessential)
                Bool(); // shown in the editor
        }
    }

    std::vector<int32_t> BoneIndices()
    {
        const size_t count = Count(SkeletonLimits::kMaxBones, "bones");
        std::vector<int32_t> out(count);
        for (int32_t& bone : out)
            bone = Index(data.bones.size(), "bone");
        return out;
    }

    template <class Data>
    void ConstraintBase(Data& c, const char* kind, size_t i)
    {
        where = fmt::format("{} constraint {}", kind, i);
        c.name = Text();
        where = fmt::format("{} constraint {}", kind, c.name);
        c.order = int32_t(VarUInt());
        c.skinRequired = Bool();
    }

    void Constraints()
    {
        where = "IK constraints";
        data.ik.resize(Count(SkeletonLimits::kMaxConstraints, "IK constraints"));
        for (size_t i = 0; i < data.ik.size(); ++i)
        {
            IkConstraintData& c = data.ik[i];
            ConstraintBase(c, "IK", i);
            c.bones = BoneIndices();
            c.target = Index(data.bones.size(), "bone");
            c.mix = Float();
            c.softness = Float();
            c.bendDirection = int8_t(Byte()) < 0 ? -1 : 1;
            c.compress = Bool();
            c.stretch = Bool();
            c.uniform = Bool();
        }
        where = "transform constraints";
        data.transform.resize(Count(SkeletonLimits::kMaxConstraints, "transform constraints"));
        for (size_t i = 0; i < data.transform.size(); ++i)
        {
            TransformConstraintData& c = data.transform[i];
            ConstraintBase(c, "transform", i);
            c.bones = BoneIndices();
            c.target = Index(data.bones.size(), "bone");
            c.local = Bool();
            c.relative = Bool();
            for (float* value : {&c.offsetRotation, &c.offsetX, &c.offsetY, &c.offsetScaleX, &c.offsetScaleY,
                                 &c.offsetShearY, &c.mixRotate, &c.mixX, &c.mixY, &c.mixScaleX, &c.mixScaleY,
                                 &c.mixShearY})
                *value = Float();
        }
        where = "path constraints";
        data.path.resize(Count(SkeletonLimits::kMaxConstraints, "path constraints"));
        for (size_t i = 0; i < data.path.size(); ++i)
        {
            PathConstraintData& c = data.path[i];
            ConstraintBase(c, "path", i);
            c.bones = BoneIndices();
            c.target = Index(data.slots.size(), "slot");
            const uint32_t position = VarUInt();
            const uint32_t spacing = VarUInt();
            const uint32_t rotate = VarUInt();
            if (position > 1 || spacing > 3 || rotate > 2)
                Fail("unknown position, spacing or rotate mode");
            c.positionMode = PositionMode(position);
            c.spacingMode = SpacingMode(spacing);
            c.rotateMode = RotateMode(rotate);
            for (float* value : {&c.offsetRotation, &c.position, &c.spacing, &c.mixRotate, &c.mixX, &c.mixY})
                *value = Float();
        }
        if (!v42)
            return;
        where = "physics constraints";
        data.physics.resize(Count(SkeletonLimits::kMaxConstraints, "physics constraints"));
        for (size_t i = 0; i < data.physics.size(); ++i)
        {
            PhysicsConstraintData& c = data.physics[i];
            ConstraintBase(c, "physics", i);
            c.bone = Index(data.bones.size(), "bone");
            float fps = 60.f;
            float mass = 1.f;
            for (float* value : {&c.x, &c.y, &c.rotate, &c.scaleX, &c.shearX, &c.limit, &fps, &c.inertia, &c.strength,
                                 &c.damping, &mass, &c.wind, &c.gravity, &c.mix})
                *value = Float();
            if (fps <= 0.f || mass <= 0.f)
                Fail("frames per second and mass must be above 0");
            c.step = 1.f / fps;
            c.massInverse = 1.f / mass;
        }
    }

    void Vertices(Attachment& a, size_t vertexCount)
    {
        vertexNumbers += vertexCount * 2;
        if (vertexNumbers > SkeletonLimits::kMaxVertexNumbers)
            Fail(fmt::format("more than {} vertex numbers", SkeletonLimits::kMaxVertexNumbers));
        a.worldVerticesLength = int32_t(vertexCount * 2);
        if (!Bool())
        {
            Need(vertexCount * 8);
            a.vertices.resize(vertexCount * 2);
            for (float& v : a.vertices)
                v = Float();
            return;
        }
        for (size_t i = 0; i < vertexCount; ++i)
        {
            const size_t bones = Count(SkeletonLimits::kMaxBones, "vertex bones");
            vertexNumbers += bones * 3;
            if (vertexNumbers > SkeletonLimits::kMaxVertexNumbers)
                Fail(fmt::format("more than {} vertex numbers", SkeletonLimits::kMaxVertexNumbers));
            a.bones.push_back(int32_t(bones));
            for (size_t k = 0; k < bones; ++k)
            {
                a.bones.push_back(Index(data.bones.size(), "bone"));
                const float x = Float();
                const float y = Float();
                a.vertices.insert(a.vertices.end(), {x, y, Float()});
            }
        }
    }

    skeleton::Sequence ReadSequence()
    {
        skeleton::Sequence sequence;
        if (!Bool())
            return sequence;
        sequence.count = int32_t(Count(size_t(SkeletonLimits::kMaxSequenceFrames), "sequence frames"));
        sequence.start = int32_t(Count(size_t(SkeletonLimits::kMaxSequenceStart), "for a first frame"));
        sequence.digits = int32_t(Count(size_t(SkeletonLimits::kMaxSequenceDigits), "digits"));
        sequence.setupIndex = int32_t(Count(size_t(SkeletonLimits::kMaxSequenceFrames), "for the setup frame"));
        return sequence;
    }

    Attachment ReadAttachment(const std::string& key)
    {
        if (++attachmentCount > SkeletonLimits::kMaxAttachments)
            Fail(fmt::format("more than {} attachments", SkeletonLimits::kMaxAttachments));
        Attachment a;
        a.name = StringRef().value_or(key);
        const uint8_t type = Byte();
        if (type > uint8_t(AttachmentType::Clipping))
            Fail(fmt::format("attachment {}: unknown type {}", a.name, type));
        a.type = AttachmentType(type);
        switch (a.type)
        {
        case AttachmentType::Region:
            a.path = StringRef().value_or(std::string());
            for (float* value : {&a.rotation, &a.x, &a.y, &a.scaleX, &a.scaleY, &a.width, &a.height})
                *value = Float();
            a.color = Rgba();
            a.sequence = ReadSequence();
            break;
        case AttachmentType::BoundingBox:
            Vertices(a, Count(SkeletonLimits::kMaxVertexNumbers, "vertices"));
            if (nonessential)
                a.color = Rgba();
            break;
        case AttachmentType::Mesh:
        {
            a.path = StringRef().value_or(std::string());
            a.color = Rgba();
            const size_t vertexCount = Count(SkeletonLimits::kMaxVertexNumbers / 2, "vertices");
            Need(vertexCount * 8);
            a.regionUVs.resize(vertexCount * 2);
            for (float& uv : a.regionUVs)
                uv = Float();
            const size_t triangles = Count(SkeletonLimits::kMaxVertexNumbers, "triangle indices");
            Need(triangles * 2);
            a.triangles.resize(triangles);
            for (uint16_t& t : a.triangles)
                t = uint16_t(Short());
            Vertices(a, vertexCount);
            a.hullLength = int32_t(Count(SkeletonLimits::kMaxVertexNumbers / 2, "hull vertices")) * 2;
            a.sequence = ReadSequence();
            if (nonessential)
            {
                const size_t edges = Count(SkeletonLimits::kMaxVertexNumbers, "edges");
                Need(edges * 2);
                a.edges.resize(edges);
                for (int32_t& e : a.edges)
                    e = Short();
                a.width = Float();
                a.height = Float();
            }
            break;
        }
        case AttachmentType::LinkedMesh:
            a.path = StringRef().value_or(std::string());
            a.color = Rgba();
            a.parentSkin = StringRef().value_or(std::string());
            a.parentMesh = StringRef().value_or(std::string());
            a.inheritTimelines = Bool();
            a.sequence = ReadSequence();
            if (nonessential)
            {
                a.width = Float();
                a.height = Float();
            }
            break;
        case AttachmentType::Path:
        {
            a.closed = Bool();
            a.constantSpeed = Bool();
            const size_t vertexCount = Count(SkeletonLimits::kMaxVertexNumbers / 2, "vertices");
            Vertices(a, vertexCount);
            Need(vertexCount / 3 * 4);
            a.lengths.resize(vertexCount / 3);
            for (float& length : a.lengths)
                length = Float();
            if (nonessential)
                a.color = Rgba();
            break;
        }
        case AttachmentType::Point:
            a.rotation = Float();
            a.x = Float();
            a.y = Float();
            if (nonessential)
                a.color = Rgba();
            break;
        case AttachmentType::Clipping:
        {
            const uint32_t end = VarUInt();
            if (end > data.slots.size())
                Fail(fmt::format("attachment {}: end slot index {} is out of range", a.name, end - 1));
            a.endSlot = int32_t(end) - 1;
            Vertices(a, Count(SkeletonLimits::kMaxVertexNumbers / 2, "vertices"));
            if (nonessential)
                a.color = Rgba();
            break;
        }
        }
        return a;
    }

    void SkinAttachments(Skin& skin)
    {
        const size_t slots = Count(data.slots.size(), "slots with attachments");
        for (size_t i = 0; i < slots; ++i)
        {
            const int32_t slot = Index(data.slots.size(), "slot");
            const size_t count = Count(SkeletonLimits::kMaxAttachments, "attachments");
            for (size_t k = 0; k < count; ++k)
            {
                const std::string key = StringRef().value_or(std::string());
                where = fmt::format("skin {}, slot {}, attachment {}", skin.name, data.slots[size_t(slot)].name, key);
                skin.attachments[size_t(slot)].push_back(ReadAttachment(key));
            }
        }
    }

    template <class List>
    std::vector<int32_t> ConstraintIndices(const List& list, const char* what)
    {
        const size_t count = Count(list.size(), what);
        std::vector<int32_t> out(count);
        for (int32_t& index : out)
            index = Index(list.size(), what);
        return out;
    }

    void Skins()
    {
        where = "skin default";
        if (const size_t slots = Count(data.slots.size(), "slots with attachments"); slots > 0)
        {
            Skin& skin = data.skins.emplace_back();
            skin.name = "default";
            skin.attachments.resize(data.slots.size());
            // The count was read: read the rest as SkinAttachments would.
            for (size_t i = 0; i < slots; ++i)
            {
                const int32_t slot = Index(data.slots.size(), "slot");
                const size_t count = Count(SkeletonLimits::kMaxAttachments, "attachments");
                for (size_t k = 0; k < count; ++k)
                {
                    const std::string key = StringRef().value_or(std::string());
                    where = fmt::format("skin default, slot {}, attachment {}", data.slots[size_t(slot)].name, key);
                    skin.attachments[size_t(slot)].push_back(ReadAttachment(key));
                }
            }
        }
        where = "skins";
        const size_t count = Count(SkeletonLimits::kMaxSkins, "skins");
        for (size_t i = 0; i < count; ++i)
        {
            Skin& skin = data.skins.emplace_back();
            skin.attachments.resize(data.slots.size());
            where = fmt::format("skin {}", data.skins.size() - 1);
            skin.name = Text();
            where = "skin " + skin.name;
            skin.bones = BoneIndices();
            skin.ik = ConstraintIndices(data.ik, "IK constraint");
            skin.transform = ConstraintIndices(data.transform, "transform constraint");
            skin.path = ConstraintIndices(data.path, "path constraint");
            if (v42)
                skin.physics = ConstraintIndices(data.physics, "physics constraint");
            SkinAttachments(skin);
        }
    }

    void Events()
    {
        where = "events";
        data.events.resize(Count(SkeletonLimits::kMaxEvents, "events"));
        for (EventData& event : data.events)
        {
            event.name = Text();
            where = "event " + event.name;
            event.intValue = VarInt();
            event.floatValue = Float();
            event.stringValue = Text();
            event.audioPath = Text();
            if (!event.audioPath.empty())
            {
                event.volume = Float();
                event.balance = Float();
            }
        }
    }

    size_t Keys()
    {
        const size_t count = Count(SkeletonLimits::kMaxKeys, "keys");
        keyCount += count;
        if (keyCount > SkeletonLimits::kMaxKeys)
            Fail(fmt::format("more than {} keys", SkeletonLimits::kMaxKeys));
        return count;
    }

    // The curve after key i (none after the last).
    void Curve(Timeline& t, size_t i, size_t count)
    {
        if (i + 1 == count)
        {
            t.curves.push_back(CurveType::Linear);
            return;
        }
        const uint8_t type = Byte();
        if (type > 2)
            Fail(fmt::format("unknown curve type {}", type));
        t.curves.push_back(CurveType(type));
        if (type != 2)
            return;
        t.beziers.resize(i * size_t(t.curveStride) * 4, 0.f);
        for (int32_t k = 0; k < t.curveStride * 4; ++k)
            t.beziers.push_back(Float());
    }

    // Keys of the kind's values, every value curved.
    Timeline CurvedKeys(const TimelineKind& kind, int32_t index)
    {
        Timeline t = StartTimeline(kind, index);
        const int32_t stride = t.stride;
        const size_t count = Keys();
        VarUInt(); // the Bézier count, a size hint
        Need(count * 4 * size_t(1 + stride));
        for (size_t i = 0; i < count; ++i)
        {
            t.times.push_back(Float());
            for (int32_t k = 0; k < stride; ++k)
                t.values.push_back(Float());
            Curve(t, i, count);
        }
        PadBeziers(t);
        return t;
    }

    void SlotTimelines(Animation& animation)
    {
        const size_t slots = Count(data.slots.size(), "slots");
        for (size_t s = 0; s < slots; ++s)
        {
            const int32_t slot = Index(data.slots.size(), "slot");
            const size_t timelines = Count(16, "slot timelines");
            for (size_t k = 0; k < timelines; ++k)
            {
                const uint8_t type = Byte();
                const TimelineKind* kind = FindTimelineKind(SlotTimelineKinds(), type);
                if (!kind)
                    Fail(fmt::format("unknown slot timeline type {}", type));
                Timeline t = StartTimeline(*kind, slot);
                if (kind->type == TimelineType::Attachment)
                {
                    const size_t count = Keys();
                    for (size_t i = 0; i < count; ++i)
                    {
                        t.times.push_back(Float());
                        t.names.push_back(StringRef().value_or(std::string()));
                        t.curves.push_back(CurveType::Stepped);
                    }
                }
                else if (kind->type == TimelineType::Alpha)
                    t = CurvedKeys(*kind, slot);
                else
                {
                    // Colours: a byte a channel.
                    const size_t count = Keys();
                    VarUInt(); // the Bézier count
                    for (size_t i = 0; i < count; ++i)
                    {
                        t.times.push_back(Float());
                        for (int32_t c = 0; c < t.stride; ++c)
                            t.values.push_back(float(Byte()) / 255.f);
                        Curve(t, i, count);
                    }
                    PadBeziers(t);
                }
                animation.timelines.push_back(std::move(t));
            }
        }
    }

    void BoneTimelines(Animation& animation)
    {
        const size_t bones = Count(data.bones.size(), "bones");
        for (size_t b = 0; b < bones; ++b)
        {
            const int32_t bone = Index(data.bones.size(), "bone");
            const size_t timelines = Count(16, "bone timelines");
            for (size_t k = 0; k < timelines; ++k)
            {
                const uint8_t type = Byte();
                const TimelineKind* kind = FindTimelineKind(BoneTimelineKinds(), type);
                if (!kind)
                    Fail(fmt::format("unknown bone timeline type {}", type));
                if (kind->type == TimelineType::Inherit)
                {
                    Timeline t = StartTimeline(*kind, bone);
                    const size_t count = Keys();
                    for (size_t i = 0; i < count; ++i)
                    {
                        t.times.push_back(Float());
                        const uint8_t mode = Byte();
                        if (mode > 4)
                            Fail(fmt::format("unknown inherit mode {}", mode));
                        t.values.push_back(float(mode));
                        t.curves.push_back(CurveType::Stepped);
                    }
                    animation.timelines.push_back(std::move(t));
                    continue;
                }
                animation.timelines.push_back(CurvedKeys(*kind, bone));
            }
        }
    }

    void ConstraintTimelines(Animation& animation)
    {
        size_t count = Count(data.ik.size(), "IK timelines");
        for (size_t c = 0; c < count; ++c)
        {
            Timeline t;
            t.type = TimelineType::IkConstraint;
            t.index = Index(data.ik.size(), "IK constraint");
            t.stride = 5;
            t.curveStride = 2;
            const size_t keys = Keys();
            VarUInt();
            for (size_t i = 0; i < keys; ++i)
            {
                t.times.push_back(Float());
                const float mix = Float();
                const float softness = Float();
                const float bend = int8_t(Byte()) < 0 ? -1.f : 1.f;
                const float compress = Bool() ? 1.f : 0.f;
                t.values.insert(t.values.end(), {mix, softness, bend, compress, Bool() ? 1.f : 0.f});
                Curve(t, i, keys);
            }
            PadBeziers(t);
            animation.timelines.push_back(std::move(t));
        }
        count = Count(data.transform.size(), "transform timelines");
        for (size_t c = 0; c < count; ++c)
        {
            const int32_t index = Index(data.transform.size(), "transform constraint");
            static constexpr TimelineKind kTransform{TimelineType::TransformConstraint, "", 0, 6, 6, {}};
            animation.timelines.push_back(CurvedKeys(kTransform, index));
        }
        count = Count(data.path.size(), "path timelines");
        for (size_t c = 0; c < count; ++c)
        {
            const int32_t index = Index(data.path.size(), "path constraint");
            const size_t timelines = Count(3, "path timelines");
            for (size_t k = 0; k < timelines; ++k)
            {
                const uint8_t type = Byte();
                const TimelineKind* kind = FindTimelineKind(PathTimelineKinds(), type);
                if (!kind)
                    Fail(fmt::format("unknown path timeline type {}", type));
                animation.timelines.push_back(CurvedKeys(*kind, index));
            }
        }
        if (!v42)
            return;
        count = Count(data.physics.size() + 1, "physics timelines");
        for (size_t c = 0; c < count; ++c)
        {
            const int32_t index = Index(data.physics.size() + 1, "physics constraint") - 1;
            const size_t timelines = Count(8, "physics timelines");
            for (size_t k = 0; k < timelines; ++k)
            {
                const uint8_t type = Byte();
                const TimelineKind* kind = FindTimelineKind(PhysicsTimelineKinds(), type);
                if (!kind)
                    Fail(fmt::format("unknown physics timeline type {}", type));
                if (kind->type != TimelineType::PhysicsReset)
                {
                    animation.timelines.push_back(CurvedKeys(*kind, index));
                    continue;
                }
                Timeline t = StartTimeline(*kind, index);
                const size_t keys = Keys();
                for (size_t i = 0; i < keys; ++i)
                {
                    t.times.push_back(Float());
                    t.curves.push_back(CurveType::Stepped);
                }
                animation.timelines.push_back(std::move(t));
            }
        }
    }

    // Keys of time, mode and index in one integer (the mode in its low 4 bits), and delay.
    Timeline SequenceKeys(int32_t skin, int32_t slot, const std::string& name)
    {
        Timeline t;
        t.type = TimelineType::Sequence;
        t.index = slot;
        t.skin = skin;
        t.attachment = name;
        t.stride = 3;
        t.curveStride = 0;
        const size_t keys = Keys();
        Need(keys * 12);
        for (size_t i = 0; i < keys; ++i)
        {
            t.times.push_back(Float());
            const int32_t modeAndIndex = Int();
            const int32_t mode = modeAndIndex & 0xf;
            if (mode > int32_t(SequenceMode::PingpongReverse))
                Fail(fmt::format("unknown sequence mode {}", mode));
            t.values.insert(t.values.end(), {float(mode), float(modeAndIndex >> 4), Float()});
            t.curves.push_back(CurveType::Stepped);
        }
        return t;
    }

    void DeformTimelines(Animation& animation)
    {
        const size_t skins = Count(data.skins.size(), "deform skins");
        for (size_t s = 0; s < skins; ++s)
        {
            const int32_t skin = Index(data.skins.size(), "skin");
            const size_t slots = Count(data.slots.size(), "deform slots");
            for (size_t k = 0; k < slots; ++k)
            {
                const int32_t slot = Index(data.slots.size(), "slot");
                const size_t attachments = Count(SkeletonLimits::kMaxAttachments, "deform attachments");
                for (size_t n = 0; n < attachments; ++n)
                {
                    const std::string name = StringRef().value_or(std::string());
                    const Attachment* target = data.skins[size_t(skin)].Find(slot, name);
                    const uint8_t type = Byte();
                    if (type == 1)
                    {
                        if (!target || !(target->type == AttachmentType::Region || target->IsMesh()))
                            Fail(fmt::format("sequence keys name {}, not a region or mesh of the skin", name));
                        animation.timelines.push_back(SequenceKeys(skin, slot, name));
                        continue;
                    }
                    if (type != 0)
                        Fail(fmt::format("unknown attachment timeline type {}", type));
                    if (!target || !target->IsVertexAttachment() || target->type == AttachmentType::LinkedMesh)
                        Fail(fmt::format("deform keys name {}, not a vertex attachment of the skin", name));
                    Timeline t;
                    t.type = TimelineType::Deform;
                    t.index = slot;
                    t.skin = skin;
                    t.attachment = name;
                    t.stride = DeformLength(*target);
                    t.curveStride = 1;
                    const size_t keys = Keys();
                    vertexNumbers += keys * size_t(t.stride);
                    if (vertexNumbers > SkeletonLimits::kMaxVertexNumbers)
                        Fail(fmt::format("more than {} vertex numbers", SkeletonLimits::kMaxVertexNumbers));
                    VarUInt();
                    for (size_t i = 0; i < keys; ++i)
                    {
                        t.times.push_back(Float());
                        const size_t base = t.values.size();
                        t.values.resize(base + size_t(t.stride), 0.f);
                        const uint32_t end = VarUInt();
                        if (end > 0)
                        {
                            const uint32_t start = VarUInt();
                            if (end > uint32_t(t.stride) || start > end)
                                Fail("a deform key runs past the attachment's vertices");
                            Need(size_t(end - start) * 4);
                            for (uint32_t v = start; v < end; ++v)
                                t.values[base + v] = Float();
                        }
                        Curve(t, i, keys);
                    }
                    PadBeziers(t);
                    animation.timelines.push_back(std::move(t));
                }
            }
        }
    }

    void DrawOrder(Animation& animation)
    {
        const size_t keys = Keys();
        if (keys == 0)
            return;
        Timeline t;
        t.type = TimelineType::DrawOrder;
        t.stride = 0;
        const int32_t slotCount = int32_t(data.slots.size());
        for (size_t i = 0; i < keys; ++i)
        {
            t.times.push_back(Float());
            t.curves.push_back(CurveType::Stepped);
            std::vector<int32_t>& order = t.drawOrders.emplace_back();
            const size_t offsets = Count(data.slots.size(), "draw-order offsets");
            if (offsets == 0)
                continue;
            std::vector<std::pair<int32_t, int32_t>> moves(offsets);
            for (auto& [slot, offset] : moves)
            {
                slot = Index(data.slots.size(), "slot");
                offset = int32_t(VarUInt());
            }
            int32_t slot = 0;
            switch (DrawOrderFromOffsets(slotCount, moves, order, slot))
            {
            case DrawOrderFault::None: break;
            case DrawOrderFault::OutOfSlotOrder: Fail("draw-order offsets are not in slot order");
            case DrawOrderFault::MovedOutside:
            case DrawOrderFault::DoesNotFit: Fail("a slot is moved outside the draw order");
            }
        }
        animation.timelines.push_back(std::move(t));
    }

    void EventKeys(Animation& animation)
    {
        const size_t keys = Keys();
        if (keys == 0)
            return;
        Timeline t;
        t.type = TimelineType::Event;
        t.stride = 0;
        for (size_t i = 0; i < keys; ++i)
        {
            Event event;
            event.time = Float();
            event.data = Index(data.events.size(), "event");
            const EventData& e = data.events[size_t(event.data)];
            event.intValue = VarInt();
            event.floatValue = Float();
            event.stringValue = Bool() ? Text() : e.stringValue;
            event.volume = e.volume;
            event.balance = e.balance;
            if (!e.audioPath.empty())
            {
                event.volume = Float();
                event.balance = Float();
            }
            t.times.push_back(event.time);
            t.curves.push_back(CurveType::Stepped);
            t.events.push_back(std::move(event));
        }
        animation.timelines.push_back(std::move(t));
    }

    void Animations()
    {
        where = "animations";
        data.animations.resize(Count(SkeletonLimits::kMaxAnimations, "animations"));
        for (Animation& animation : data.animations)
        {
            animation.name = Text();
            where = "animation " + animation.name;
            VarUInt(); // the timeline count, a size hint
            SlotTimelines(animation);
            BoneTimelines(animation);
            ConstraintTimelines(animation);
            DeformTimelines(animation);
            DrawOrder(animation);
            EventKeys(animation);
        }
    }

    void Read()
    {
        Header();
        Bones();
        Slots();
        Constraints();
        Skins();
        Events();
        Animations();
        if (at != bytes.size())
        {
            where = "the end";
            Fail(fmt::format("{} bytes follow the last animation", bytes.size() - at));
        }
    }
};

std::shared_ptr<SkeletonData> SkeletonBinary::ReadSkeletonData(std::span<const uint8_t> bytes)
{
    _error.clear();
    _skipped.clear();
    auto data = std::make_shared<SkeletonData>();
    BinaryReading reading{*this, *data, bytes, 0, true, false, {}, "header", 0, 0, 0};
    try
    {
        reading.Read();
    }
    catch (const SkelBinaryFailure& failure)
    {
        _error = failure.reason;
        return nullptr;
    }
    std::sort(_skipped.begin(), _skipped.end());
    _skipped.erase(std::unique(_skipped.begin(), _skipped.end()), _skipped.end());
    _error = FinishSkeletonData(*data, _atlas);
    if (!_error.empty())
        return nullptr;
    return data;
}

} // namespace krw::skeleton
