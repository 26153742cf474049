/*
 * Turns the text of a JSON skeleton export into a filled SkeletonData, or into null with a reason
 * kept on the reader. The text is checked for nesting depth and parsed, then one JsonReading walks
 * the document from bones through slots, constraints, skins and events to animations, each step
 * resolving names against what the steps before it stored. Small typed getters do the member
 * reading, and any failure sets the reason and travels up as false, ending the read. Running
 * totals over the whole document cap how much it may hold. FinishSkeletonData does the last work
 * on the shared data before it is handed out.
 */
#include "sprites/skeleton/SkeletonJson.h"

#include "foundation/HelperJson.h"
#include "sprites/skeleton/SkeletonData.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace krw::skeleton {

using json = nlohmann::json;

// The state of one read; each step answers false after setting the reason.
struct JsonReading
{
    // Receives the failure reason and the skipped kinds, so both outlive this short-lived state.
    // The data below is filled in place; after a failure it is left half filled, and the caller
    // drops it.
    SkeletonJson& reader;
    SkeletonData& data;
    // Bone name to position in data.bones, filled by Bones as it goes. Lookups made while bones
    // are still being read therefore find just the bones listed earlier, which is what keeps
    // parents ahead of their children.
    std::unordered_map<std::string, int32_t> boneIndex;
    // Whole slot name, editor folders included, to position in data.slots. Names without their
    // folders are not entered here; FindSlot falls back to the data for those.
    std::unordered_map<std::string, int32_t> slotIndex;
    // These totals run over the whole document and are not reset per skin or animation, so the
    // limits bound the file as a whole, however it is divided up.
    size_t attachmentCount = 0;
    size_t keyCount = 0;
    // Shared by vertex lists, texture coordinates, triangles, edges, path lengths and deform keys,
    // which all draw on the one limit kMaxVertexNumbers.
    size_t vertexNumbers = 0;
    // Slot indices of the draw-order keys that hold a whole order.
    size_t drawOrderNumbers = 0;

    // Returns false so that a caller can fail and leave in one statement. It replaces any reason
    // already set, so a caller whose inner step may have failed first has to test whether _error
    // is empty before calling it, or the more exact reason is lost.
    bool Fail(std::string reason)
    {
        reader._error = std::move(reason);
        return false;
    }

    // A hostile file could name endless kinds: past this many the rest go unnamed.
    static constexpr size_t kMaxNamed = 32;

    // Notes something the read passes over without failing. Each distinct text is kept once, so a
    // thousand keys with the same odd curve leave one entry.
    void Skip(std::string what)
    {
        std::vector<std::string>& skipped = reader._skipped;
        if (std::find(skipped.begin(), skipped.end(), what) != skipped.end())
            return;
        // With 32 entries present, the next new text adds "more" as the 33rd. From then on the
        // size is 33, neither branch runs and the list stops growing.
        if (skipped.size() < kMaxNamed)
            skipped.push_back(std::move(what));
        else if (skipped.size() == kMaxNamed)
            skipped.push_back("more");
    }

    // The number under key, or fallback when absent; false for anything but a finite number.
    bool Number(const json& object, const char* key, float fallback, float& out, std::string_view where)
    {
        // A member holding null counts as absent, here and in the other getters, so both give the
        // fallback.
        const auto found = object.find(key);
        if (found == object.end() || found->is_null())
        {
            out = fallback;
            return true;
        }
        if (!found->is_number())
            return Fail(fmt::format("{}: '{}' is not a number", where, key));
        const double value = found->get<double>();
        // Checked as a double and again as a float: 1e300 is finite as a double but too large for
        // a float, and would otherwise enter the data as infinity. On failure out keeps its old
        // value.
        if (!std::isfinite(value) || !std::isfinite(float(value)))
            return Fail(fmt::format("{}: '{}' is not a finite number", where, key));
        out = float(value);
        return true;
    }

    // Goes through Number, so the value passes through a float: a fraction is cut towards zero
    // (2.9 gives 2), and whole numbers above 16777216 may be rounded to a neighbour a float can
    // hold.
    bool Integer(const json& object, const char* key, int32_t fallback, int32_t& out, std::string_view where)
    {
        float value = float(fallback);
        if (!Number(object, key, float(fallback), value, where))
            return false;
        // 2147483520 is the largest float below 2 to the power 31. Converting a float outside the
        // int32 range is undefined in C++, so the test has to come before the cast.
        if (value < -2147483648.f || value > 2147483520.f)
            return Fail(fmt::format("{}: '{}' is out of range", where, key));
        out = int32_t(value);
        return true;
    }

    // Takes true and false and nothing else: 0, 1 or "true" fail the read instead of being
    // converted.
    bool Bool(const json& object, const char* key, bool fallback, bool& out, std::string_view where)
    {
        const auto found = object.find(key);
        if (found == object.end() || found->is_null())
        {
            out = fallback;
            return true;
        }
        if (!found->is_boolean())
            return Fail(fmt::format("{}: '{}' is not true or false", where, key));
        out = found->get<bool>();
        return true;
    }

