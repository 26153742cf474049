/*
 * Decodes a skeleton's binary export, format 4.1 or 4.2, into a SkeletonData. One BinaryReading
 * moves a cursor forward through the sections: header and string table, bones, slots, constraints,
 * skins, events, animations. Nothing in the file says where a section begins, so each reader must
 * consume exactly its own bytes, even for values that are thrown away, or the next one starts in
 * the wrong place. Later sections refer to earlier ones by index, so the order also decides what
 * an index can be checked against. A broken rule throws SkelBinaryFailure through Fail, which
 * ReadSkeletonData turns into an error text and a null result; FinishSkeletonData then gets the
 * complete data and can still refuse it.
 */
#include "sprites/skeleton/SkeletonBinary.h"

#include "foundation/Helper.h"
#include "sprites/skeleton/SkeletonData.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <optional>
#include <string_view>

namespace krw::skeleton {

namespace {

// Thrown inside one read, caught by ReadSkeletonData.
struct SkelBinaryFailure
{
    // Already joins the place and the cause, since the reader that knew the place is left behind
    // when this is caught.
    std::string reason;
};

} // namespace

// The state of one read: the cursor, the format switches found in the header, running totals that
// bound the whole file, and the place named in errors. It serves a single file, because the totals
// and the string table are not cleared between reads.
struct BinaryReading
{
    // Filled in place as the sections are read, so after a failure it is half filled;
    // ReadSkeletonData then drops it.
    SkeletonData& data;
    // A view only: the caller's bytes must stay alive for the whole read. Texts are copied out, so
    // the finished data does not point into them.
    std::span<const uint8_t> bytes;
    // The next byte to read. It moves on only after a check that the bytes are there, so it never
    // passes bytes.size() and bytes.size() - at cannot wrap.
    size_t at = 0;
    // Set by Header from the version text; the layout branches after it depend on it.
    bool v42 = true;
    // Whether the export carries the editor's extra values. They sit between the others in bones,
    // slots, skins and attachments, so each reader has to step over or keep them.
    bool nonessential = false;
    // The string table of the header, which StringRef looks up from 1, with 0 for no string.
    std::vector<std::string> strings;
    // The element being read, for errors.
    std::string where = "header";
    // Inside an animation: the kind of element whose keys are read, and its name (set per
    // element and joined to where only for an error, as most reads do not fail).
    const char* part = nullptr;
    // Not owned: points at a name inside data or at deformPlace, so the name must stay where it is
    // until the next call of Part.
    const std::string* partName = nullptr;
    // Gives the composed place of an attachment's keys a home, as partName can only point at a
    // string.
    std::string deformPlace;
    // Keys of all animations together. The limit holds for the file, not for one timeline.
    size_t keyCount = 0;
    // Numbers of attachment vertices and of deform keys together, bounded by AddVertexNumbers.
    size_t vertexNumbers = 0;
    // Attachments of all skins together; the count each slot gives is checked separately.
    size_t attachmentCount = 0;
    // Slot indices held by draw-order keys that change the order, each such key costing one per
    // slot.
    size_t drawOrderNumbers = 0;
    // 4.2 linked meshes: the skin, slot and name of each, and the index of its parent's skin.
    struct LinkedSkin
    {
        // The key the attachment is stored under, by which Skins finds it again.
        std::string attachment;
        // As the file gives it, not checked until every skin has been read.
        size_t parentSkin = 0;
        // This and the slot start at 0 when ReadAttachment42 adds the entry, and SkinAttachments
        // fills them in, as the attachment reader does not know them.
        size_t skin = 0;
        size_t slot = 0;
    };
    // Stays empty for 4.1, where a linked mesh names its parent's skin by text.
    std::vector<LinkedSkin> linkedSkins;
    // The name of the attachment being read where it differs from its key.
    std::optional<std::string> shownName;

    // A bound on the string table's entries, checked together with the bytes left before space is
    // reserved.
    static constexpr size_t kMaxStrings = 1000000;

    // Never returns, which is why a function such as VarUInt can end with it and give no value
    // there.
    [[noreturn]] void Fail(const std::string& cause) const
    {
        // Builds, for example, "animation run, bone hip: a number is not finite" from where, part,
        // partName and the cause.
        std::string place = where;
        if (part)
            place += fmt::format(", {}{}{}", part, partName ? " " : "", partName ? *partName : std::string());
        throw SkelBinaryFailure{fmt::format("{}: {}", place, cause)};
    }

    // Stores two pointers and formats nothing, so it is cheap to call per element. Leaving out the
    // name clears the one before.
    void Part(const char* kind, const std::string* name = nullptr)
    {
        part = kind;
        partName = name;
    }

    void Need(size_t count) const
    {
        // Compares with what is left instead of adding count to at, so a huge count cannot wrap
        // round and pass. With 10 bytes, at 8 and count 3, 2 < 3 fails.
        if (bytes.size() - at < count)
            Fail(fmt::format("the data ends early (byte {} of {})", at, bytes.size()));
    }