    // The text under key; empty when absent or null; none for anything else.
    std::optional<std::string> Text(const json& object, const char* key)
    {
        // Three outcomes that callers tell apart: the text, an empty text for a missing member,
        // and no value for a member of the wrong type. Callers that need a name must therefore
        // test for both no value and empty.
        const auto found = object.find(key);
        if (found == object.end() || found->is_null())
            return std::string();
        if (!found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    }

    // Text with the wrong type turned into a failure. A missing member succeeds with an empty
    // name, so whether a name is required is up to the caller; a following Bone or Slot lookup
    // normally settles it.
    bool Name(const json& object, const char* key, std::string& out, std::string_view where)
    {
        const std::optional<std::string> text = Text(object, key);
        if (!text)
            return Fail(fmt::format("{}: '{}' is not a name", where, key));
        out = *text;
        return true;
    }

    // "rrggbb" or "rrggbbaa" under key.
    bool ColorOf(const json& object, const char* key, Color& out, std::string_view where)
    {
        // Leaves out untouched when the member is absent or empty, so the caller's initial colour
        // acts as the default.
        std::string text;
        if (!Name(object, key, text, where))
            return false;
        if (text.empty())
            return true;
        if (text.size() != 6 && text.size() != 8)
            return Fail(fmt::format("{}: '{}' is not a colour", where, key));
        // Starts from the colour passed in, so six digits replace red, green and blue and leave
        // the alpha as it was.
        float channels[4] = {out.r, out.g, out.b, out.a};
        for (size_t i = 0; i < text.size() / 2; ++i)
        {
            // Two hex digits make one channel: "80" gives 8 * 16 + 0 = 128, and 128 / 255 is about
            // 0.502. "ff8000" thus becomes 1, 0.502, 0 with the old alpha. Upper and lower case
            // are both read.
            int value = 0;
            for (size_t k = 0; k < 2; ++k)
            {
                const char c = text[2 * i + k];
                const int digit = c >= '0' && c <= '9'   ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
                if (digit < 0)
                    return Fail(fmt::format("{}: '{}' is not a colour", where, key));
                value = value * 16 + digit;
            }
            channels[i] = float(value) / 255.f;
        }
        out = {channels[0], channels[1], channels[2], channels[3]};
        return true;
    }

    // Turns a bone name into its index. An empty name is not in the map, as Bones refuses bones
    // without a name, so a constraint that leaves out its target or bone fails here.
    bool Bone(const std::string& name, int32_t& out, std::string_view where)
    {
        const auto found = boneIndex.find(name);
        if (found == boneIndex.end())
            return Fail(fmt::format("{}: bone {} is unknown", where, name));
        out = found->second;
        return true;
    }

    // Lookup that must succeed; code that wants to word the failure itself calls FindSlot and
    // tests for a negative index. On failure out holds that negative index.
    bool Slot(const std::string& name, int32_t& out, std::string_view where)
    {
        out = FindSlot(name);
        if (out < 0)
            return Fail(fmt::format("{}: slot {} is unknown", where, name));
        return true;
    }

    // The slot of that whole name, else the one slot whose name without its editor folders
    // is that name; -1 when none or several.
    int32_t FindSlot(const std::string& name) const
    {
        // The map answers whole names at once; the search through the data runs only when that
        // misses. The order matters: a slot called "ear" is found ahead of one called "face/ear"
        // when a key names "ear".
        const auto found = slotIndex.find(name);
        return found != slotIndex.end() ? found->second : data.FindSlot(name);
    }

    // Finds a list in the document and checks its size before anything is built from it. An absent
    // or null list succeeds with out set to null, so callers must test the pointer. The pointer
    // leads into root and holds as long as the document does.
    template <class List>
    bool Array(const json& root, const char* key, size_t limit, const json*& out)
    {
        out = nullptr;
        const auto list = root.find(key);
        if (list == root.end() || list->is_null())
            return true;
        if (!list->is_array())
            return Fail(fmt::format("'{}' is not an array", key));
        if (list->size() > limit)
            return Fail(fmt::format("{} {}, more than {}", list->size(), key, limit));
        out = &*list;
        return true;
    }

    // Reads the bones in file order and stores them in that order, so a bone's index is its place
    // in the list. Every parent index is smaller than the bone's own, which lets later code walk
    // the list once with parents first.
    bool Bones(const json& root)
    {
        const json* list = nullptr;
        if (!Array<BoneData>(root, "bones", SkeletonLimits::kMaxBones, list))
            return false;
        if (!list)
            return true;
        for (const json& item : *list)
        {
            if (!item.is_object())
                return Fail("a bone is not an object");
            BoneData bone;
            const std::optional<std::string> name = Text(item, "name");
            if (!name || name->empty())
                return Fail("a bone has no name");
            bone.name = *name;
            const std::string where = "bone " + bone.name;
            const std::optional<std::string> parent = Text(item, "parent");
            if (!parent)
                return Fail(where + ": 'parent' is not a name");
            // An empty or missing parent leaves the index at -1, which marks a root. A bone naming
            // itself fails like an unknown one, since its own name enters the map after this
            // lookup.
            if (!parent->empty())
            {
                const auto found = boneIndex.find(*parent);
                if (found == boneIndex.end())
                    return Fail(fmt::format("{}: parent {} is unknown or listed after it", where, *parent));
                bone.parent = found->second;
            }
            if (!Number(item, "x", 0.f, bone.x, where) || !Number(item, "y", 0.f, bone.y, where) ||
                !Number(item, "rotation", 0.f, bone.rotation, where) ||
                !Number(item, "scaleX", 1.f, bone.scaleX, where) || !Number(item, "scaleY", 1.f, bone.scaleY, where) ||
                !Number(item, "shearX", 0.f, bone.shearX, where) || !Number(item, "shearY", 0.f, bone.shearY, where) ||
                !Number(item, "length", 0.f, bone.length, where) || !Bool(item, "skin", false, bone.skinRequired, where))
                return false;
            std::string inherit;
            // Files may call this member "inherit" or "transform". The first is taken when present
            // and the second is looked at otherwise; with neither, the name is empty and the mode
            // is normal.
            if (!Name(item, item.contains("inherit") ? "inherit" : "transform", inherit, where))
                return false;
            // The position in this table is cast straight to Inherit, so the order must match the
            // enum's values: "noScale" sits at 3, the value of Inherit::NoScale.
            static const char* const kInherits[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                                    "noScaleOrReflection"};
            const auto mode = std::find(std::begin(kInherits), std::end(kInherits), inherit);
            if (!inherit.empty() && mode == std::end(kInherits))
                return Fail(fmt::format("{}: unknown inherit mode {}", where, inherit));
            bone.inherit = inherit.empty() ? Inherit::Normal : Inherit(mode - std::begin(kInherits));
            // The map takes the size of the list before the push, which is the index the bone is
            // about to get. A second bone of the same name fails, as names in constraints and keys
            // could not tell the two apart.
            if (!boneIndex.emplace(bone.name, int32_t(data.bones.size())).second)
                return Fail(where + ": listed twice");
            data.bones.push_back(std::move(bone));
        }
        return true;
    }

    // Runs after Bones, because each slot must name a bone already in the map. The file's order is
    // kept: it is the setup draw order, and a slot's index is used by skins, path constraints and
    // timelines.
    bool Slots(const json& root)
    {
        const json* list = nullptr;
        if (!Array<SlotData>(root, "slots", SkeletonLimits::kMaxSlots, list))
            return false;
        if (!list)
            return true;
        for (const json& item : *list)
        {
            if (!item.is_object())
                return Fail("a slot is not an object");
            SlotData slot;
            const std::optional<std::string> name = Text(item, "name");
            if (!name || name->empty())
                return Fail("a slot has no name");
            // A slot in editor folders keeps its whole name ("face/ear"), as skins and keys
            // name it.
            slot.name = *name;
            const std::string where = "slot " + slot.name;
            const std::optional<std::string> bone = Text(item, "bone");
            // A 'bone' of the wrong type is treated like an unknown name: both end up at the end
            // iterator and share one failure message, with an empty name in the first case.
            const auto found = bone ? boneIndex.find(*bone) : boneIndex.end();
            if (found == boneIndex.end())
                return Fail(fmt::format("{}: bone {} is unknown", where, bone.value_or("")));
            slot.bone = found->second;
            if (!Name(item, "attachment", slot.attachmentName, where) || !ColorOf(item, "color", slot.color, where))
                return false;
            // The presence of the member switches the dark tint on, since its colour alone cannot
            // say so: black is both the default and a colour a file may ask for.
            slot.hasDarkColor = item.contains("dark");
            if (slot.hasDarkColor && !ColorOf(item, "dark", slot.darkColor, where))
                return false;
            // The dark colour carries no alpha of its own. An eight-digit value would have set
            // one, so it is put back to 1, and equal skeletons compare equal whatever those digits
            // were.
            slot.darkColor.a = 1.f;
            const std::optional<std::string> blend = Text(item, "blend");
            if (!blend)
                return Fail(where + ": 'blend' is not a name");
            // Any other name, the empty one included, is drawn as normal.
            if (*blend == "additive")
                slot.blend = SlotBlend::Additive;
            else if (*blend == "multiply")
                slot.blend = SlotBlend::Multiply;
            else if (*blend == "screen")
                slot.blend = SlotBlend::Screen;
            else
                slot.blend = SlotBlend::Normal;
            if (!slotIndex.emplace(slot.name, int32_t(data.slots.size())).second)
                return Fail(where + ": listed twice");
            data.slots.push_back(std::move(slot));
        }
        return true;
    }

    // Resolves a list of bone names to indices, keeping their order, which matters for an IK
    // constraint whose bones go parent first. An absent member succeeds and adds nothing.
    bool BoneNames(const json& item, const char* key, std::vector<int32_t>& out, std::string_view where)
    {
        const auto list = item.find(key);
        if (list == item.end())
            return true;
        if (!list->is_array() || list->size() > SkeletonLimits::kMaxBones)
            return Fail(fmt::format("{}: '{}' is not a list of bones", where, key));
        for (const json& name : *list)
        {
            int32_t index = 0;
            // Two failures meet here. Bone has already named the unknown bone, and that reason is
            // kept; for an entry that is not text nothing is set yet, so the general message is
            // given.
            if (!name.is_string() || !Bone(name.get<std::string>(), index, where))
                return reader._error.empty() ? Fail(fmt::format("{}: '{}' is not a list of bones", where, key)) : false;
            out.push_back(index);
        }
        return true;
    }

    // Name, order and skin flag of a constraint.
    template <class Data>
    bool ConstraintBase(const json& item, Data& c, const char* kind, std::string& where)
    {
        // Fills where for the caller as well, so it must be the first call in each chain of reads:
        // the later ones use that text in their messages. The parameter is an output, empty when
        // passed in.
        if (!item.is_object())
            return Fail(fmt::format("a {} constraint is not an object", kind));
        if (!Name(item, "name", c.name, kind))
            return false;
        where = fmt::format("{} constraint {}", kind, c.name);
        return Integer(item, "order", 0, c.order, where) && Bool(item, "skin", false, c.skinRequired, where);
    }

    // Reads the four kinds one after the other into their own lists; an index is therefore a place
    // within one kind. Each read is a chain of || that stops at the first failure, and its
    // left-to-right order is relied on: a target's name is read before it is looked up, and mixX
    // before it serves as the default of mixY.
    bool Constraints(const json& root)
    {
        const json* list = nullptr;
        if (!Array<int>(root, "ik", SkeletonLimits::kMaxConstraints, list))
            return false;
        // A missing list becomes an empty array, so the loop needs no test of its own. The
        // conditional expression yields a temporary copy, which the range-based for keeps alive
        // until the loop ends.
        for (const json& item : list ? *list : json::array())
        {
            IkConstraintData c;
            std::string where;
            std::string target;
            bool bendPositive = true;
            if (!ConstraintBase(item, c, "IK", where) || !BoneNames(item, "bones", c.bones, where) ||
                !Name(item, "target", target, where) || !Bone(target, c.target, where) ||
                !Number(item, "mix", 1.f, c.mix, where) || !Number(item, "softness", 0.f, c.softness, where) ||
                !Bool(item, "bendPositive", true, bendPositive, where) ||
                !Bool(item, "compress", false, c.compress, where) || !Bool(item, "stretch", false, c.stretch, where) ||
                !Bool(item, "uniform", false, c.uniform, where))
                return false;
            // The file holds a flag and the data a sign: true, the default, gives 1 and false
            // gives -1.
            c.bendDirection = bendPositive ? 1 : -1;
            data.ik.push_back(std::move(c));
        }
        if (!Array<int>(root, "transform", SkeletonLimits::kMaxConstraints, list))
            return false;
        // This kind's defaults are neutral offsets of 0 and full mixes of 1. mixY and mixScaleY
        // fall back to the values just read for mixX and mixScaleX, so a constraint with mixX 0.5
        // and no mixY gets 0.5 for both.
        for (const json& item : list ? *list : json::array())
        {
            TransformConstraintData c;
            std::string where;
            std::string target;
            if (!ConstraintBase(item, c, "transform", where) || !BoneNames(item, "bones", c.bones, where) ||
                !Name(item, "target", target, where) || !Bone(target, c.target, where) ||
                !Bool(item, "local", false, c.local, where) || !Bool(item, "relative", false, c.relative, where) ||
                !Number(item, "rotation", 0.f, c.offsetRotation, where) || !Number(item, "x", 0.f, c.offsetX, where) ||
                !Number(item, "y", 0.f, c.offsetY, where) || !Number(item, "scaleX", 0.f, c.offsetScaleX, where) ||
                !Number(item, "scaleY", 0.f, c.offsetScaleY, where) ||
                !Number(item, "shearY", 0.f, c.offsetShearY, where) ||
                !Number(item, "mixRotate", 1.f, c.mixRotate, where) || !Number(item, "mixX", 1.f, c.mixX, where) ||
                !Number(item, "mixY", c.mixX, c.mixY, where) || !Number(item, "mixScaleX", 1.f, c.mixScaleX, where) ||
                !Number(item, "mixScaleY", c.mixScaleX, c.mixScaleY, where) ||
                !Number(item, "mixShearY", 1.f, c.mixShearY, where))
                return false;
            data.transform.push_back(std::move(c));
        }
        if (!Array<int>(root, "path", SkeletonLimits::kMaxConstraints, list))
            return false;
        for (const json& item : list ? *list : json::array())
        {
            PathConstraintData c;
            std::string where;
            std::string target;
            std::string position;
            std::string spacing;
            std::string rotate;
            // Unlike the IK and transform kinds, the target here is a slot and not a bone, so it
            // is resolved with Slot and may be given without its editor folders.
            if (!ConstraintBase(item, c, "path", where) || !BoneNames(item, "bones", c.bones, where) ||
                !Name(item, "target", target, where) || !Slot(target, c.target, where) ||
                !Name(item, "positionMode", position, where) || !Name(item, "spacingMode", spacing, where) ||
                !Name(item, "rotateMode", rotate, where) || !Number(item, "rotation", 0.f, c.offsetRotation, where) ||
                !Number(item, "position", 0.f, c.position, where) || !Number(item, "spacing", 0.f, c.spacing, where) ||
                !Number(item, "mixRotate", 1.f, c.mixRotate, where) || !Number(item, "mixX", 1.f, c.mixX, where) ||
                !Number(item, "mixY", c.mixX, c.mixY, where))
                return false;
            if (!position.empty() && position != "fixed" && position != "percent")
                return Fail(fmt::format("{}: unknown position mode {}", where, position));
            // By now the name is "fixed", "percent" or empty, so everything but "fixed" means
            // percent, the default.
            c.positionMode = position == "fixed" ? PositionMode::Fixed : PositionMode::Percent;
            static const char* const kSpacings[] = {"length", "fixed", "percent", "proportional"};
            static const char* const kRotates[] = {"tangent", "chain", "chainScale"};
            // An absent mode is an empty text, which matches no table entry; it is let through by
            // the test below and then given the first mode. The tables' order must follow
            // SpacingMode and RotateMode, since the position is cast to them.
            const auto s = std::find(std::begin(kSpacings), std::end(kSpacings), spacing);
            const auto r = std::find(std::begin(kRotates), std::end(kRotates), rotate);
            if ((!spacing.empty() && s == std::end(kSpacings)) || (!rotate.empty() && r == std::end(kRotates)))
                return Fail(fmt::format("{}: unknown spacing or rotate mode", where));
            c.spacingMode = spacing.empty() ? SpacingMode::Length : SpacingMode(s - std::begin(kSpacings));
            c.rotateMode = rotate.empty() ? RotateMode::Tangent : RotateMode(r - std::begin(kRotates));
            data.path.push_back(std::move(c));
        }
        if (!Array<int>(root, "physics", SkeletonLimits::kMaxConstraints, list))
            return false;
        for (const json& item : list ? *list : json::array())
        {
            PhysicsConstraintData c;
            std::string where;
            std::string bone;
            float fps = 60.f;
            float mass = 1.f;
            if (!ConstraintBase(item, c, "physics", where) || !Name(item, "bone", bone, where) ||
                !Bone(bone, c.bone, where) || !Number(item, "x", 0.f, c.x, where) || !Number(item, "y", 0.f, c.y, where) ||
                !Number(item, "rotate", 0.f, c.rotate, where) || !Number(item, "scaleX", 0.f, c.scaleX, where) ||
                !Number(item, "shearX", 0.f, c.shearX, where) || !Number(item, "limit", 5000.f, c.limit, where) ||
                !Number(item, "fps", 60.f, fps, where) || !Number(item, "inertia", 1.f, c.inertia, where) ||
                !Number(item, "strength", 100.f, c.strength, where) ||
                !Number(item, "damping", 1.f, c.damping, where) || !Number(item, "mass", 1.f, mass, where) ||
                !Number(item, "wind", 0.f, c.wind, where) || !Number(item, "gravity", 0.f, c.gravity, where) ||
                !Number(item, "mix", 1.f, c.mix, where) ||
                !Bool(item, "inertiaGlobal", false, c.inertiaGlobal, where) ||
                !Bool(item, "strengthGlobal", false, c.strengthGlobal, where) ||
                !Bool(item, "dampingGlobal", false, c.dampingGlobal, where) ||
                !Bool(item, "massGlobal", false, c.massGlobal, where) ||
                !Bool(item, "windGlobal", false, c.windGlobal, where) ||
                !Bool(item, "gravityGlobal", false, c.gravityGlobal, where) ||
                !Bool(item, "mixGlobal", false, c.mixGlobal, where))
                return false;
            // Both are divided by just below, so zero has to be refused, and a negative value
            // would give a step or mass that runs backwards.
            if (fps <= 0.f || mass <= 0.f)
                return Fail(where + ": 'fps' and 'mass' must be above 0");
            // The file gives steps per second and mass; the data holds their inverses. The default
            // 60 gives a step of 1/60 s, worked out as a double to match the field, and a mass of
            // 2 gives 0.5.
            c.step = 1.0 / double(fps);
            c.massInverse = 1.f / mass;
            data.physics.push_back(std::move(c));
        }
        return true;
    }

    // Vertices of a vertex attachment with count vertices: x, y each, or weighted lists.
    bool Vertices(const json& item, size_t count, Attachment& attachment, const std::string& where)
    {
        const auto list = item.find("vertices");
        if (list == item.end() || !list->is_array())
            return Fail(where + ": 'vertices' is not an array");
        // The vertex count is charged along with the list, because worldVerticesLength comes from
        // it and not from the numbers present. The limit is tested before the count is doubled and
        // narrowed to 32 bits, and before memory is reserved.
        vertexNumbers += list->size() + count;
        if (vertexNumbers > SkeletonLimits::kMaxVertexNumbers)
            return Fail(fmt::format("more than {} vertex numbers", SkeletonLimits::kMaxVertexNumbers));
        attachment.worldVerticesLength = int32_t(count * 2);
        std::vector<float> numbers;
        numbers.reserve(list->size());
        for (const json& n : *list)
        {
            if (!n.is_number() || !std::isfinite(n.get<double>()) || !std::isfinite(float(n.get<double>())))
                return Fail(where + ": a vertex is not a finite number");
            numbers.push_back(float(n.get<double>()));
        }
        // The list's length alone tells the two layouts apart. Two numbers per vertex means plain
        // x, y; a weighted vertex with at least one bone takes five or more (a bone count, then
        // index, x, y and weight per bone), so such lists are longer than count * 2.
        if (numbers.size() == count * 2)
        {
            attachment.vertices = std::move(numbers);
            return true;
        }
        // The index has no step in the loop header, since a vertex takes a varying number of
        // entries. For 2, 4, 10, 0, 0.75, 5, -3, 1, 0.25 the bones become 2, 4, 5 and the vertices
        // 10, 0, 0.75, -3, 1, 0.25, with i ending at 9.
        for (size_t i = 0; i < numbers.size();)
        {
            const float boneCount = numbers[i++];
            // The conditions are ordered: the count is shown to be neither negative nor above the
            // bone limit before it is cast and multiplied by 4. The last one makes sure all four
            // numbers per bone are there, so the inner loop can index without tests.
            if (boneCount < 0.f || boneCount > float(SkeletonLimits::kMaxBones) || boneCount != std::floor(boneCount) ||
                i + size_t(boneCount) * 4 > numbers.size())
                return Fail(where + ": the weighted vertices end early");
            attachment.bones.push_back(int32_t(boneCount));
            for (int32_t k = 0; k < int32_t(boneCount); ++k, i += 4)
            {
                // The upper bound keeps the cast to int32 in range. A fraction is refused and not
                // cut off, as it points to a list read out of step.
                if (numbers[i] < 0.f || numbers[i] != std::floor(numbers[i]) || numbers[i] > 1e9f)
                    return Fail(where + ": a vertex bone index is not an index");
                attachment.bones.push_back(int32_t(numbers[i]));
                attachment.vertices.insert(attachment.vertices.end(), {numbers[i + 1], numbers[i + 2], numbers[i + 3]});
            }
        }
        return true;
    }

    // Appends to out and does not clear it, so a caller using one vector for two lists must empty
    // it in between. An absent list succeeds and adds nothing. The list is charged against the
    // shared total before its numbers are copied.
    bool FloatList(const json& item, const char* key, std::vector<float>& out, const std::string& where)
    {
        const auto list = item.find(key);
        if (list == item.end())
            return true;
        if (!list->is_array())
            return Fail(fmt::format("{}: '{}' is not an array", where, key));
        vertexNumbers += list->size();
        if (vertexNumbers > SkeletonLimits::kMaxVertexNumbers)
            return Fail(fmt::format("more than {} vertex numbers", SkeletonLimits::kMaxVertexNumbers));
        for (const json& n : *list)
        {
            if (!n.is_number() || !std::isfinite(n.get<double>()) || !std::isfinite(float(n.get<double>())))
                return Fail(fmt::format("{}: '{}' holds something that is not a finite number", where, key));
            out.push_back(float(n.get<double>()));
        }
        return true;
    }

    // Reads one entry of a skin into the slot's list. The members common to all kinds come first,
    // then the switch reads those of its type; a member that belongs to another kind is ignored.
    // The attachment is added at the very end, so a failed one never enters the skin. The slot
    // index must be valid and the skin's lists already sized.
    bool Attachment(Skin& skin, int32_t slot, const std::string& key, const json& item)
    {
        const std::string where = fmt::format("attachment {} of slot {}", key, data.slots[size_t(slot)].name);
        if (!item.is_object())
            return Fail(where + ": not an object");
        // Counted over all skins and slots, and tested before anything is built for the entry.
        if (++attachmentCount > SkeletonLimits::kMaxAttachments)
            return Fail(fmt::format("more than {} attachments", SkeletonLimits::kMaxAttachments));
        skeleton::Attachment a;
        std::string type;
        std::string shownName;
        if (!Name(item, "name", shownName, where) || !Name(item, "type", type, where) ||
            !Name(item, "path", a.path, where))
            return false;
        // The skin finds it (for the slot's setup, attachment and deform keys) by its key;
        // its own name, when it has one, names its region unless a path does.
        a.name = key;
        // With key "hat", name "hat-red" and no path, the skin finds the attachment as "hat" while
        // its path becomes "hat-red". An explicit path wins over both. With neither a name nor a
        // path, the path stays empty.
        if (a.path.empty() && shownName != key)
            a.path = shownName;
        // Another table whose order is the enum's: "linkedmesh" at position 3 becomes
        // AttachmentType::LinkedMesh. A missing type means a region; an unknown one fails, since
        // the members to read depend on it.
        static const char* const kTypes[] = {"region", "boundingbox", "mesh", "linkedmesh", "path", "point", "clipping"};
        const auto found = std::find(std::begin(kTypes), std::end(kTypes), type);
        if (!type.empty() && found == std::end(kTypes))
            return Fail(fmt::format("{}: unknown type {}", where, type));
        a.type = type.empty() ? AttachmentType::Region : AttachmentType(found - std::begin(kTypes));
        const auto sequence = item.find("sequence");
        if (sequence != item.end() && !sequence->is_null())
        {
            if (!sequence->is_object())
                return Fail(where + ": 'sequence' is not an object");
            // A sequence without a count keeps 0, which the data takes as having no sequence. The
            // numbering starts at 1 unless the file says otherwise, while the setup index counts
            // from 0.
            Sequence& q = a.sequence;
            if (!Integer(*sequence, "count", 0, q.count, where) || !Integer(*sequence, "start", 1, q.start, where) ||
                !Integer(*sequence, "digits", 0, q.digits, where) ||
                !Integer(*sequence, "setup", 0, q.setupIndex, where))
                return false;
        }
        // Bounding boxes, paths, points and clippings have a colour only for the editor to
        // draw their outline in: not drawn here, so left at white as the binary reader does.
        if ((a.type == AttachmentType::Region || a.IsMesh()) && !ColorOf(item, "color", a.color, where))
            return false;
        float vertexCount = 0.f;
        switch (a.type)
        {
        case AttachmentType::Region:
            if (!Number(item, "x", 0.f, a.x, where) || !Number(item, "y", 0.f, a.y, where) ||
                !Number(item, "rotation", 0.f, a.rotation, where) || !Number(item, "scaleX", 1.f, a.scaleX, where) ||
                !Number(item, "scaleY", 1.f, a.scaleY, where) || !Number(item, "width", 0.f, a.width, where) ||
                !Number(item, "height", 0.f, a.height, where))
                return false;
            break;
        case AttachmentType::Mesh:
        {
            // The texture coordinates must be read before the vertices: a mesh states no vertex
            // count, so it is taken as half the number of coordinates. Eight coordinates mean 4
            // vertices, and then a 'vertices' list of 8 numbers is unweighted.
            if (!FloatList(item, "uvs", a.regionUVs, where) || !Number(item, "width", 0.f, a.width, where) ||
                !Number(item, "height", 0.f, a.height, where) || !Integer(item, "hull", 0, a.hullLength, where))
                return false;
            // Tested before the doubling below, so the product cannot overflow. The file counts
            // hull vertices and the data counts their numbers, so 4 is stored as 8.
            if (a.hullLength < 0 || size_t(a.hullLength) > SkeletonLimits::kMaxVertexNumbers / 2)
                return Fail(fmt::format("{}: 'hull' is out of range", where));
            a.hullLength *= 2;
            if (!Vertices(item, a.regionUVs.size() / 2, a, where))
                return false;
            std::vector<float> numbers;
            if (!FloatList(item, "triangles", numbers, where))
                return false;
            for (const float n : numbers)
            {
                // Indices pass through float lists, which is exact here: a float holds every whole
                // number up to 65535. The range is tested before the cast, which would otherwise
                // wrap or be undefined.
                if (n < 0.f || n > 65535.f || n != std::floor(n))
                    return Fail(where + ": a triangle vertex is not a 16-bit index");
                a.triangles.push_back(uint16_t(n));
            }
            // FloatList appends, so without this the triangles would also show up as edges.
            numbers.clear();
            if (!FloatList(item, "edges", numbers, where))
                return false;
            // Edges are nonessential, so an odd value is clamped into range instead of failing the
            // read. The upper bound keeps the cast within int32.
            for (const float n : numbers)
                a.edges.push_back(int32_t(std::clamp(n, 0.f, 1e9f)));
            break;
        }
        case AttachmentType::LinkedMesh:
            // The parent is kept by name and not looked up here, because it may come later in this
            // skin or belong to a skin not read yet. An empty skin name stands for the default
            // skin.
            if (!Name(item, "parent", a.parentMesh, where) || !Name(item, "skin", a.parentSkin, where) ||
                !Bool(item, "timelines", item.value("deform", true), a.inheritTimelines, where) ||
                !Number(item, "width", 0.f, a.width, where) || !Number(item, "height", 0.f, a.height, where))
                return false;
            break;
        case AttachmentType::BoundingBox:
        case AttachmentType::Clipping:
        case AttachmentType::Path:
        {
            if (!Number(item, "vertexCount", 0.f, vertexCount, where))
                return false;
            // Checked as a float before the cast to size_t, which would be undefined for a
            // negative number.
            if (vertexCount < 0.f || vertexCount > float(SkeletonLimits::kMaxVertexNumbers))
                return Fail(where + ": 'vertexCount' is out of range");
            if (!Vertices(item, size_t(vertexCount), a, where))
                return false;
            if (a.type == AttachmentType::Path &&
                (!Bool(item, "closed", false, a.closed, where) ||
                 !Bool(item, "constantSpeed", true, a.constantSpeed, where) ||
                 !FloatList(item, "lengths", a.lengths, where)))
                return false;
            // The slot list is complete by now, so the end slot can be resolved at once. Without
            // an 'end' the index stays at -1, and clipping runs to the last slot.
            if (a.type == AttachmentType::Clipping)
            {
                std::string end;
                if (!Name(item, "end", end, where))
                    return false;
                if (!end.empty() && !Slot(end, a.endSlot, where))
                    return false;
            }
            break;
        }
        case AttachmentType::Point:
            if (!Number(item, "x", 0.f, a.x, where) || !Number(item, "y", 0.f, a.y, where) ||
                !Number(item, "rotation", 0.f, a.rotation, where))
                return false;
            break;
        }
        skin.attachments[size_t(slot)].push_back(std::move(a));
        return true;
    }

    // Walks slot name, then attachment key. The library's default object type keeps its keys
    // sorted, so one slot object's entries arrive in name order and not in file order, the order
    // Skin asks for in its lists.
    bool SkinAttachments(Skin& skin, const json& attachments)
    {
        if (!attachments.is_object())
            return Fail(fmt::format("skin {}: 'attachments' is not an object", skin.name));
        for (const auto& [slotName, entries] : attachments.items())
        {
            // FindSlot is used instead of Slot so that the message can name the skin. The index it
            // gives is also an index into skin.attachments, which Skins sized to the slot count.
            const int32_t slot = FindSlot(slotName);
            if (slot < 0)
                return Fail(fmt::format("skin {}: slot {} is unknown", skin.name, slotName));
            if (!entries.is_object())
                return Fail(fmt::format("skin {}: the attachments of slot {} are not an object", skin.name, slotName));
            for (const auto& [name, item] : entries.items())
                if (!Attachment(skin, slot, name, item))
                    return false;
        }
        return true;
    }

    // Turns the names a skin lists into indices within one kind of constraint, so it needs
    // Constraints to have run. List is the vector for that kind, and the position found in it is
    // the index stored.
    template <class List>
    bool ConstraintNames(const json& skin, const char* key, const List& list, std::vector<int32_t>& out,
                         const std::string& where)
    {
        const auto names = skin.find(key);
        if (names == skin.end())
            return true;
        if (!names->is_array())
            return Fail(fmt::format("{}: '{}' is not a list of names", where, key));
        for (const json& name : *names)
        {
            // An entry that is not text matches nothing, so it ends in the same failure as an
            // unknown name.
            const auto it = std::find_if(list.begin(), list.end(), [&name](const auto& c) {
                return name.is_string() && c.name == name.get<std::string>();
            });
            if (it == list.end())
                return Fail(fmt::format("{}: '{}' names an unknown constraint", where, key));
            out.push_back(int32_t(it - list.begin()));
        }
        return true;
    }

    // Handles two layouts: an object that maps skin names to attachments, and an array of objects
    // that also list the bones and constraints a skin brings. In both, the lists per slot are
    // sized before attachments are read, since those are stored by slot index.
    bool Skins(const json& root)
    {
        const auto skins = root.find("skins");
        if (skins == root.end())
            return true;
        if (skins->is_object())
        {
            // The older shape: skin name -> attachments.
            for (const auto& [name, attachments] : skins->items())
            {
                // The reference stays valid for the whole pass because nothing called from here
                // adds to data.skins; a further emplace_back could move the skins in memory.
                Skin& skin = data.skins.emplace_back();
                skin.name = name;
                skin.attachments.resize(data.slots.size());
                if (!SkinAttachments(skin, attachments))
                    return false;
            }
            return true;
        }
        if (!skins->is_array())
            return Fail("'skins' is neither an array nor an object");
        if (skins->size() > SkeletonLimits::kMaxSkins)
            return Fail(fmt::format("{} skins, more than {}", skins->size(), SkeletonLimits::kMaxSkins));
        for (const json& item : *skins)
        {
            if (!item.is_object())
                return Fail("a skin is not an object");
            Skin& skin = data.skins.emplace_back();
            skin.attachments.resize(data.slots.size());
            if (!Name(item, "name", skin.name, "a skin"))
                return false;
            const std::string where = "skin " + skin.name;
            // These names are looked up in the constraint lists, which is why Read puts
            // Constraints ahead of Skins.
            if (!BoneNames(item, "bones", skin.bones, where) || !ConstraintNames(item, "ik", data.ik, skin.ik, where) ||
                !ConstraintNames(item, "transform", data.transform, skin.transform, where) ||
                !ConstraintNames(item, "path", data.path, skin.path, where) ||
                !ConstraintNames(item, "physics", data.physics, skin.physics, where))
                return false;
            const auto found = item.find("attachments");
            if (found != item.end() && !SkinAttachments(skin, *found))
                return false;
        }
        return true;
    }

    // Stores the events with the values their keys start from. The object is walked in sorted name
    // order, and that order fixes the indices event keys refer to, whatever order the file was
    // written in.
    bool Events(const json& root)
    {
        const auto events = root.find("events");
        if (events == root.end())
            return true;
        if (!events->is_object())
            return Fail("'events' is not an object");
        if (events->size() > SkeletonLimits::kMaxEvents)
            return Fail(fmt::format("{} events, more than {}", events->size(), SkeletonLimits::kMaxEvents));
        for (const auto& [name, item] : events->items())
        {
            EventData event;
            event.name = name;
            const std::string where = "event " + name;
            if (!item.is_object())
                return Fail(where + ": not an object");
            if (!Integer(item, "int", 0, event.intValue, where) || !Number(item, "float", 0.f, event.floatValue, where) ||
                !Name(item, "string", event.stringValue, where) || !Name(item, "audio", event.audioPath, where) ||
                !Number(item, "volume", 1.f, event.volume, where) || !Number(item, "balance", 0.f, event.balance, where))
                return false;
            data.events.push_back(std::move(event));
        }
        return true;
    }

    // Charges a timeline's keys to the document's total. It is called before the keys are copied,
    // so an oversized list stops the read before it takes up memory.
    bool Count(size_t keys)
    {
        keyCount += keys;
        if (keyCount > SkeletonLimits::kMaxKeys)
            return Fail(fmt::format("more than {} keys", SkeletonLimits::kMaxKeys));
        return true;
    }

    // The key's curve to the next key: "stepped", Bézier handles (4 per curved value) or linear.
    bool Curve(const json& key, Timeline& timeline, const std::string& where)
    {
        // Must be called once per key, in key order, and before the key is counted elsewhere: it
        // adds exactly one entry to curves, and the size of curves is taken as the index of the
        // key at hand.
        const auto curve = key.find("curve");
        if (curve == key.end() || curve->is_null())
        {
            timeline.curves.push_back(CurveType::Linear);
            return true;
        }
        if (curve->is_string())
        {
            const std::string text = curve->get<std::string>();
            if (text != "stepped" && text != "linear")
                return Fail(fmt::format("{}: unknown curve {}", where, text));
            timeline.curves.push_back(text == "stepped" ? CurveType::Stepped : CurveType::Linear);
            return true;
        }
        // Four numbers per curved value, two handles with a time and a value each. A timeline with
        // two curved values needs 8; a deform timeline has one curve for all its vertices and
        // needs 4. A longer list is accepted and its surplus left unread.
        const size_t wanted = size_t(timeline.curveStride) * 4;
        if (!curve->is_array() || curve->size() < wanted)
        {
            // A lone number (an older single handle) or too short a list plays linear.
            Skip("curves that are neither stepped nor full Bézier handles (played linear)");
            timeline.curves.push_back(CurveType::Linear);
            return true;
        }
        // Beziers are stored for every key so their place follows from the key's index.
        timeline.beziers.resize(timeline.curves.size() * wanted, 0.f);
        // The handles now land at the key's own place. With 8 numbers per key, if key 2 is the
        // first Bézier key, the resize puts 16 zeros in front and its handles take positions 16 to
        // 23; a Bézier key right after it needs no filling.
        for (size_t i = 0; i < wanted; ++i)
        {
            const json& n = (*curve)[i];
            if (!n.is_number() || !std::isfinite(n.get<double>()) || !std::isfinite(float(n.get<double>())))
                return Fail(where + ": a curve handle is not a finite number");
            timeline.beziers.push_back(float(n.get<double>()));
        }
        timeline.curves.push_back(CurveType::Bezier);
        return true;
    }

    // Keys with the given value names and defaults.
    bool Keys(const json& keys, Timeline& timeline, std::initializer_list<TimelineField> fields,
              const std::string& where)
    {
        // Lets callers write the fields in braces while one implementation does the work. The span
        // points into the caller's list, which lives until the call returns, so it must not be
        // stored.
        return Keys(keys, timeline, std::span<const TimelineField>(fields.begin(), fields.size()), where);
    }

    // Reads keys that hold plain numbers, one value per field and in the fields' order, and treats
    // all of them as curved by setting both strides to the field count. A timeline with stepped
    // extras has to widen stride afterwards, as the IK one does. Each key adds one time, one value
    // per field and one curve, which keeps the arrays in step.
    bool Keys(const json& keys, Timeline& timeline, std::span<const TimelineField> fields, const std::string& where)
    {
        if (!keys.is_array())
            return Fail(where + ": the keys are not an array");
        if (!Count(keys.size()))
            return false;
        timeline.stride = int32_t(fields.size());
        timeline.curveStride = int32_t(fields.size());
        // Starting below zero lets a first key at 0 pass. The test below refuses a step back in
        // time but allows two keys at the same time.
        float previous = -1.f;
        for (const json& key : keys)
        {
            if (!key.is_object())
                return Fail(where + ": a key is not an object");
            float time = 0.f;
            if (!Number(key, "time", 0.f, time, where))
                return false;
            if (time < previous)
                return Fail(where + ": keys are not in time order");
            previous = time;
            timeline.times.push_back(time);
            // A missing value takes the field's default and not the previous key's value.
            for (const auto& [name, fallback] : fields)
            {
                float value = 0.f;
                if (!Number(key, name, fallback, value, where))
                    return false;
                timeline.values.push_back(value);
            }
            if (!Curve(key, timeline, where))
                return false;
        }
        // Missing trailing curves are linear.
        PadBeziers(timeline);
        return true;
    }

    // The counterpart of Keys for colours written as hex text. It does not set the strides, so the
    // timeline must arrive with them matching its type; Curve relies on curveStride to know how
    // many handles to expect.
    bool ColorKeys(const json& keys, Timeline& timeline, const std::string& where)
    {
        if (!keys.is_array())
            return Fail(where + ": the keys are not an array");
        if (!Count(keys.size()))
            return false;
        const bool two = timeline.type == TimelineType::Rgba2 || timeline.type == TimelineType::Rgb2;
        const bool alpha = timeline.type == TimelineType::Rgba || timeline.type == TimelineType::Rgba2;
        float previous = -1.f;
        for (const json& key : keys)
        {
            if (!key.is_object())
                return Fail(where + ": a key is not an object");
            float time = 0.f;
            if (!Number(key, "time", 0.f, time, where))
                return false;
            if (time < previous)
                return Fail(where + ": keys are not in time order");
            previous = time;
            // Made anew for each key, so a key that leaves out its main colour gets opaque white
            // and nothing from the key before.
            Color light;
            Color dark;
            if (!ColorOf(key, two ? "light" : "color", light, where) || (two && !ColorOf(key, "dark", dark, where)))
                return false;
            timeline.times.push_back(time);
            // The values go in a fixed order: light red, green and blue, then alpha for the types
            // that have it, then the dark colour. That makes 4 numbers for Rgba, 3 for Rgb, 7 for
            // Rgba2 and 6 for Rgb2.
            timeline.values.insert(timeline.values.end(), {light.r, light.g, light.b});
            if (alpha)
                timeline.values.push_back(light.a);
            if (two)
                timeline.values.insert(timeline.values.end(), {dark.r, dark.g, dark.b});
            if (!Curve(key, timeline, where))
                return false;
        }
        PadBeziers(timeline);
        return true;
    }

    // Walks bone name, then timeline kind, and adds one timeline for each kind found. The kind's
    // table entry decides how the keys are read: one value for rotate, modes for inherit and the
    // entry's own fields for the rest.
    bool BoneTimelines(Animation& animation, const json& bones)
    {
        if (!bones.is_object())
            return Fail(fmt::format("animation {}: 'bones' is not an object", animation.name));
        for (const auto& [boneName, timelines] : bones.items())
        {
            const std::string where = fmt::format("animation {}, bone {}", animation.name, boneName);
            const auto found = boneIndex.find(boneName);
            if (found == boneIndex.end())
                return Fail(where + ": the bone is unknown");
            if (!timelines.is_object())
                return Fail(where + ": not an object");
            for (const auto& [kind, keys] : timelines.items())
            {
                const TimelineKind* shape = FindTimelineKind(BoneTimelineKinds(), kind);
                if (!shape)
                    return Fail(fmt::format("{}: unknown timeline {}", where, kind));
                Timeline timeline = StartTimeline(*shape, found->second);
                bool read = true;
                if (shape->type == TimelineType::Rotate)
                {
                    // Older exports name the value "angle".
                    const bool angle = keys.is_array() && !keys.empty() && keys[0].is_object() &&
                                       keys[0].contains("angle") && !keys[0].contains("value");
                    // The first key alone decides the name for the whole timeline; a later key
                    // without that name reads as 0. When both names are present in the first key,
                    // "value" is used.
                    read = Keys(keys, timeline, {{angle ? "angle" : "value", 0.f}}, where);
                }
                else if (shape->type != TimelineType::Inherit)
                    read = Keys(keys, timeline, shape->Fields(), where);
                else
                {
                    // Count sets its own reason when the total is exceeded, so the message about
                    // the array is given only when no reason is there yet.
                    if (!keys.is_array() || !Count(keys.size()))
                        return reader._error.empty() ? Fail(where + ": the keys are not an array") : false;
                    static const char* const kInherits[] = {"normal", "onlyTranslation", "noRotationOrReflection",
                                                            "noScale", "noScaleOrReflection"};
                    for (const json& key : keys)
                    {
                        float time = 0.f;
                        std::string mode;
                        if (!key.is_object() || !Number(key, "time", 0.f, time, where) ||
                            !Name(key, "inherit", mode, where))
                            return reader._error.empty() ? Fail(where + ": a key is not an object") : false;
                        const auto m = std::find(std::begin(kInherits), std::end(kInherits), mode);
                        timeline.times.push_back(time);
                        // The mode is stored as a number, its position in the table, to fit the
                        // values array: "noScale" becomes 3. A key without a mode becomes 0, the
                        // normal one. Modes cannot be blended, hence the stepped curve.
                        timeline.values.push_back(m == std::end(kInherits) ? 0.f : float(m - std::begin(kInherits)));
                        timeline.curves.push_back(CurveType::Stepped);
                    }
                }
                if (!read)
                    return false;
                animation.timelines.push_back(std::move(timeline));
            }
        }
        return true;
    }

    // Walks slot name, then timeline kind. Attachment keys hold names, alpha keys plain numbers
    // and the remaining kinds colours, so each of the three has its own reading.
    bool SlotTimelines(Animation& animation, const json& slots)
    {
        if (!slots.is_object())
            return Fail(fmt::format("animation {}: 'slots' is not an object", animation.name));
        for (const auto& [slotName, timelines] : slots.items())
        {
            const std::string where = fmt::format("animation {}, slot {}", animation.name, slotName);
            const int32_t slot = FindSlot(slotName);
            if (slot < 0)
                return Fail(where + ": the slot is unknown");
            if (!timelines.is_object())
                return Fail(where + ": not an object");
            for (const auto& [kind, keys] : timelines.items())
            {
                // Older exports name rgba "color" and rgba2 "twoColor".
                const TimelineKind* shape = FindTimelineKind(
                    SlotTimelineKinds(), kind == "color" ? "rgba" : kind == "twoColor" ? "rgba2" : std::string_view(kind));
                if (!shape)
                    return Fail(fmt::format("{}: unknown timeline {}", where, kind));
                Timeline timeline = StartTimeline(*shape, slot);
                if (shape->type == TimelineType::Attachment)
                {
                    if (!keys.is_array())
                        return Fail(where + ": 'attachment' is not an array");
                    if (!Count(keys.size()))
                        return false;
                    for (const json& key : keys)
                    {
                        float time = 0.f;
                        if (!key.is_object())
                            return Fail(where + ": a key is not an object");
                        // An absent or null name gives an empty text, and that is a valid key: it
                        // hides the slot. Any other type fails below.
                        const std::optional<std::string> name = Text(key, "name");
                        if (!Number(key, "time", 0.f, time, where))
                            return false;
                        if (!name)
                            return Fail(where + ": an attachment key's 'name' is not a name");
                        timeline.times.push_back(time);
                        timeline.names.push_back(*name);
                        timeline.curves.push_back(CurveType::Stepped);
                    }
                    // Sorted by time, keeping the order of keys at one time.
                    std::vector<size_t> order(timeline.times.size());
                    for (size_t i = 0; i < order.size(); ++i)
                        order[i] = i;
                    // Positions are sorted instead of the keys themselves, so times and names can
                    // be moved by one and the same order. Times 0.5, 0, 0.5 give the positions 1,
                    // 0, 2: the two keys at 0.5 keep their order, and the later of them stays
                    // last.
                    std::stable_sort(order.begin(), order.end(),
                                     [&timeline](size_t a, size_t b) { return timeline.times[a] < timeline.times[b]; });
                    // Filled as a second timeline because the loop still reads the unsorted one;
                    // writing in place would overwrite entries not moved yet. The curves need no
                    // moving, as all of them are stepped.
                    Timeline sorted = timeline;
                    for (size_t i = 0; i < order.size(); ++i)
                    {
                        sorted.times[i] = timeline.times[order[i]];
                        sorted.names[i] = timeline.names[order[i]];
                    }
                    timeline = std::move(sorted);
                }
                else if (shape->type == TimelineType::Alpha)
                {
                    if (!Keys(keys, timeline, shape->Fields(), where))
                        return false;
                }
                else if (!ColorKeys(keys, timeline, where))
                    return false;
                animation.timelines.push_back(std::move(timeline));
            }
        }
        return true;
    }

    // Finds a constraint by name in the list of its kind and gives its position. If two share a
    // name, the first is taken.
    template <class List>
    bool ConstraintIndex(const List& list, const std::string& name, int32_t& out, const std::string& where)
    {
        const auto it = std::find_if(list.begin(), list.end(), [&name](const auto& c) { return c.name == name; });
        if (it == list.end())
            return Fail(fmt::format("{}: constraint {} is unknown", where, name));
        out = int32_t(it - list.begin());
        return true;
    }

    // Serves four kinds in two shapes. For ik and transform the constraint's name leads straight
    // to an array of keys; for path and physics it leads to an object with one array per timeline
    // kind, and so to several timelines.
    bool ConstraintTimelines(Animation& animation, const std::string& kind, const json& value)
    {
        const std::string where = fmt::format("animation {}, {}", animation.name, kind);
        if (!value.is_object())
            return Fail(where + ": not an object");
        for (const auto& [name, keys] : value.items())
        {
            if (kind == "ik" || kind == "transform")
            {
                Timeline timeline;
                if (kind == "ik")
                {
                    timeline.type = TimelineType::IkConstraint;
                    if (!ConstraintIndex(data.ik, name, timeline.index, where) ||
                        !Keys(keys, timeline, {{"mix", 1.f}, {"softness", 0.f}}, where))
                        return false;
                    // Bend direction, compress and stretch: stepped values after the two curved ones.
                    std::vector<float> values;
                    // Indexing keys by number is possible because Keys has already failed for
                    // anything but an array of objects. It left exactly two values per key, so key
                    // i has its mix at 2 * i and its softness at 2 * i + 1.
                    for (size_t i = 0; i < keys.size(); ++i)
                    {
                        bool bend = true;
                        bool compress = false;
                        bool stretch = false;
                        if (!Bool(keys[i], "bendPositive", true, bend, where) ||
                            !Bool(keys[i], "compress", false, compress, where) ||
                            !Bool(keys[i], "stretch", false, stretch, where))
                            return false;
                        values.insert(values.end(), {timeline.values[2 * i], timeline.values[2 * i + 1],
                                                     bend ? 1.f : -1.f, compress ? 1.f : 0.f, stretch ? 1.f : 0.f});
                    }
                    // Key 1 moves from positions 2 and 3 to positions 5 to 9. Only stride grows to
                    // 5: curveStride stays at the 2 set by Keys, so the handles already stored
                    // keep their places and the three flags have no curve.
                    timeline.values = std::move(values);
                    timeline.stride = 5;
                }
                else
                {
                    timeline.type = TimelineType::TransformConstraint;
                    if (!ConstraintIndex(data.transform, name, timeline.index, where) ||
                        !Keys(keys, timeline,
                              {{"mixRotate", 1.f}, {"mixX", 1.f}, {"mixY", 1.f}, {"mixScaleX", 1.f}, {"mixScaleY", 1.f},
                               {"mixShearY", 1.f}},
                              where))
                        return false;
                    // mixY and mixScaleY default to mixX and mixScaleX.
                    for (size_t i = 0; i < keys.size(); ++i)
                    {
                        // Keys can only give fixed defaults, so the value that depends on a
                        // neighbour is put in afterwards. In a group of six, mixX is at 1 and mixY
                        // at 2, mixScaleX at 3 and mixScaleY at 4: a key with mixX 0.3 and no mixY
                        // ends with 0.3 in both.
                        if (!keys[i].contains("mixY"))
                            timeline.values[6 * i + 2] = timeline.values[6 * i + 1];
                        if (!keys[i].contains("mixScaleY"))
                            timeline.values[6 * i + 4] = timeline.values[6 * i + 3];
                    }
                }
                animation.timelines.push_back(std::move(timeline));
                continue;
            }
            if (!keys.is_object())
                return Fail(where + ": not an object");
            // Stays at -1 for a physics entry with an empty name, which addresses the constraints
            // whose value is marked global. A path entry has to name its constraint.
            int32_t index = -1;
            if (kind == "path" && !ConstraintIndex(data.path, name, index, where))
                return false;
            if (kind == "physics" && !name.empty() && !ConstraintIndex(data.physics, name, index, where))
                return false;
            for (const auto& [sub, subKeys] : keys.items())
            {
                const TimelineKind* shape =
                    FindTimelineKind(kind == "path" ? PathTimelineKinds() : PhysicsTimelineKinds(), sub);
                if (!shape)
                    return Fail(fmt::format("{}: unknown timeline {}", where, sub));
                Timeline timeline = StartTimeline(*shape, index);
                bool read = Keys(subKeys, timeline, shape->Fields(), where);
                // The loop indexes into values, so it must not run when Keys has failed and may
                // have left them incomplete.
                if (read && shape->type == TimelineType::PathMix)
                {
                    // mixY defaults to mixX.
                    for (size_t i = 0; i < subKeys.size(); ++i)
                        if (!subKeys[i].contains("mixY"))
                            timeline.values[3 * i + 2] = timeline.values[3 * i + 1];
                }
                // A reset is an event in time with nothing to blend towards, so whatever curves
                // the keys carried are replaced.
                if (shape->type == TimelineType::PhysicsReset)
                    std::fill(timeline.curves.begin(), timeline.curves.end(), CurveType::Stepped);
                if (!read)
                    return false;
                animation.timelines.push_back(std::move(timeline));
            }
        }
        return true;
    }

    // The length of a deform key's vertex list for the attachment.
    static int32_t DeformLength(const skeleton::Attachment& attachment)
    {
        // Counts x, y pairs as single numbers. An unweighted attachment has one pair per vertex; a
        // weighted one has a pair for each bone of each vertex, while its vertices hold three
        // numbers for each. Nine numbers are three bone entries and so take 6 deform numbers.
        return attachment.bones.empty() ? attachment.worldVerticesLength
                                        : int32_t(attachment.vertices.size() / 3 * 2);
    }

    // The attachment whose vertices a deform key of this one moves: a linked mesh's parent
    // (not yet linked while animations are read), else the attachment.
    const skeleton::Attachment* VertexSource(const skeleton::Attachment* attachment, int32_t slot) const
    {
        // A linked mesh has read no vertices of its own at this point, so its length would come
        // out as 0 and each key with deltas would be refused. The result may be null, when the
        // attachment or its parent does not exist, and callers must test for that.
        if (!attachment || attachment->type != AttachmentType::LinkedMesh)
            return attachment;
        return data.FindLinkedParent(slot, *attachment);
    }

    // Adds one timeline that moves an attachment's vertices. It needs all skins to be read, both
    // to find the attachment and to learn how many numbers a key has. The timeline keeps the name
    // asked for, even when the length comes from a parent mesh.
    bool DeformKeys(Animation& animation, int32_t skin, int32_t slot, const std::string& attachmentName,
                    const json& keys, const std::string& where)
    {
        const skeleton::Attachment* target = VertexSource(data.skins[size_t(skin)].Find(slot, attachmentName), slot);
        if (!target || !target->IsVertexAttachment())
            return Fail(fmt::format("{}: attachment {} is not a vertex attachment of the skin {}", where, attachmentName,
                                    data.skins[size_t(skin)].name));
        if (!keys.is_array())
            return Fail(where + ": the keys are not an array");
        if (!Count(keys.size()))
            return false;
        Timeline timeline;
        timeline.type = TimelineType::Deform;
        timeline.index = slot;
        timeline.skin = skin;
        timeline.attachment = attachmentName;
        timeline.stride = DeformLength(*target);
        timeline.curveStride = 1;
        // Charged at full length per key, because each key is stored whole even if the file lists
        // few numbers or none: 100 short keys on an attachment with 8 numbers take 800. The test
        // comes before any of that is allocated.
        vertexNumbers += keys.size() * size_t(timeline.stride);
        if (vertexNumbers > SkeletonLimits::kMaxVertexNumbers)
            return Fail(fmt::format("more than {} vertex numbers", SkeletonLimits::kMaxVertexNumbers));
        for (const json& key : keys)
        {
            if (!key.is_object())
                return Fail(where + ": a key is not an object");
            float time = 0.f;
            int32_t offset = 0;
            std::vector<float> deltas;
            if (!Number(key, "time", 0.f, time, where) || !Integer(key, "offset", 0, offset, where) ||
                !FloatList(key, "vertices", deltas, where))
                return false;
            // The offset is shown not to be negative before it is cast. Together with the length
            // test this keeps the copy below inside the key's own range of values.
            if (offset < 0 || size_t(offset) + deltas.size() > size_t(timeline.stride))
                return Fail(where + ": a deform key runs past the attachment's vertices");
            timeline.times.push_back(time);
            const size_t base = timeline.values.size();
            // Each key is laid out in full with zeros where the file says nothing. With a stride
            // of 8, an offset of 2 and four deltas, positions 2 to 5 of the key are filled and 0,
            // 1, 6 and 7 stay at 0.
            timeline.values.resize(base + size_t(timeline.stride), 0.f);
            std::copy(deltas.begin(), deltas.end(), timeline.values.begin() + std::ptrdiff_t(base) + offset);
            if (!Curve(key, timeline, where))
                return false;
        }
        PadBeziers(timeline);
        animation.timelines.push_back(std::move(timeline));
        return true;
    }

    // Keys {time, mode, index, delay} of the frame a sequence shows.
    bool SequenceKeys(Animation& animation, int32_t skin, int32_t slot, const std::string& attachmentName,
                      const json& keys, const std::string& where)
    {
        // Looks at the attachment itself and not at a linked mesh's parent, since the frames
        // belong to the attachment that shows them.
        const skeleton::Attachment* target = data.skins[size_t(skin)].Find(slot, attachmentName);
        if (!target || !(target->type == AttachmentType::Region || target->IsMesh()))
            return Fail(fmt::format("{}: attachment {} is not a region or mesh of the skin", where, attachmentName));
        if (!keys.is_array())
            return Fail(where + ": the keys are not an array");
        if (!Count(keys.size()))
            return false;
        Timeline timeline;
        timeline.type = TimelineType::Sequence;
        timeline.index = slot;
        timeline.skin = skin;
        timeline.attachment = attachmentName;
        // Mode, frame index and delay, in that order, all stored as floats. None of them is
        // curved, so curveStride is 0 and the keys need no handles.
        timeline.stride = 3;
        timeline.curveStride = 0;
        static const char* const kModes[] = {"hold",        "once",        "loop",           "pingpong",
                                             "onceReverse", "loopReverse", "pingpongReverse"};
        // A key without a delay keeps the previous key's.
        float delay = 0.f;
        for (const json& key : keys)
        {
            if (!key.is_object())
                return Fail(where + ": a key is not an object");
            float time = 0.f;
            int32_t index = 0;
            std::string mode;
            // The same variable is the default and the result, which is what carries a delay
            // forward: delays of 0.1, none and 0.2 are stored as 0.1, 0.1 and 0.2. It works
            // because the default is passed by value.
            if (!Number(key, "time", 0.f, time, where) || !Name(key, "mode", mode, where) ||
                !Integer(key, "index", 0, index, where) || !Number(key, "delay", delay, delay, where))
                return false;
            // The position in the table becomes the stored mode, so its order must follow
            // SequenceMode; "loop" is stored as 2.
            const auto m = std::find(std::begin(kModes), std::end(kModes), mode.empty() ? "hold" : mode);
            if (m == std::end(kModes))
                return Fail(fmt::format("{}: unknown sequence mode {}", where, mode));
            timeline.times.push_back(time);
            timeline.values.insert(timeline.values.end(), {float(m - std::begin(kModes)), float(index), delay});
            timeline.curves.push_back(CurveType::Stepped);
        }
        animation.timelines.push_back(std::move(timeline));
        return true;
    }

    // skin -> slot -> attachment -> {deform: keys} (or, in older exports, -> keys).
    bool DeformTimelines(Animation& animation, const json& skins, bool older)
    {
        const std::string where = fmt::format("animation {}, deform", animation.name);
        if (!skins.is_object())
            return Fail(where + ": not an object");
        for (const auto& [skinName, slots] : skins.items())
        {
            const Skin* skin = data.FindSkin(skinName);
            if (!skin)
                return Fail(fmt::format("{}: skin {} is unknown", where, skinName));
            // FindSkin gives a pointer into data.skins, so the distance from the first element is
            // the index. Timelines hold the index because a pointer would not survive the vector
            // moving or the data being copied.
            const int32_t skinIndex = int32_t(skin - data.skins.data());
            if (!slots.is_object())
                return Fail(where + ": not an object");
            for (const auto& [slotName, attachments] : slots.items())
            {
                int32_t slot = 0;
                if (!Slot(slotName, slot, where))
                    return false;
                if (!attachments.is_object())
                    return Fail(where + ": not an object");
                for (const auto& [attachmentName, timelines] : attachments.items())
                {
                    // In the older layout the attachment's name leads directly to the keys, and
                    // there can be no sequence timeline. The newer one has a further level with
                    // the timeline's kind.
                    if (older)
                    {
                        if (!DeformKeys(animation, skinIndex, slot, attachmentName, timelines, where))
                            return false;
                        continue;
                    }
                    if (!timelines.is_object())
                        return Fail(where + ": not an object");
                    for (const auto& [kind, keys] : timelines.items())
                    {
                        if (kind == "sequence")
                        {
                            if (!SequenceKeys(animation, skinIndex, slot, attachmentName, keys, where))
                                return false;
                            continue;
                        }
                        if (kind != "deform")
                            return Fail(fmt::format("{}: unknown timeline {}", where, kind));
                        if (!DeformKeys(animation, skinIndex, slot, attachmentName, keys, where))
                            return false;
                    }
                }
            }
        }
        return true;
    }

    // Builds one timeline whose keys each hold a whole order of slot indices. The file lists just
    // the slots that move and by how much; DrawOrderFromOffsets turns that into an order for all
    // slots.
    bool DrawOrder(Animation& animation, const json& keys)
    {
        const std::string where = fmt::format("animation {}, draw order", animation.name);
        if (!keys.is_array())
            return Fail(where + ": the keys are not an array");
        if (!Count(keys.size()))
            return false;
        Timeline timeline;
        timeline.type = TimelineType::DrawOrder;
        // These keys have no numbers in values; their content is in drawOrders, which gets one
        // entry per key even when that entry stays empty.
        timeline.stride = 0;
        const int32_t slotCount = int32_t(data.slots.size());
        for (const json& key : keys)
        {
            float time = 0.f;
            if (!key.is_object() || !Number(key, "time", 0.f, time, where))
                return reader._error.empty() ? Fail(where + ": a key is not an object") : false;
            timeline.times.push_back(time);
            timeline.curves.push_back(CurveType::Stepped);
            // The entry is added before the offsets are looked at, so the continues below leave it
            // empty, which stands for the setup order. It must exist in any case to keep
            // drawOrders in step with times.
            std::vector<int32_t>& order = timeline.drawOrders.emplace_back();
            const auto offsets = key.find("offsets");
            if (offsets == key.end() || offsets->is_null())
                continue;
            if (!offsets->is_array() || offsets->size() > size_t(slotCount))
                return Fail(where + ": 'offsets' is not a list of slot offsets");
            if (offsets->empty())
                continue;
            // Each such key holds a whole order: bound them as vertex numbers are.
            drawOrderNumbers += size_t(slotCount);
            if (drawOrderNumbers > SkeletonLimits::kMaxVertexNumbers)
                return Fail(fmt::format("{}: more than {} slot indices in draw-order keys", where,
                                        SkeletonLimits::kMaxVertexNumbers));
            std::vector<std::pair<int32_t, int32_t>> moves;
            for (const json& entry : *offsets)
            {
                std::string slotName;
                int32_t slot = 0;
                int32_t offset = 0;
                if (!entry.is_object() || !Name(entry, "slot", slotName, where) || !Slot(slotName, slot, where) ||
                    !Integer(entry, "offset", 0, offset, where))
                    return reader._error.empty() ? Fail(where + ": an offset is not an object") : false;
                moves.emplace_back(slot, offset);
            }
            // Set by DrawOrderFromOffsets to the slot at fault, and read only in the message for a
            // slot moved outside the order.
            int32_t slot = 0;
            switch (DrawOrderFromOffsets(slotCount, moves, order, slot))
            {
            case DrawOrderFault::None: break;
            case DrawOrderFault::OutOfSlotOrder: return Fail(where + ": offsets are not in slot order");
            case DrawOrderFault::MovedOutside:
                return Fail(fmt::format("{}: slot {} is moved outside the draw order", where,
                                        data.slots[size_t(slot)].name));
            case DrawOrderFault::DoesNotFit: return Fail(where + ": the offsets do not fit the slots");
            }
        }
        animation.timelines.push_back(std::move(timeline));
        return true;
    }

    // Reads the keys that fire events. As in the draw order, stride is 0 and the content has its
    // own array, with one entry per key next to times and curves.
    bool EventKeys(Animation& animation, const json& keys)
    {
        const std::string where = fmt::format("animation {}, events", animation.name);
        if (!keys.is_array())
            return Fail(where + ": the keys are not an array");
        if (!Count(keys.size()))
            return false;
        Timeline timeline;
        timeline.type = TimelineType::Event;
        timeline.stride = 0;
        for (const json& key : keys)
        {
            std::string name;
            if (!key.is_object() || !Name(key, "name", name, where))
                return reader._error.empty() ? Fail(where + ": a key is not an object") : false;
            const auto it = std::find_if(data.events.begin(), data.events.end(),
                                         [&name](const EventData& e) { return e.name == name; });
            if (it == data.events.end())
                return Fail(fmt::format("{}: event {} is unknown", where, name));
            // The key starts from the event's values, passed as defaults: an event with volume 0.5
            // gives a key without a volume 0.5 as well, and not 1.
            Event event;
            event.data = int32_t(it - data.events.begin());
            if (!Number(key, "time", 0.f, event.time, where) ||
                !Integer(key, "int", it->intValue, event.intValue, where) ||
                !Number(key, "float", it->floatValue, event.floatValue, where) ||
                !Number(key, "volume", it->volume, event.volume, where) ||
                !Number(key, "balance", it->balance, event.balance, where))
                return false;
            event.stringValue = it->stringValue;
            // Name would turn a missing member into an empty text and so wipe the event's own.
            // Reading it only when present keeps that default, while a key can still set the text
            // to empty on purpose.
            if (key.contains("string") && !Name(key, "string", event.stringValue, where))
                return false;
            timeline.times.push_back(event.time);
            timeline.curves.push_back(CurveType::Stepped);
            timeline.events.push_back(std::move(event));
        }
        animation.timelines.push_back(std::move(timeline));
        return true;
    }

    // Runs last, since timelines refer to bones, slots, constraints, skins, attachments and events
    // by index. Animations are stored in sorted name order, as the library walks its objects that
    // way. No step here sets a duration.
    bool Animations(const json& root)
    {
        const auto list = root.find("animations");
        if (list == root.end())
            return true;
        if (!list->is_object())
            return Fail("'animations' is not an object");
        if (list->size() > SkeletonLimits::kMaxAnimations)
            return Fail(fmt::format("{} animations, more than {}", list->size(), SkeletonLimits::kMaxAnimations));
        for (const auto& [name, item] : list->items())
        {
            if (!item.is_object())
                return Fail(fmt::format("animation {}: not an object", name));
            Animation animation;
            animation.name = name;
            for (const auto& [kind, value] : item.items())
            {
                bool read = true;
                if (kind == "bones")
                    read = BoneTimelines(animation, value);
                else if (kind == "slots")
                    read = SlotTimelines(animation, value);
                else if (kind == "ik" || kind == "transform" || kind == "path" || kind == "physics")
                    read = ConstraintTimelines(animation, kind, value);
                else if (kind == "attachments" || kind == "deform")
                    read = DeformTimelines(animation, value, kind == "deform");
                else if (kind == "drawOrder" || kind == "draworder")
                    read = DrawOrder(animation, value);
                else if (kind == "events")
                    read = EventKeys(animation, value);
                else
                    return Fail(fmt::format("animation {}: unknown timelines {}", name, kind));
                if (!read)
                    return false;
            }
            // Added once all its timelines are read, so the list never holds a partly read
            // animation.
            data.animations.push_back(std::move(animation));
        }
        return true;
    }

    bool Read(const json& root)
    {
        if (!root.is_object())
            return Fail("the document is not a JSON object");
        const auto skeleton = root.find("skeleton");
        // A missing header, or one that is not an object, is passed over, and the fields keep
        // their defaults. When it is present, the version is tested before any of its numbers, so
        // an unsupported export is reported as such and not by some member it has changed.
        if (skeleton != root.end() && skeleton->is_object())
        {
            const std::optional<std::string> version = Text(*skeleton, "spine");
            if (!version)
                return Fail("skeleton: 'spine' is not a version");
            data.version = *version;
            if (!IsReadableSkeletonVersion(data.version))
                return Fail(fmt::format("skeleton: format version {} is not read (4.1 and 4.2 are)", data.version));
            if (!Number(*skeleton, "x", 0.f, data.x, "skeleton") || !Number(*skeleton, "y", 0.f, data.y, "skeleton") ||
                !Number(*skeleton, "width", 0.f, data.width, "skeleton") ||
                !Number(*skeleton, "height", 0.f, data.height, "skeleton") ||
                !Number(*skeleton, "referenceScale", 100.f, data.referenceScale, "skeleton"))
                return false;
        }
        // The order is a chain of dependencies: slots name bones, constraints name bones and
        // slots, skins name slots and constraints, and animations name all of them. The && stops
        // at the first failure, which leaves its reason in place.
        return Bones(root) && Slots(root) && Constraints(root) && Skins(root) && Events(root) && Animations(root);
    }
};

bool IsReadableSkeletonVersion(std::string_view version)
{
    // The dot after the minor number matters: "4.2.43" is accepted, while "4.20" matches neither
    // the exact text nor the prefix. An empty version passes, so an export without one is tried.
    return version.empty() || version == "4.2" || version == "4.1" || version.starts_with("4.2.") ||
           version.starts_with("4.1.");
}

// Gives the finished skeleton, or null with the reason in _error. Skipped kinds do not fail the
// read, so _skipped may hold entries after a success too.
std::shared_ptr<SkeletonData> SkeletonJson::ReadSkeletonData(std::string_view text)
{
    // Both are cleared first because a reader can be used again, and because the steps below take
    // an empty _error to mean that no reason has been set.
    _error.clear();
    _skipped.clear();
    // The library copies and walks a parsed document recursively: a deep one would overflow the stack.
    if (std::optional<std::string> deep = NHelperJson::NestingError(text, "the skeleton JSON"))
    {
        _error = std::move(*deep);
        return nullptr;
    }
    json root;
    try
    {
        // The parser reports malformed text by throwing; the exception is caught here and its text
        // becomes the reason, like any other failure.
        root = json::parse(text.begin(), text.end());
    }
    catch (const json::exception& error)
    {
        _error = error.what();
        return nullptr;
    }
    auto data = std::make_shared<SkeletonData>();
    // The values follow the order in which JsonReading declares its members: two references, two
    // empty maps and four counters at 0. A member added there in between has to be added here at
    // the same place.
    JsonReading reading{*this, *data, {}, {}, 0, 0, 0, 0};
    if (!reading.Read(root))
        return nullptr;
    // Returns its reason as text, empty for success. It runs on the complete data, because links
    // such as a mesh to its parent can only be made once all skins are read.
    _error = FinishSkeletonData(*data, _atlas);
    if (!_error.empty())
        return nullptr;
    return data;
}

} // namespace krw::skeleton