    uint8_t Byte()
    {
        Need(1);
        return bytes[at++];
    }
    bool Bool() { return Byte() != 0; }
    // Two bytes, high byte first, without a sign: 0x01 0x02 gives 258 and 0xff 0xff gives 65535,
    // not -1.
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
        // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or
        // more would be shifted into the sign bit.
        const uint32_t value = (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
                               (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
        at += 4;
        return value;
    }
    int32_t Int() { return int32_t(UInt()); }
    // Seven bits a byte, lowest group first, the top bit saying that another byte follows. 0xAC
    // 0x02 gives 0x2C + (2 << 7) = 44 + 256 = 300.
    uint32_t VarUInt()
    {
        uint32_t value = 0;
        // Shifts of 0, 7, 14, 21 and 28 allow five bytes; a top bit still set on the fifth ends in
        // the failure below the loop.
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
        // Undoes zigzag coding, where the lowest bit is the sign: 0, 1, 2, 3 and 4 stand for 0,
        // -1, 1, -2 and 2. For 3, (3 >> 1) is 1, and flipping all its bits gives -2.
        return int32_t((value >> 1) ^ (0u - (value & 1u)));
    }
    // A count no larger than limit, of items that take at least minBytes each: more than
    // the bytes left can hold is a broken file, refused before anything is allocated.
    size_t Count(size_t limit, const char* what, size_t minBytes = 1)
    {
        const uint32_t value = VarUInt();
        // Checked before the product below, so that product is of a bounded number.
        if (value > limit)
            Fail(fmt::format("{} {}, more than {}", value, what, limit));
        // For bones, 100 entries of 35 bytes need 3500 bytes still to come. A minBytes of 0 turns
        // this check off, for numbers that are not counts of items, such as a parent index or a
        // constraint's order.
        if (size_t(value) * minBytes > bytes.size() - at)
            Fail(fmt::format("{} {}, more than the {} bytes left can hold (the data ends early or is broken)", value,
                             what, bytes.size() - at));
        return value;
    }
    int32_t Index(size_t count, const char* what)
    {
        const uint32_t value = VarUInt();
        // An empty list has no valid index, so with a count of 0 every value fails here.
        if (value >= count)
            Fail(fmt::format("{} index {} is out of range", what, value));
        return int32_t(value);
    }
    float Float()
    {
        // Same byte order as UInt, reinterpreted as a float. NaN and infinities are refused here
        // once, so no reader that goes through this needs its own check.
        const float value = std::bit_cast<float>(UInt());
        if (!std::isfinite(value))
            Fail("a number is not finite");
        return value;
    }
    std::optional<std::string> String()
    {
        // Stored as the length plus one, so no string (0) and an empty string (1) stay apart.
        const uint32_t count = VarUInt();
        if (count == 0)
            return std::nullopt;
        // The count is at least 1 here, so count - 1 cannot wrap.
        Need(count - 1);
        std::string text(reinterpret_cast<const char*>(bytes.data() + at), count - 1);
        at += count - 1;
        return text;
    }
    // For places where no string and an empty string mean the same.
    std::string Text() { return String().value_or(std::string()); }
    std::optional<std::string> StringRef()
    {
        const uint32_t index = VarUInt();
        if (index == 0)
            return std::nullopt;
        // The index equal to the table's size is valid, because indices start at 1: with 3
        // strings, 1 to 3 are accepted.
        if (index > strings.size())
            Fail(fmt::format("string index {} is out of range", index));
        return strings[index - 1];
    }
    Color Rgba()
    {
        // Red is in the highest byte and alpha in the lowest: 0xff800040 gives about 1, 0.502, 0
        // and 0.251.
        const uint32_t value = UInt();
        return {float((value >> 24) & 0xff) / 255.f, float((value >> 16) & 0xff) / 255.f,
                float((value >> 8) & 0xff) / 255.f, float(value & 0xff) / 255.f};
    }

    // The string at pos (a varint of its length plus one, then its bytes), moving pos past
    // it; none where the bytes do not hold one. Reads nothing for good.
    std::optional<std::string> PeekText(size_t& pos) const
    {
        // Follows the same coding as String but reports trouble by returning none, since Header
        // tries it on bytes that may not hold a string at all.
        uint32_t count = 0;
        for (int shift = 0;; shift += 7)
        {
            if (pos >= bytes.size() || shift >= 35)
                return std::nullopt;
            const uint8_t b = bytes[pos++];
            count |= uint32_t(b & 0x7f) << shift;
            if ((b & 0x80) == 0)
                break;
        }
        // Both codes for nothing, 0 and 1, come out as an empty text here; handling 0 apart keeps
        // count - 1 below from wrapping.
        if (count == 0)
            return std::string();
        if (bytes.size() - pos < count - 1)
            return std::nullopt;
        std::string text(reinterpret_cast<const char*>(bytes.data() + pos), count - 1);
        pos += count - 1;
        return text;
    }

    // "3.8.55": a number, a dot, more numbers and dots, a short tail ("-beta").
    static bool LooksLikeVersion(std::string_view text)
    {
        // Rules out most chance hits when arbitrary bytes are tried as a string: "3.8-beta"
        // passes, "3" is too short and "v3.8" does not start with a digit.
        if (text.size() < 3 || text.size() > 24 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
            text.find('.') == std::string_view::npos)
            return false;
        return std::all_of(text.begin(), text.end(), [](char c) {
            // The cast matters: isalnum is undefined for a negative char, and a byte of 0x80 or
            // more is negative where char is signed.
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
        });
    }

    // The dot after the minor number is part of the test, so "4.2.33" is read while "4.20.1" is
    // not taken for a 4.2.
    static bool ReadVersion(std::string_view version)
    {
        // The major and minor number decide the layout; the patch number does not.
        return version == "4.1" || version.starts_with("4.1.") || version == "4.2" || version.starts_with("4.2.");
    }

    void Header()
    {
        // From 4.0 on: an 8-byte hash, then the version. Older exports begin with the hash and
        // the version as two strings: their version is named, not their bytes.
        size_t pos = 8;
        // Looks ahead on its own position and leaves the cursor at the start, so the real read
        // below begins from byte 0 whatever is found.
        const std::optional<std::string> version = bytes.size() >= 8 ? PeekText(pos) : std::nullopt;
        if (!version || !ReadVersion(*version))
        {
            // The first peek steps over the older layout's hash string, the second reads the
            // version behind it. If the text at the newer place looks like a version too, such as
            // "4.3.1", that one wins and the check below names it.
            size_t older = 0;
            if (PeekText(older))
                if (const std::optional<std::string> olderVersion = PeekText(older);
                    olderVersion && LooksLikeVersion(*olderVersion) && !(version && LooksLikeVersion(*version)))
                    Fail(fmt::format("format version {} is not read (4.1 and 4.2 are)", *olderVersion));
        }
        // The peeks moved nothing, so the header is read from the first byte.
        Need(8);
        at += 8; // the hash
        data.version = Text();
        // Must be known before the next optional field, the reference scale, as 4.1 files do not
        // hold it.
        v42 = data.version == "4.2" || data.version.starts_with("4.2.");
        if (!ReadVersion(data.version))
        {
            // A file of another kind may give a long run of bytes here: the start is enough.
            constexpr size_t kShown = 32;
            Fail(fmt::format("format version {}{} is not read (4.1 and 4.2 are)",
                             data.version.empty() ? "(none)" : data.version.substr(0, kShown),
                             data.version.size() > kShown ? "..." : ""));
        }
        data.x = Float();
        data.y = Float();
        data.width = Float();
        data.height = Float();
        if (v42)
            data.referenceScale = Float();
        // Decides for the whole file whether the editor's extra values follow, starting with the
        // three right below.
        nonessential = Bool();
        if (nonessential)
        {
            Float(); // the dopesheet's frames per second
            Text();  // the images folder
            Text();  // the audio folder
        }
        where = "string table";
        // The table has to be complete before the slots, which are the first to refer to it; bone
        // and slot names are written out in place.
        const size_t count = Count(kMaxStrings, "strings");
        strings.reserve(count);
        for (size_t i = 0; i < count; ++i)
            strings.push_back(Text());
    }

    // Read first of the elements, because slots, constraints, weighted vertices and skins are
    // checked against the number of bones.
    void Bones()
    {
        where = "bones";
        // 35 is the smallest first bone: name 1, eight floats 32, inherit mode 1, skin flag 1. The
        // others add at least one byte for the parent index, which the first bone does not have.
        const size_t count = Count(SkeletonLimits::kMaxBones, "bones", 35);
        // Sized once and not grown again, so pointers to bone names that Part keeps during the
        // animations stay valid.
        data.bones.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            BoneData& bone = data.bones[i];
            bone.name = Text();
            where = "bone " + bone.name;
            // Checked with the rest once read (a parent must come before its child).
            bone.parent = i == 0 ? -1 : int32_t(Count(SkeletonLimits::kMaxBones, "for a parent index", 0));
            bone.rotation = Float();
            bone.x = Float();
            bone.y = Float();
            bone.scaleX = Float();
            bone.scaleY = Float();
            bone.shearX = Float();
            bone.shearY = Float();
            bone.length = Float();
            const uint32_t inherit = VarUInt();
            // Checked before the cast, so a stored mode is one of 0 to 4.
            if (inherit > 4)
                Fail(fmt::format("unknown inherit mode {}", inherit));
            bone.inherit = Inherit(inherit);
            bone.skinRequired = Bool();
            // Read only to move past them; nothing of these is kept.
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

    // Comes after the bones, whose number bounds each slot's bone index, and before the skins,
    // whose attachment lists have one entry per slot.
    void Slots()
    {
        where = "slots";
        // 12 is the smallest slot: name 1, bone 1, colour 4, dark colour 4, attachment 1, blend 1.
        const size_t count = Count(SkeletonLimits::kMaxSlots, "slots", 12);
        data.slots.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            SlotData& slot = data.slots[i];
            // A slot in editor folders keeps its whole name ("arms/left/hand").
            slot.name = Text();
            where = "slot " + slot.name;
            slot.bone = Index(data.bones.size(), "bone");
            slot.color = Rgba();
            // The dark colour as 0x00rrggbb; all bits set for none.
            const uint32_t dark = UInt();
            // The test is on all 32 bits, while the colour uses the lower 24: 0x00ff8000 gives red
            // 1, green about 0.502, blue 0, and alpha is set to 1.
            slot.hasDarkColor = dark != 0xffffffffu;
            if (slot.hasDarkColor)
                slot.darkColor = {float((dark >> 16) & 0xff) / 255.f, float((dark >> 8) & 0xff) / 255.f,
                                  float(dark & 0xff) / 255.f, 1.f};
            // Kept as a name and not resolved here, as the skins are read later. No attachment
            // becomes an empty name.
            slot.attachmentName = StringRef().value_or(std::string());
            // Taken as stored, as the format's runtime takes it: a number outside the four
            // blends is drawn as normal, after its error line.
            slot.blend = SlotBlend(int32_t(VarUInt()));
            if (v42 && nonessential)
                Bool(); // shown in the editor
        }
    }

    // A count followed by that many checked indices, the form both the constraints and the skins
    // use.
    std::vector<int32_t> BoneIndices()
    {
        const size_t count = Count(SkeletonLimits::kMaxBones, "bones");
        std::vector<int32_t> out(count);
        for (int32_t& bone : out)
            bone = Index(data.bones.size(), "bone");
        return out;
    }

    // Reads what starts each of the four kinds of constraint. The place is first given by number,
    // so that a failure inside the name itself can still be located, then by name.
    template <class Data>
    void ConstraintName(Data& c, const char* kind, size_t i)
    {
        where = fmt::format("{} constraint {}", kind, i);
        c.name = Text();
        where = fmt::format("{} constraint {}", kind, c.name);
        // A position in the order, not a number of items, so no bytes are asked for it. Its bound
        // allows the per-kind limit for each of the four kinds.
        c.order = int32_t(Count(SkeletonLimits::kMaxConstraints * 4, "for the order"));
    }

    void IkConstraints()
    {
        where = "IK constraints";
        // 5 is the 4.2 entry with an empty bone list: name, order, bone count, target and flags at
        // one byte each. An empty list is then refused below.
        data.ik.resize(Count(SkeletonLimits::kMaxConstraints, "IK constraints", 5));
        for (size_t i = 0; i < data.ik.size(); ++i)
        {
            IkConstraintData& c = data.ik[i];
            ConstraintName(c, "IK", i);
            // 4.1 has a byte of its own for this, ahead of the bones; 4.2 puts it in the flags
            // after the target.
            if (!v42)
                c.skinRequired = Bool();
            c.bones = BoneIndices();
            if (c.bones.empty() || c.bones.size() > 2)
                Fail(fmt::format("{} bones (one or two are constrained)", c.bones.size()));
            c.target = Index(data.bones.size(), "bone");
            if (v42)
            {
                // One byte of flags; the mix and the softness follow only where they differ
                // from 0 (the mix: from 0 and 1).
                const uint8_t flags = Byte();
                // The mix comes before the softness in the file. Flags of 0x22 give a positive
                // bend and a mix of 1 with no float to read; 0x62 also sets bit 6, so the mix is
                // read.
                c.skinRequired = (flags & 1) != 0;
                c.bendDirection = (flags & 2) != 0 ? 1 : -1;
                c.compress = (flags & 4) != 0;
                c.stretch = (flags & 8) != 0;
                c.uniform = (flags & 16) != 0;
                c.mix = (flags & 32) != 0 ? ((flags & 64) != 0 ? Float() : 1.f) : 0.f;
                c.softness = (flags & 128) != 0 ? Float() : 0.f;
            }
            else
            {
                c.mix = Float();
                c.softness = Float();
                // The byte is taken as signed: 0xff is -1 and bends negative, while 0 and 1 both
                // count as positive.
                c.bendDirection = int8_t(Byte()) < 0 ? -1 : 1;
                c.compress = Bool();
                c.stretch = Bool();
                c.uniform = Bool();
            }
            // The bend direction bends the joint of two bones; the tool's JSON leaves it out
            // (positive) for one bone, whatever the binary holds.
            if (c.bones.size() == 1)
                c.bendDirection = 1;
        }
    }

    void TransformConstraints()
    {
        where = "transform constraints";
        data.transform.resize(Count(SkeletonLimits::kMaxConstraints, "transform constraints", 5));
        for (size_t i = 0; i < data.transform.size(); ++i)
        {
            TransformConstraintData& c = data.transform[i];
            ConstraintName(c, "transform", i);
            if (!v42)
                c.skinRequired = Bool();
            c.bones = BoneIndices();
            c.target = Index(data.bones.size(), "bone");
            // Six offsets, then six mixes, in the order the file holds them. Both layouts below
            // walk this list, and in 4.2 the position also picks the flag bit, so it must not be
            // reordered.
            float* const values[] = {&c.offsetRotation, &c.offsetX, &c.offsetY, &c.offsetScaleX, &c.offsetScaleY,
                                     &c.offsetShearY, &c.mixRotate, &c.mixX, &c.mixY, &c.mixScaleX, &c.mixScaleY,
                                     &c.mixShearY};
            if (!v42)
            {
                c.local = Bool();
                c.relative = Bool();
                for (float* value : values)
                    *value = Float();
                // A 4.1 constraint is complete here; the flag bytes below exist in 4.2 only.
                continue;
            }
            // Two bytes of flags: the first says skin required, local, relative and which of
            // the first five offsets follow; the second which of the rest. A value not
            // written is 0.
            const uint8_t flags = Byte();
            c.skinRequired = (flags & 1) != 0;
            c.local = (flags & 2) != 0;
            c.relative = (flags & 4) != 0;
            // The first three bits are taken, so value 0 is bit 3 and value 4 is bit 7. Flags of
            // 0x09 mean skin required and an offset rotation to read, with the other four offsets
            // 0.
            for (size_t k = 0; k < 5; ++k)
                *values[k] = (flags & (8u << k)) != 0 ? Float() : 0.f;
            const uint8_t more = Byte();
            // Value 5 starts again at bit 0 of the second byte, and value 11 is its bit 6.
            for (size_t k = 5; k < 12; ++k)
                *values[k] = (more & (1u << (k - 5))) != 0 ? Float() : 0.f;
        }
    }

    void PathConstraints()
    {
        where = "path constraints";
        data.path.resize(Count(SkeletonLimits::kMaxConstraints, "path constraints", 5));
        for (size_t i = 0; i < data.path.size(); ++i)
        {
            PathConstraintData& c = data.path[i];
            ConstraintName(c, "path", i);
            // Unlike IK and transform constraints, this has its own byte in both formats.
            c.skinRequired = Bool();
            c.bones = BoneIndices();
            // An index into the slots, not the bones: the path is an attachment of that slot.
            c.target = Index(data.slots.size(), "slot");
            uint32_t position = 0;
            uint32_t spacing = 0;
            uint32_t rotate = 0;
            if (v42)
            {
                // The modes in one byte: position in bit 0, spacing in bits 1-2, rotate in
                // bits 3-4; bit 7 says the offset rotation follows (else 0).
                const uint8_t flags = Byte();
                // 0x8a, for instance, gives position 0, spacing 1 and rotate 1, and its bit 7 says
                // that an offset rotation follows.
                position = flags & 1u;
                spacing = (flags >> 1) & 3u;
                rotate = (flags >> 3) & 3u;
                c.offsetRotation = (flags & 128) != 0 ? Float() : 0.f;
            }
            else
            {
                position = VarUInt();
                spacing = VarUInt();
                rotate = VarUInt();
                c.offsetRotation = Float();
            }
            // Needed for both layouts: two flag bits can hold a rotate mode of 3, and the varints
            // of 4.1 can hold any number. The casts below rely on it.
            if (position > 1 || spacing > 3 || rotate > 2)
                Fail(fmt::format("unknown position, spacing or rotate mode ({}, {}, {})", position, spacing, rotate));
            c.positionMode = PositionMode(position);
            c.spacingMode = SpacingMode(spacing);
            c.rotateMode = RotateMode(rotate);
            for (float* value : {&c.position, &c.spacing, &c.mixRotate, &c.mixX, &c.mixY})
                *value = Float();
        }
    }

    void PhysicsConstraints()
    {
        where = "physics constraints";
        // 25 is a lower bound: five single bytes and five floats are always there, besides the
        // second flag byte.
        data.physics.resize(Count(SkeletonLimits::kMaxConstraints, "physics constraints", 25));
        for (size_t i = 0; i < data.physics.size(); ++i)
        {
            PhysicsConstraintData& c = data.physics[i];
            ConstraintName(c, "physics", i);
            c.bone = Index(data.bones.size(), "bone");
            // Flags: skin required, then which of x, y, rotate, scale x, shear x, limit and
            // inverse mass follow (else 0, 5000 and 1).
            const uint8_t flags = Byte();
            c.skinRequired = (flags & 1) != 0;
            float* const moved[] = {&c.x, &c.y, &c.rotate, &c.scaleX, &c.shearX};
            // Bit 0 is already taken, so the five values use bits 1 to 5 (2, 4, 8, 16 and 32).
            for (size_t k = 0; k < 5; ++k)
                *moved[k] = (flags & (2u << k)) != 0 ? Float() : 0.f;
            c.limit = (flags & 64) != 0 ? Float() : 5000.f;
            const uint8_t rate = Byte();
            // Refused ahead of the division below, which would give an infinite step.
            if (rate == 0)
                Fail("0 simulation steps a second");
            // Seconds per step, in double like the clock it is counted against: a rate of 60 gives
            // 0.01666... seconds.
            c.step = 1.0 / double(rate);
            c.inertia = Float();
            c.strength = Float();
            c.damping = Float();
            // The binary holds the inverse of the mass (the JSON export the mass).
            c.massInverse = (flags & 128) != 0 ? Float() : 1.f;
            // A mass above 0 has an inverse above 0, so testing the inverse is enough.
            if (c.massInverse <= 0.f)
                Fail("the mass must be above 0");
            c.wind = Float();
            c.gravity = Float();
            // Which values the keys that name no constraint move, in the order the JSON
            // export lists them (inertia, strength, damping, mass, wind, gravity, mix: bits
            // 0-6), then whether the mix follows (else 1).
            const uint8_t global = Byte();
            bool* const globals[] = {&c.inertiaGlobal, &c.strengthGlobal, &c.dampingGlobal, &c.massGlobal,
                                     &c.windGlobal,    &c.gravityGlobal,  &c.mixGlobal};
            // Bit k belongs to entry k of the list, which leaves bit 7 for the mix.
            for (size_t k = 0; k < 7; ++k)
                *globals[k] = (global & (1u << k)) != 0;
            c.mix = (global & 128) != 0 ? Float() : 1.f;
        }
    }

    // The file's order. The skins and the animations refer to these lists by index, so all of them
    // are read before either; for 4.1 the physics list stays empty.
    void Constraints()
    {
        IkConstraints();
        TransformConstraints();
        PathConstraints();
        if (v42)
            PhysicsConstraints();
    }

    // A vertex list of count vertices: x, y each, or (weighted) per vertex its bone count
    // then per bone its index, x, y and weight.
    void Vertices(Attachment& a, size_t vertexCount, bool weighted)
    {
        // Charged to the file's total before anything is allocated.
        AddVertexNumbers(vertexCount * 2);
        // Two numbers a vertex, however many bones pull at it, so it is the same for weighted and
        // plain lists.
        a.worldVerticesLength = int32_t(vertexCount * 2);
        if (!weighted)
        {
            // Checks the whole block, 8 bytes a vertex, so that a count the file cannot back is
            // refused before the resize.
            Need(vertexCount * 8);
            a.vertices.resize(vertexCount * 2);
            for (float& v : a.vertices)
                v = Float();
            return;
        }
        // A vertex on bones 3 and 7 adds 2, 3, 7 to bones and six numbers (x, y and weight for
        // each) to vertices. Readers have to walk the two lists together, as vertices take a
        // varying number of entries.
        for (size_t i = 0; i < vertexCount; ++i)
        {
            // 13 is one byte of index and three floats.
            const size_t bones = Count(SkeletonLimits::kMaxBones, "vertex bones", 13);
            AddVertexNumbers(bones * 3);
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

    // One budget for attachment vertices and deform keys. It fails at the call that passes the
    // limit, so callers charge it before they store the numbers.
    void AddVertexNumbers(size_t count)
    {
        vertexNumbers += count;
        if (vertexNumbers > SkeletonLimits::kMaxVertexNumbers)
            Fail(fmt::format("more than {} vertex numbers", SkeletonLimits::kMaxVertexNumbers));
    }

    // Half the limit on numbers, as each vertex has an x and a y.
    size_t VertexCount() { return Count(SkeletonLimits::kMaxVertexNumbers / 2, "vertices"); }

    skeleton::Sequence ReadSequence()
    {
        skeleton::Sequence sequence;
        sequence.count = int32_t(Count(size_t(SkeletonLimits::kMaxSequenceFrames), "sequence frames"));
        sequence.start = int32_t(Count(size_t(SkeletonLimits::kMaxSequenceStart), "for a first frame"));
        sequence.digits = int32_t(Count(size_t(SkeletonLimits::kMaxSequenceDigits), "digits"));
        sequence.setupIndex = int32_t(Count(size_t(SkeletonLimits::kMaxSequenceFrames), "for the setup frame"));
        return sequence;
    }

    void RegionUVs(Attachment& a, size_t vertexCount)
    {
        // A u and a v for each vertex. The file does not repeat the count here, so the caller
        // passes the one it read for the vertices.
        Need(vertexCount * 8);
        a.regionUVs.resize(vertexCount * 2);
        for (float& uv : a.regionUVs)
            uv = Float();
    }

    std::vector<uint16_t> ShortIndices(size_t count, bool varints)
    {
        // A varint takes at least one byte, a plain index exactly two, so this bounds the
        // allocation below in both cases.
        Need(count * (varints ? 1 : 2));
        std::vector<uint16_t> out(count);
        for (uint16_t& index : out)
        {
            const uint32_t value = varints ? VarUInt() : uint32_t(Short());
            // Only a varint can get here with more than 65535, as two bytes cannot hold it.
            // Without the check the cast would silently drop the upper bits.
            if (value > 0xffff)
                Fail(fmt::format("vertex index {} is past 65535", value));
            index = uint16_t(value);
        }
        return out;
    }

    // The colour the editor draws a bounding box, path, point or clipping outline in: not
    // drawn here, so dropped.
    void NonessentialColor(Attachment&)
    {
        // Four bytes that have to be stepped over whenever the export holds the editor's values.
        if (nonessential)
            UInt();
    }

    // The skin finds an attachment by its key (the slot's setup, attachment and deform keys
    // name it so); a name of its own, given where it differs, names its region unless a path
    // does. Called before the path is read.
    void NameAndKey(Attachment& a, const std::string& key, const std::optional<std::string>& name)
    {
        // An attachment with key "head" and its own name "head-blue" is stored as "head"; the
        // other name waits in shownName for PathOrName.
        a.name = key;
        if (name && *name != key)
            shownName = *name;
        else
            shownName.reset();
    }

    void PathOrName(Attachment& a)
    {
        // Runs after the kind's values, when it is known whether the file gave a path. Without a
        // path or a name of its own, the path stays empty.
        if (a.path.empty() && shownName)
            a.path = *shownName;
    }

    // 4.1: the name, the type byte, then the kind's values.
    Attachment ReadAttachment41(const std::string& key)
    {
        // Values are always present in this layout, and booleans have a byte each, where 4.2 packs
        // them into flags.
        Attachment a;
        NameAndKey(a, key, StringRef());
        const uint8_t type = Byte();
        // Checked ahead of the cast, so the switch only meets known types.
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
            if (Bool())
                a.sequence = ReadSequence();
            break;
        case AttachmentType::BoundingBox:
        {
            // The count is read into a variable first: as arguments of one call, VertexCount() and
            // Bool() could run in either order and swap their bytes.
            const size_t count = VertexCount();
            Vertices(a, count, Bool());
            NonessentialColor(a);
            break;
        }
        case AttachmentType::Mesh:
        {
            a.path = StringRef().value_or(std::string());
            a.color = Rgba();
            const size_t vertexCount = VertexCount();
            // The order here is texture coordinates, triangles, vertices, hull; 4.2 has the hull
            // first and the vertices ahead of the coordinates.
            RegionUVs(a, vertexCount);
            a.triangles = ShortIndices(Count(SkeletonLimits::kMaxVertexNumbers, "triangle indices", 2), false);
            Vertices(a, vertexCount, Bool());
            // Stored as a length in numbers, not vertices: a hull of 4 vertices gives 8.
            a.hullLength = int32_t(Count(SkeletonLimits::kMaxVertexNumbers / 2, "hull vertices")) * 2;
            if (Bool())
                a.sequence = ReadSequence();
            if (nonessential)
            {
                const std::vector<uint16_t> edges = ShortIndices(Count(SkeletonLimits::kMaxVertexNumbers, "edges", 2), false);
                a.edges.assign(edges.begin(), edges.end());
                a.width = Float();
                a.height = Float();
            }
            break;
        }
        case AttachmentType::LinkedMesh:
            a.path = StringRef().value_or(std::string());
            a.color = Rgba();
            // The skin is given by name. An empty name means the default skin when VertexSource
            // looks for the parent.
            a.parentSkin = StringRef().value_or(std::string());
            a.parentMesh = StringRef().value_or(std::string());
            a.inheritTimelines = Bool();
            if (Bool())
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
            const size_t count = VertexCount();
            PathVertices(a, count, Bool());
            break;
        }
        case AttachmentType::Point: PointValues(a); break;
        case AttachmentType::Clipping:
        {
            // A slot index, which can be checked because all slots are read before the skins.
            a.endSlot = Index(data.slots.size(), "end slot");
            const size_t count = VertexCount();
            Vertices(a, count, Bool());
            NonessentialColor(a);
            break;
        }
        }
        // Has to follow the switch, which reads the path.
        PathOrName(a);
        return a;
    }

    // A path's vertices, then the length of each of its curves (one per 3 vertices).
    void PathVertices(Attachment& a, size_t vertexCount, bool weighted)
    {
        Vertices(a, vertexCount, weighted);
        // One float for every 3 vertices: 12 vertices have 4 lengths, 16 bytes. The division drops
        // a remainder, here and in the resize alike.
        Need(vertexCount / 3 * 4);
        a.lengths.resize(vertexCount / 3);
        for (float& length : a.lengths)
            length = Float();
        NonessentialColor(a);
    }

    void PointValues(Attachment& a)
    {
        a.rotation = Float();
        a.x = Float();
        a.y = Float();
        NonessentialColor(a);
    }

    // 4.2: one byte of the type (bits 0-2) and flags, the name only when bit 3 says it
    // differs from the key, then the kind's values; the flags say which optional values
    // follow and hold the kind's booleans.
    Attachment ReadAttachment42(const std::string& key)
    {
        Attachment a;
        const uint8_t flags = Byte();
        const uint8_t type = flags & 7u;
        // The name's reference comes straight after the flags, so it is read ahead of the type's
        // values. Flags of 0x38 (type 0) mean that a name, a path and a colour follow, in that
        // order.
        NameAndKey(a, key, (flags & 8) != 0 ? StringRef() : std::nullopt);
        if (type > uint8_t(AttachmentType::Clipping))
            Fail(fmt::format("attachment {}: unknown type {}", a.name, type));
        a.type = AttachmentType(type);
        // Region, mesh and linked mesh: bit 4 a path, bit 5 a colour, bit 6 a sequence.
        const auto pathColorSequence = [&] {
            // The three follow in this order whatever the kind. One that is left out keeps the
            // value a new Attachment has.
            if ((flags & 16) != 0)
                a.path = StringRef().value_or(std::string());
            if ((flags & 32) != 0)
                a.color = Rgba();
            if ((flags & 64) != 0)
                a.sequence = ReadSequence();
        };
        // The upper bits change meaning with the kind: bit 4 is a path for meshes, weights for a
        // bounding box and closed for a path attachment; bit 7 is a rotation, weights or inherited
        // timelines.
        switch (a.type)
        {
        case AttachmentType::Region:
            pathColorSequence();
            a.rotation = (flags & 128) != 0 ? Float() : 0.f;
            for (float* value : {&a.x, &a.y, &a.scaleX, &a.scaleY, &a.width, &a.height})
                *value = Float();
            break;
        case AttachmentType::BoundingBox:
            // Whether the vertices are weighted comes from the flags already read, so
            // VertexCount() is the only read among these arguments and their order does not
            // matter.
            Vertices(a, VertexCount(), (flags & 16) != 0);
            NonessentialColor(a);
            break;
        case AttachmentType::Mesh:
        {
            pathColorSequence();
            const size_t hull = Count(SkeletonLimits::kMaxVertexNumbers / 2, "hull vertices");
            const size_t vertexCount = VertexCount();
            Vertices(a, vertexCount, (flags & 128) != 0);
            RegionUVs(a, vertexCount);
            // The triangles of the hull's polygon and of the points inside it.
            if (hull > vertexCount || vertexCount * 2 < hull + 2)
                Fail(fmt::format("attachment {}: a hull of {} for {} vertices", a.name, hull, vertexCount));
            // The number of triangles is not in the file but follows from n vertices and a hull of
            // h: 2n - h - 2. Four vertices all on the hull give 2 triangles and 6 indices; one
            // more inside gives 4 and 12. The check above keeps the subtraction from wrapping.
            a.triangles = ShortIndices((vertexCount * 2 - hull - 2) * 3, true);
            a.hullLength = int32_t(hull * 2);
            if (nonessential)
            {
                const std::vector<uint16_t> edges = ShortIndices(Count(SkeletonLimits::kMaxVertexNumbers, "edges"), true);
                a.edges.assign(edges.begin(), edges.end());
                a.width = Float();
                a.height = Float();
            }
            break;
        }
        case AttachmentType::LinkedMesh:
        {
            pathColorSequence();
            a.inheritTimelines = (flags & 128) != 0;
            // The parent's skin by index, named once every skin is read.
            const uint32_t skin = VarUInt();
            // Leaves a.parentSkin empty until Skins replaces the index by a name. SkinAttachments
            // completes the entry's skin and slot.
            linkedSkins.push_back({a.name, skin});
            a.parentMesh = StringRef().value_or(std::string());
            if (nonessential)
            {
                a.width = Float();
                a.height = Float();
            }
            break;
        }
        case AttachmentType::Path:
            a.closed = (flags & 16) != 0;
            a.constantSpeed = (flags & 32) != 0;
            PathVertices(a, VertexCount(), (flags & 64) != 0);
            break;
        case AttachmentType::Point: PointValues(a); break;
        case AttachmentType::Clipping:
        {
            a.endSlot = Index(data.slots.size(), "end slot");
            Vertices(a, VertexCount(), (flags & 16) != 0);
            NonessentialColor(a);
            break;
        }
        }
        PathOrName(a);
        return a;
    }

    // Reads the given number of slot entries, each naming its slot. The skin must be the last one
    // in data.skins, because linked meshes are noted under that position.
    void SkinAttachments(Skin& skin, size_t slots)
    {
        for (size_t i = 0; i < slots; ++i)
        {
            where = "skin " + skin.name;
            const int32_t slot = Index(data.slots.size(), "slot");
            // Two bytes at least: the key's reference and the first byte of the attachment.
            const size_t count = Count(SkeletonLimits::kMaxAttachments, "attachments", 2);
            for (size_t k = 0; k < count; ++k)
            {
                const std::string key = StringRef().value_or(std::string());
                where = fmt::format("skin {}, slot {}, attachment {}", skin.name, data.slots[size_t(slot)].name, key);
                // Counts over all skins, where the check above bounds a single slot's list.
                if (++attachmentCount > SkeletonLimits::kMaxAttachments)
                    Fail(fmt::format("more than {} attachments", SkeletonLimits::kMaxAttachments));
                // Comparing the size before and after shows whether this attachment added an entry
                // to linkedSkins. In 4.1 it never does.
                const size_t linked = linkedSkins.size();
                skin.attachments[size_t(slot)].push_back(v42 ? ReadAttachment42(key) : ReadAttachment41(key));
                if (linkedSkins.size() != linked)
                    linkedSkins.back().skin = data.skins.size() - 1;
                if (linkedSkins.size() != linked)
                    linkedSkins.back().slot = size_t(slot);
            }
        }
    }

    // Used for each constraint list of a skin. Both the number of indices and each index are
    // bounded by the list they point into.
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
        // The default skin: its slots with attachments, none when it has none.
        if (const size_t slots = Count(data.slots.size(), "slots with attachments"); slots > 0)
        {
            // Added ahead of the named skins, so when present it has index 0, which the skin
            // indices of linked meshes and deform keys count with.
            Skin& skin = data.skins.emplace_back();
            skin.name = "default";
            // One list for every slot, most of them perhaps empty, so that a slot's index can be
            // used directly.
            skin.attachments.resize(data.slots.size());
            SkinAttachments(skin, slots);
        }
        where = "skins";
        // 6 is the smallest 4.1 skin: its name, bones, three constraint lists and number of slots
        // at one byte each.
        const size_t count = Count(SkeletonLimits::kMaxSkins, "skins", 6);
        for (size_t i = 0; i < count; ++i)
        {
            // The reference holds only until the next emplace_back, which may move the skins; each
            // pass of the loop takes a new one.
            Skin& skin = data.skins.emplace_back();
            skin.attachments.resize(data.slots.size());
            where = fmt::format("skin {}", data.skins.size() - 1);
            skin.name = v42 ? Text() : StringRef().value_or(std::string());
            where = "skin " + skin.name;
            if (v42 && nonessential)
                UInt(); // the colour in the editor
            skin.bones = BoneIndices();
            skin.ik = ConstraintIndices(data.ik, "IK constraint");
            skin.transform = ConstraintIndices(data.transform, "transform constraint");
            skin.path = ConstraintIndices(data.path, "path constraint");
            if (v42)
                skin.physics = ConstraintIndices(data.physics, "physics constraint");
            SkinAttachments(skin, Count(data.slots.size(), "slots with attachments"));
        }
        // 4.2 names a linked mesh's parent skin by index, which may be a skin read after it.
        for (const LinkedSkin& linked : linkedSkins)
        {
            where = fmt::format("skin {}, slot {}, attachment {}", data.skins[linked.skin].name,
                                data.slots[linked.slot].name, linked.attachment);
            // Only now is the number of skins final, so only now can the index be checked.
            if (linked.parentSkin >= data.skins.size())
                Fail(fmt::format("parent skin index {} is out of range", linked.parentSkin));
            // Searches by key and type, since a pointer taken while reading would not survive the
            // growth of these lists. From here on 4.2 data names the parent skin as 4.1 data does.
            for (Attachment& a : data.skins[linked.skin].attachments[linked.slot])
                if (a.name == linked.attachment && a.type == AttachmentType::LinkedMesh)
                    a.parentSkin = data.skins[linked.parentSkin].name;
        }
    }

    void Events()
    {
        where = "events";
        // 8 is the smallest event: name 1, integer 1, float 4, and two empty strings.
        data.events.resize(Count(SkeletonLimits::kMaxEvents, "events", 8));
        for (EventData& event : data.events)
        {
            event.name = v42 ? Text() : StringRef().value_or(std::string());
            where = "event " + event.name;
            event.intValue = VarInt();
            event.floatValue = Float();
            event.stringValue = Text();
            event.audioPath = Text();
            // Volume and balance are in the file only for an event with a sound. EventKeys has to
            // apply the same test to the same path.
            if (!event.audioPath.empty())
            {
                event.volume = Float();
                event.balance = Float();
            }
        }
    }

    size_t Keys(size_t minBytes)
    {
        // Bounds one timeline by the limit and the bytes left, then the file's total by the same
        // limit.
        const size_t count = Count(SkeletonLimits::kMaxKeys, "keys", minBytes);
        keyCount += count;
        if (keyCount > SkeletonLimits::kMaxKeys)
            Fail(fmt::format("more than {} keys", SkeletonLimits::kMaxKeys));
        // CurvedKeys ends with a curve for the last key, so without any key a timeline would have
        // one curve and no time.
        if (count == 0)
            Fail("a timeline without keys");
        return count;
    }

    // The curve from key `key` to the next, written after the next key's curved values:
    // linear, stepped, or Bézier handles (cx1, cy1, cx2, cy2) for each curved value.
    void Curve(Timeline& t, size_t key)
    {
        const uint8_t type = Byte();
        // Checked before the cast to CurveType, for the layouts that give the type a byte of its
        // own.
        if (type > 2)
            Fail(fmt::format("unknown curve type {}", type));
        Bezier(t, key, CurveType(type));
    }

    void Bezier(Timeline& t, size_t key, CurveType type)
    {
        // One entry per key whatever the type, so curves and times share an index.
        t.curves.push_back(type);
        if (type != CurveType::Bezier)
            return;
        // Four handle numbers for each curved value: a timeline with 6 curved values reads 24
        // floats, 96 bytes, per Bézier key.
        const size_t count = size_t(t.curveStride) * 4;
        Need(count * 4);
        // Fills the blocks of earlier linear or stepped keys with zeros, so that key k's handles
        // start at k * count. With 2 curved values, key 3 starts at 24. It cannot shrink the list,
        // as at most key blocks precede this one.
        t.beziers.resize(key * count, 0.f);
        for (size_t k = 0; k < count; ++k)
            t.beziers.push_back(Float());
    }

    // Keys whose time and curved values come first, then the curve from the key before
    // (from the second key on), then the key's stepped values.
    template <class Curved, class Stepped>
    void CurvedKeys(Timeline& t, size_t count, Curved curved, Stepped stepped)
    {
        // Each curve belongs to the key before but stands behind this key's curved values, so it
        // is read one key late and stored under i - 1.
        for (size_t i = 0; i < count; ++i)
        {
            t.times.push_back(Float());
            curved();
            if (i > 0)
                Curve(t, i - 1);
            stepped();
        }
        // The last key has no next one to run to; this entry keeps curves as long as times.
        t.curves.push_back(CurveType::Linear);
        PadBeziers(t);
    }

    // Keys of the kind's values, every value a curved float.
    Timeline FloatKeys(const TimelineKind& kind, int32_t index)
    {
        Timeline t = StartTimeline(kind, index);
        // A key takes at least its time and its values, so 8 bytes for one value and 28 for six.
        // Curve bytes are left out, as the first key has none.
        const size_t count = Keys(size_t(4 + 4 * t.stride));
        // Read to move past it; the lists grow as the keys come.
        VarUInt(); // the Bézier count, a size hint
        CurvedKeys(
            t, count,
            [&] {
                for (int32_t k = 0; k < t.stride; ++k)
                    t.values.push_back(Float());
            },
            [] {});
        return t;
    }

    // Keys that hold no curve: the time and values read by `values`.
    template <class Values>
    void SteppedKeys(Timeline& t, size_t minBytes, Values values)
    {
        // The caller gives the smallest size of a key, its time included, as only it knows what
        // its values take.
        const size_t count = Keys(minBytes);
        for (size_t i = 0; i < count; ++i)
        {
            t.times.push_back(Float());
            values();
            // Here the last key needs no special end: every key holds until the next.
            t.curves.push_back(CurveType::Stepped);
        }
    }

    void SlotTimelines(Animation& animation)
    {
        const size_t slots = Count(data.slots.size(), "slots");
        for (size_t s = 0; s < slots; ++s)
        {
            const int32_t slot = Index(data.slots.size(), "slot");
            // Points into data.slots, which no longer changes once the animations are read.
            Part("slot", &data.slots[size_t(slot)].name);
            const size_t timelines = Count(16, "slot timelines", 3);
            for (size_t k = 0; k < timelines; ++k)
            {
                const uint8_t type = Byte();
                // The type byte is looked up in the kinds' table, which also gives the number of
                // values; an unknown one must fail, since its length cannot be known and so cannot
                // be skipped.
                const TimelineKind* kind = FindTimelineKind(SlotTimelineKinds(), type);
                if (!kind)
                    Fail(fmt::format("unknown slot timeline type {}", type));
                Timeline t = StartTimeline(*kind, slot);
                // Attachment keys hold a name instead of numbers: 4 bytes of time and at least one
                // of reference. No attachment is stored as an empty name.
                if (kind->type == TimelineType::Attachment)
                    SteppedKeys(t, 5, [&] { t.names.push_back(StringRef().value_or(std::string())); });
                else
                {
                    // Colours and alpha: a byte a channel, each curved.
                    const size_t count = Keys(size_t(4 + t.stride));
                    VarUInt(); // the Bézier count
                    CurvedKeys(
                        t, count,
                        [&] {
                            Need(size_t(t.stride));
                            for (int32_t c = 0; c < t.stride; ++c)
                                t.values.push_back(float(Byte()) / 255.f);
                        },
                        [] {});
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
            Part("bone", &data.bones[size_t(bone)].name);
            const size_t timelines = Count(16, "bone timelines", 3);
            for (size_t k = 0; k < timelines; ++k)
            {
                const uint8_t type = Byte();
                const TimelineKind* kind = FindTimelineKind(BoneTimelineKinds(), type);
                // The kinds' table serves both formats, so the inherit keys, which 4.1 does not
                // have, are shut out here.
                if (!kind || (kind->type == TimelineType::Inherit && !v42))
                    Fail(fmt::format("unknown bone timeline type {}", type));
                if (kind->type != TimelineType::Inherit)
                {
                    animation.timelines.push_back(FloatKeys(*kind, bone));
                    continue;
                }
                Timeline t = StartTimeline(*kind, bone);
                // The mode is stored as a float like the other values; 0 to 4 are exact in it.
                SteppedKeys(t, 5, [&] {
                    const uint8_t mode = Byte();
                    if (mode > 4)
                        Fail(fmt::format("unknown inherit mode {}", mode));
                    t.values.push_back(float(mode));
                });
                animation.timelines.push_back(std::move(t));
            }
        }
    }

    Timeline IkKeys(int32_t index)
    {
        Timeline t;
        t.type = TimelineType::IkConstraint;
        t.index = index;
        // Values per key: mix, softness, bend direction, compress, stretch. Only the first two are
        // curved, so they have to stay in front and the curve stride is 2.
        t.stride = 5;
        t.curveStride = 2;
        if (!v42)
        {
            // 15 is three floats (time, mix, softness) and three single bytes.
            const size_t count = Keys(15);
            VarUInt(); // the Bézier count
            CurvedKeys(
                t, count,
                [&] {
                    const float mix = Float();
                    t.values.insert(t.values.end(), {mix, Float()});
                },
                [&] {
                    // Stepped values, read after the curve from the key before; CurvedKeys calls
                    // this second function last for that reason.
                    const float bend = int8_t(Byte()) < 0 ? -1.f : 1.f;
                    const float compress = Bool() ? 1.f : 0.f;
                    t.values.insert(t.values.end(), {bend, compress, Bool() ? 1.f : 0.f});
                });
            return t;
        }
        // Per key one byte of flags, then the time, the mix and the softness as the flags
        // say; a key's flags also hold the curve from the key before (bit 6 stepped, bit 7
        // Bézier).
        const size_t count = Keys(5);
        VarUInt(); // the Bézier count
        for (size_t i = 0; i < count; ++i)
        {
            // 0x89, for example, is a mix of 1 with no float, softness 0, a positive bend and a
            // Bézier curve from the key before.
            const uint8_t flags = Byte();
            t.times.push_back(Float());
            const float mix = (flags & 1) != 0 ? ((flags & 2) != 0 ? Float() : 1.f) : 0.f;
            const float softness = (flags & 4) != 0 ? Float() : 0.f;
            t.values.insert(t.values.end(), {mix, softness, (flags & 8) != 0 ? 1.f : -1.f, (flags & 16) != 0 ? 1.f : 0.f,
                                             (flags & 32) != 0 ? 1.f : 0.f});
            // Calls Bezier directly, as the type comes from the flags and there is no byte for
            // Curve to read. The first key's curve bits are ignored, with no key before it.
            if (i > 0)
                Bezier(t, i - 1,
                       (flags & 128) != 0 ? CurveType::Bezier
                                          : ((flags & 64) != 0 ? CurveType::Stepped : CurveType::Linear));
        }
        // Ends the timeline as CurvedKeys does, with an entry for the last key.
        t.curves.push_back(CurveType::Linear);
        PadBeziers(t);
        return t;
    }

    // The groups come without a tag, in this order: IK, transform, path, then physics in 4.2. Only
    // path and physics timelines have a type byte.
    void ConstraintTimelines(Animation& animation)
    {
        Part("ik");
        size_t count = Count(data.ik.size(), "IK timelines");
        for (size_t c = 0; c < count; ++c)
            animation.timelines.push_back(IkKeys(Index(data.ik.size(), "IK constraint")));
        Part("transform");
        count = Count(data.transform.size(), "transform timelines");
        for (size_t c = 0; c < count; ++c)
        {
            const int32_t index = Index(data.transform.size(), "transform constraint");
            // Transform keys have no type byte to look up, so their kind is spelled out here: six
            // values, all of them curved, 28 bytes a key at least.
            static constexpr TimelineKind kTransform{TimelineType::TransformConstraint, "", 0, 6, 6, {}};
            animation.timelines.push_back(FloatKeys(kTransform, index));
        }
        Part("path");
        count = Count(data.path.size(), "path timelines");
        for (size_t c = 0; c < count; ++c)
        {
            const int32_t index = Index(data.path.size(), "path constraint");
            // At most 3 timelines for one path constraint, each with at least three bytes.
            const size_t timelines = Count(3, "path timelines", 3);
            for (size_t k = 0; k < timelines; ++k)
            {
                const uint8_t type = Byte();
                const TimelineKind* kind = FindTimelineKind(PathTimelineKinds(), type);
                if (!kind)
                    Fail(fmt::format("unknown path timeline type {}", type));
                animation.timelines.push_back(FloatKeys(*kind, index));
            }
        }
        // 4.1 goes straight on to the attachments' keys, whose bytes would otherwise be taken for
        // a physics count.
        if (!v42)
            return;
        Part("physics");
        // One more than there are constraints, for the group that names none of them.
        count = Count(data.physics.size() + 1, "physics timelines");
        for (size_t c = 0; c < count; ++c)
        {
            // 0 for the keys that move every physics constraint, else the index + 1.
            const int32_t index = Index(data.physics.size() + 1, "physics constraint") - 1;
            // The index is now -1 for that group, or a position in data.physics: a stored 1 is
            // constraint 0.
            const size_t timelines = Count(8, "physics timelines", 3);
            for (size_t k = 0; k < timelines; ++k)
            {
                const uint8_t type = Byte();
                const TimelineKind* kind = PhysicsKind(type);
                if (!kind)
                    Fail(fmt::format("unknown physics timeline type {}", type));
                if (kind->type != TimelineType::PhysicsReset)
                {
                    animation.timelines.push_back(FloatKeys(*kind, index));
                    continue;
                }
                Timeline t = StartTimeline(*kind, index);
                // Reset keys are a time and nothing else, 4 bytes.
                SteppedKeys(t, 4, [] {});
                animation.timelines.push_back(std::move(t));
            }
        }
    }

    // The physics timelines' codes: inertia 0, strength 1, damping 2, then (3 unused) mass
    // 4, wind 5, gravity 6, mix 7, reset 8.
    static const TimelineKind* PhysicsKind(uint8_t code)
    {
        // Entry 3 is only a filler that keeps the later codes at their positions; the test below
        // refuses code 3 before it could be used.
        static constexpr TimelineType kByCode[] = {
            TimelineType::PhysicsInertia, TimelineType::PhysicsStrength, TimelineType::PhysicsDamping,
            TimelineType::Rotate,         TimelineType::PhysicsMass,     TimelineType::PhysicsWind,
            TimelineType::PhysicsGravity, TimelineType::PhysicsMix,      TimelineType::PhysicsReset};
        if (code >= std::size(kByCode) || code == 3)
            return nullptr;
        // The shared table is searched by type and not by code, so these codes need not match the
        // ones it holds.
        for (const TimelineKind& kind : PhysicsTimelineKinds())
            if (kind.type == kByCode[code])
                return &kind;
        return nullptr;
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
        // 12 bytes: the time, the packed integer and the delay.
        SteppedKeys(t, 12, [&] {
            // 0x23 splits into mode 3 and index 2.
            const int32_t modeAndIndex = Int();
            const int32_t mode = modeAndIndex & 0xf;
            if (mode > int32_t(SequenceMode::PingpongReverse))
                Fail(fmt::format("unknown sequence mode {}", mode));
            t.values.insert(t.values.end(), {float(mode), float(modeAndIndex >> 4), Float()});
        });
        return t;
    }

    // Deform keys: the time, then (from the second key on) the curve from the key before,
    // then the changed run of numbers: its length (0 for none changed) and first index.
    Timeline DeformKeys(const Attachment& target, int32_t skin, int32_t slot, const std::string& name)
    {
        Timeline t;
        t.type = TimelineType::Deform;
        t.index = slot;
        t.skin = skin;
        t.attachment = name;
        // How many numbers each key holds for this target. Every key stores all of them, changed
        // or not.
        t.stride = DeformLength(target);
        t.curveStride = 1;
        const size_t count = Keys(5);
        // A key can take 5 bytes in the file and still grow to the full stride: 1000 keys of 200
        // numbers are 200000. The total is therefore charged before the first key is stored.
        AddVertexNumbers(count * size_t(t.stride));
        VarUInt(); // the Bézier count
        CurvedKeys(t, count, [] {}, [&] {
            const size_t base = t.values.size();
            // Starts the key at zeros, so numbers outside the changed run stay 0.
            t.values.resize(base + size_t(t.stride), 0.f);
            const uint32_t length = VarUInt();
            // Nothing changed: the file then gives no first index, and the key keeps its zeros.
            if (length == 0)
                return;
            const uint32_t start = VarUInt();
            // The length is tested first, so the subtraction cannot wrap and start + length cannot
            // overflow. With 20 numbers and a run of 6, a start of 14 fits and 15 is refused.
            if (length > uint32_t(t.stride) || start > uint32_t(t.stride) - length)
                Fail("a deform key runs past the attachment's vertices");
            Need(size_t(length) * 4);
            for (uint32_t v = start; v < start + length; ++v)
                t.values[base + v] = Float();
        });
        return t;
    }

    // The mesh whose vertices a linked mesh shares: in the skin it names, else the default.
    const Attachment* VertexSource(const Attachment* attachment, int32_t slot) const
    {
        // Anything but a linked mesh is its own source, and a null stays null for the caller to
        // refuse.
        if (!attachment || attachment->type != AttachmentType::LinkedMesh)
            return attachment;
        // Relies on parentSkin being a name, so in 4.2 it must not run before Skins has resolved
        // the indices.
        const Skin* skin = attachment->parentSkin.empty() ? data.DefaultSkin() : data.FindSkin(attachment->parentSkin);
        const Attachment* parent = skin ? skin->Find(slot, attachment->parentMesh) : nullptr;
        // The parent has to be a plain mesh: one that is linked itself, or missing, gives null.
        return parent && parent->type == AttachmentType::Mesh ? parent : nullptr;
    }

    // Walks skins, then slots, then attachments, and reads either deform or sequence keys for
    // each. The target must exist, since a deform key's stride comes from it.
    void AttachmentTimelines(Animation& animation)
    {
        const size_t skins = Count(data.skins.size(), "deform skins");
        for (size_t s = 0; s < skins; ++s)
        {
            const int32_t skin = Index(data.skins.size(), "skin");
            const size_t slots = Count(data.slots.size(), "deform slots");
            for (size_t k = 0; k < slots; ++k)
            {
                const int32_t slot = Index(data.slots.size(), "slot");
                const size_t attachments = Count(SkeletonLimits::kMaxAttachments, "deform attachments", 3);
                for (size_t n = 0; n < attachments; ++n)
                {
                    const std::string name = StringRef().value_or(std::string());
                    // Rebuilt for every attachment before Part points at it, so an error names the
                    // one being read.
                    deformPlace = fmt::format("skin {}, slot {}, attachment {}", data.skins[size_t(skin)].name,
                                              data.slots[size_t(slot)].name, name);
                    Part("deform:", &deformPlace);
                    const Attachment* target = data.skins[size_t(skin)].Find(slot, name);
                    const uint8_t type = Byte();
                    if (type == 1)
                    {
                        // Tested on the attachment itself and not on its vertex source, unlike the
                        // deform keys below.
                        if (!target || !(target->type == AttachmentType::Region || target->IsMesh()))
                            Fail("sequence keys for what is not a region or mesh of the skin");
                        animation.timelines.push_back(SequenceKeys(skin, slot, name));
                        continue;
                    }
                    if (type != 0)
                        Fail(fmt::format("unknown attachment timeline type {}", type));
                    // A linked mesh's keys move its parent's vertices.
                    target = VertexSource(target, slot);
                    if (!target || !target->IsVertexAttachment())
                        Fail("deform keys for what is not a vertex attachment of the skin");
                    // Filed under the linked mesh's own skin, slot and name, although the stride
                    // is that of its parent.
                    animation.timelines.push_back(DeformKeys(*target, skin, slot, name));
                }
            }
        }
    }

    void DrawOrder(Animation& animation)
    {
        Part("draw order");
        // 5 is a key's time and an offset count of 0. Unlike the timelines read through Keys, no
        // keys at all is allowed here and means that there is no such timeline.
        const size_t keys = Count(SkeletonLimits::kMaxKeys, "keys", 5);
        if (keys == 0)
            return;
        keyCount += keys;
        if (keyCount > SkeletonLimits::kMaxKeys)
            Fail(fmt::format("more than {} keys", SkeletonLimits::kMaxKeys));
        Timeline t;
        t.type = TimelineType::DrawOrder;
        t.stride = 0;
        const int32_t slotCount = int32_t(data.slots.size());
        for (size_t i = 0; i < keys; ++i)
        {
            t.times.push_back(Float());
            t.curves.push_back(CurveType::Stepped);
            // Added for every key, even one without offsets, so drawOrders and times keep the same
            // index. Such a key has an empty list.
            std::vector<int32_t>& order = t.drawOrders.emplace_back();
            const size_t offsets = Count(data.slots.size(), "draw-order offsets", 2);
            if (offsets == 0)
                continue;
            // Each such key holds a whole order: bound them as vertex numbers are.
            drawOrderNumbers += data.slots.size();
            if (drawOrderNumbers > SkeletonLimits::kMaxVertexNumbers)
                Fail(fmt::format("more than {} slot indices in draw-order keys", SkeletonLimits::kMaxVertexNumbers));
            // Only the moved slots are in the file; DrawOrderFromOffsets works out the whole order
            // from them.
            std::vector<std::pair<int32_t, int32_t>> moves(offsets);
            // An offset is stored as a plain varint, so a move backwards is a large number:
            // 0xffffffff becomes -1 in the cast.
            for (auto& [slot, offset] : moves)
            {
                slot = Index(data.slots.size(), "slot");
                // How far the slot moves in the draw order, either way.
                offset = int32_t(VarUInt());
            }
            int32_t slot = 0;
            // Each fault ends the read, so an order that is kept has passed all of its checks.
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
        Part("events");
        // 11 is the smallest key: time 4, event 1, integer 1, float 4 and the flag for a string 1.
        // No keys means no event timeline.
        const size_t keys = Count(SkeletonLimits::kMaxKeys, "keys", 11);
        if (keys == 0)
            return;
        keyCount += keys;
        if (keyCount > SkeletonLimits::kMaxKeys)
            Fail(fmt::format("more than {} keys", SkeletonLimits::kMaxKeys));
        Timeline t;
        t.type = TimelineType::Event;
        t.stride = 0;
        for (size_t i = 0; i < keys; ++i)
        {
            Event event;
            event.time = Float();
            event.data = Index(data.events.size(), "event");
            // The event's own values, used below wherever the key brings none.
            const EventData& e = data.events[size_t(event.data)];
            event.intValue = VarInt();
            event.floatValue = Float();
            // The flag says whether the key has its own string, which may be an empty one;
            // otherwise the event's is copied.
            event.stringValue = Bool() ? Text() : e.stringValue;
            event.volume = e.volume;
            event.balance = e.balance;
            // Must match the test in Events, as the key holds the two floats only for an event
            // with a sound.
            if (!e.audioPath.empty())
            {
                event.volume = Float();
                event.balance = Float();
            }
            // The time is held twice, in the event and in times, so this timeline can be searched
            // like the others.
            t.times.push_back(event.time);
            t.curves.push_back(CurveType::Stepped);
            t.events.push_back(std::move(event));
        }
        animation.timelines.push_back(std::move(t));
    }

    void Animations()
    {
        where = "animations";
        // 10 is an empty 4.1 animation: its name, the timeline count and eight zero counts (slots,
        // bones, IK, transform, path, deform, draw order, events).
        data.animations.resize(Count(SkeletonLimits::kMaxAnimations, "animations", 10));
        for (Animation& animation : data.animations)
        {
            animation.name = Text();
            where = "animation " + animation.name;
            // Forgets the element last read in the animation before, which an error would
            // otherwise name.
            Part(nullptr);
            VarUInt(); // the timeline count, a size hint
            // The sections follow one another without tags, so this order is the file's and cannot
            // be changed.
            SlotTimelines(animation);
            BoneTimelines(animation);
            ConstraintTimelines(animation);
            AttachmentTimelines(animation);
            DrawOrder(animation);
            EventKeys(animation);
        }
    }

    // Runs the sections in the order the file has them, which is also the order in which they
    // depend on one another.
    void Read()
    {
        Header();
        Bones();
        Slots();
        Constraints();
        Skins();
        Events();
        Animations();
        // Bytes left over mean that the reading and the file disagree somewhere, even if each
        // value passed its own check.
        if (at != bytes.size())
        {
            where = "the end";
            Part(nullptr);
            Fail(fmt::format("{} bytes follow the last animation", bytes.size() - at));
        }
    }
};

// Returns null exactly when an error text is set. Only SkelBinaryFailure is caught, so other
// exceptions, such as a failed allocation, pass through to the caller.
std::shared_ptr<SkeletonData> SkeletonBinary::ReadSkeletonData(std::span<const uint8_t> bytes)
{
    // Clears the message of an earlier read, so that it cannot be mistaken for this one's.
    _error.clear();
    auto data = std::make_shared<SkeletonData>();
    // The values go by position, in the order the members are declared: a member added or moved in
    // BinaryReading has to be matched here.
    BinaryReading reading{*data, bytes, 0, true, false, {}, "header", nullptr, nullptr, {}, 0, 0, 0, 0, {}, {}};
    try
    {
        reading.Read();
    }
    catch (const SkelBinaryFailure& failure)
    {
        // The reason can contain names taken straight from the file, which may hold control
        // characters.
        _error = NHelper::escapeUnprintable(failure.reason);
        return nullptr;
    }
    // An empty text means success. This step runs only on a complete read, as it works on the
    // whole data, together with the atlas.
    _error = NHelper::escapeUnprintable(FinishSkeletonData(*data, _atlas));
    if (!_error.empty())
        return nullptr;
    return data;
}

} // namespace krw::skeleton
