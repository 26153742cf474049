#include "sprites/skeleton/SkeletonJson.h"

#include "sprites/skeleton/Atlas.h"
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
    SkeletonJson& reader;
    SkeletonData& data;
    std::unordered_map<std::string, int32_t> boneIndex;
    std::unordered_map<std::string, int32_t> slotIndex;
    size_t attachmentCount = 0;
    size_t keyCount = 0;
    // Per slot, its attachments by name, made when an animation first names one.
    std::unordered_map<int32_t, std::unordered_map<std::string, int32_t>> attachmentIndex;
    std::vector<std::string> unknownBlends;

    bool Fail(std::string reason)
    {
        reader._error = std::move(reason);
        return false;
    }

    // A hostile file could name endless kinds: past this many the rest go unnamed.
    static constexpr size_t kMaxNamed = 32;

    void Skip(std::string what)
    {
        std::vector<std::string>& skipped = reader._skipped;
        if (std::find(skipped.begin(), skipped.end(), what) != skipped.end())
            return;
        if (skipped.size() < kMaxNamed)
            skipped.push_back(std::move(what));
        else if (skipped.size() == kMaxNamed)
            skipped.push_back("more");
    }

    void Warn(std::string what)
    {
        std::vector<std::string>& warnings = reader._warnings;
        if (warnings.size() < kMaxNamed)
            warnings.push_back(std::move(what));
        else if (warnings.size() == kMaxNamed)
            warnings.push_back("further warnings left out");
    }

    int32_t AttachmentIndex(int32_t slot, const std::string& name)
    {
        auto [found, made] = attachmentIndex.try_emplace(slot);
        if (made)
        {
            const std::vector<RegionAttachment>& attachments = data.slots[size_t(slot)].attachments;
            for (size_t i = 0; i < attachments.size(); ++i)
                found->second.try_emplace(attachments[i].name, int32_t(i));
        }
        const auto index = found->second.find(name);
        return index == found->second.end() ? -1 : index->second;
    }

    // The number under key, or fallback when absent; false for anything but a finite number.
    bool Number(const json& object, const char* key, float fallback, float& out, std::string_view where)
    {
        const auto found = object.find(key);
        if (found == object.end() || found->is_null())
        {
            out = fallback;
            return true;
        }
        if (!found->is_number())
            return Fail(fmt::format("{}: '{}' is not a number", where, key));
        const double value = found->get<double>();
        if (!std::isfinite(value) || !std::isfinite(float(value)))
            return Fail(fmt::format("{}: '{}' is not a finite number", where, key));
        out = float(value);
        return true;
    }

    // The text under key; empty when absent or null; none for anything else.
    std::optional<std::string> Text(const json& object, const char* key)
    {
        const auto found = object.find(key);
        if (found == object.end() || found->is_null())
            return std::string();
        if (!found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    }

    bool Bones(const json& root)
    {
        const auto list = root.find("bones");
        if (list == root.end())
            return true;
        if (!list->is_array())
            return Fail("'bones' is not an array");
        if (list->size() > SkeletonJson::kMaxBones)
            return Fail(fmt::format("{} bones, more than {}", list->size(), SkeletonJson::kMaxBones));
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
            if (!parent->empty())
            {
                const auto found = boneIndex.find(*parent);
                if (found == boneIndex.end())
                    return Fail(fmt::format("{}: parent {} is unknown or listed after it", where, *parent));
                bone.parent = found->second;
            }
            if (!Number(item, "x", 0.f, bone.x, where) || !Number(item, "y", 0.f, bone.y, where) ||
                !Number(item, "rotation", 0.f, bone.rotation, where) ||
                !Number(item, "scaleX", 1.f, bone.scaleX, where) || !Number(item, "scaleY", 1.f, bone.scaleY, where))
                return false;
            if (!boneIndex.emplace(bone.name, int32_t(data.bones.size())).second)
                return Fail(where + ": listed twice");
            data.bones.push_back(std::move(bone));
        }
        return true;
    }

    bool Slots(const json& root, std::vector<std::string>& setupNames)
    {
        const auto list = root.find("slots");
        if (list == root.end())
            return true;
        if (!list->is_array())
            return Fail("'slots' is not an array");
        if (list->size() > SkeletonJson::kMaxSlots)
            return Fail(fmt::format("{} slots, more than {}", list->size(), SkeletonJson::kMaxSlots));
        for (const json& item : *list)
        {
            if (!item.is_object())
                return Fail("a slot is not an object");
            SlotData slot;
            const std::optional<std::string> name = Text(item, "name");
            if (!name || name->empty())
                return Fail("a slot has no name");
            slot.name = *name;
            const std::string where = "slot " + slot.name;
            const std::optional<std::string> bone = Text(item, "bone");
            const auto found = bone ? boneIndex.find(*bone) : boneIndex.end();
            if (found == boneIndex.end())
                return Fail(fmt::format("{}: bone {} is unknown", where, bone.value_or("")));
            slot.bone = found->second;
            const std::optional<std::string> attachment = Text(item, "attachment");
            if (!attachment)
                return Fail(where + ": 'attachment' is not a name");
            const std::optional<std::string> blend = Text(item, "blend");
            if (!blend)
                return Fail(where + ": 'blend' is not a name");
            if (blend->empty() || *blend == "normal")
                slot.blend = SlotBlend::Normal;
            else if (*blend == "additive")
                slot.blend = SlotBlend::Additive;
            else if (*blend == "multiply")
                slot.blend = SlotBlend::Multiply;
            else if (*blend == "screen")
                slot.blend = SlotBlend::Screen;
            else if (std::find(unknownBlends.begin(), unknownBlends.end(), *blend) == unknownBlends.end())
            {
                // Once per blend name.
                unknownBlends.push_back(*blend);
                Warn(fmt::format("{}: unknown blend {}, drawn as normal", where, *blend));
            }
            if (!slotIndex.emplace(slot.name, int32_t(data.slots.size())).second)
                return Fail(where + ": listed twice");
            setupNames.push_back(*attachment);
            data.slots.push_back(std::move(slot));
        }
        return true;
    }

    bool Attachment(SlotData& slot, const std::string& name, const json& item)
    {
        const std::string where = fmt::format("attachment {} of slot {}", name, slot.name);
        if (!item.is_object())
            return Fail(where + ": not an object");
        const std::optional<std::string> type = Text(item, "type");
        if (!type)
            return Fail(where + ": 'type' is not a name");
        if (!type->empty() && *type != "region")
        {
            Skip(*type + " attachments");
            return true;
        }
        if (++attachmentCount > SkeletonJson::kMaxAttachments)
            return Fail(fmt::format("more than {} attachments", SkeletonJson::kMaxAttachments));
        RegionAttachment attachment;
        attachment.name = name;
        const std::optional<std::string> path = Text(item, "path");
        if (!path)
            return Fail(where + ": 'path' is not a name");
        const std::string regionName = path->empty() ? name : *path;
        if (!Number(item, "x", 0.f, attachment.x, where) || !Number(item, "y", 0.f, attachment.y, where) ||
            !Number(item, "rotation", 0.f, attachment.rotation, where) ||
            !Number(item, "scaleX", 1.f, attachment.scaleX, where) ||
            !Number(item, "scaleY", 1.f, attachment.scaleY, where) ||
            !Number(item, "width", 0.f, attachment.width, where) ||
            !Number(item, "height", 0.f, attachment.height, where))
            return false;
        attachment.region = reader._atlas ? reader._atlas->FindRegion(regionName) : nullptr;
        if (!attachment.region)
            Warn(fmt::format("{}: the atlas has no region {}; not drawn", where, regionName));
        slot.attachments.push_back(std::move(attachment));
        return true;
    }

    bool SkinAttachments(const json& attachments)
    {
        if (!attachments.is_object())
            return Fail("skin default: 'attachments' is not an object");
        for (const auto& [slotName, entries] : attachments.items())
        {
            const auto found = slotIndex.find(slotName);
            if (found == slotIndex.end())
                return Fail(fmt::format("skin default: slot {} is unknown", slotName));
            if (!entries.is_object())
                return Fail(fmt::format("skin default: the attachments of slot {} are not an object", slotName));
            for (const auto& [name, item] : entries.items())
                if (!Attachment(data.slots[size_t(found->second)], name, item))
                    return false;
        }
        return true;
    }

    bool Skins(const json& root)
    {
        const auto skins = root.find("skins");
        if (skins == root.end())
            return true;
        const json* attachments = nullptr;
        if (skins->is_array())
        {
            for (const json& skin : *skins)
            {
                if (!skin.is_object())
                    return Fail("a skin is not an object");
                if (Text(skin, "name").value_or("") != "default")
                    continue;
                for (const char* constraint : {"bones", "ik", "transform", "path", "physics"})
                    if (skin.contains(constraint))
                        Skip("skin bones and constraints");
                const auto found = skin.find("attachments");
                if (found != skin.end())
                    attachments = &*found;
                break;
            }
        }
        else if (skins->is_object())
        {
            const auto found = skins->find("default");
            if (found != skins->end())
                attachments = &*found;
        }
        else
            return Fail("'skins' is neither an array nor an object");
        return attachments == nullptr || SkinAttachments(*attachments);
    }

    bool Count(size_t keys)
    {
        keyCount += keys;
        if (keyCount > SkeletonJson::kMaxKeys)
            return Fail(fmt::format("more than {} keys", SkeletonJson::kMaxKeys));
        return true;
    }

    // The key's time and whether it is stepped.
    bool KeyBase(const json& key, float& time, bool& stepped, const std::string& where)
    {
        if (!key.is_object())
            return Fail(where + ": a key is not an object");
        if (!Number(key, "time", 0.f, time, where))
            return false;
        stepped = false;
        const auto curve = key.find("curve");
        if (curve != key.end())
        {
            if (curve->is_string() && curve->get<std::string>() == "stepped")
                stepped = true;
            else
                Skip("curves other than stepped (taken as linear)");
        }
        return true;
    }

    template <class Key>
    static void SortByTime(std::vector<Key>& keys)
    {
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    }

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
            BoneTimeline timeline;
            timeline.bone = found->second;
            for (const auto& [kind, keys] : timelines.items())
            {
                const bool rotate = kind == "rotate";
                const bool vector = kind == "translate" || kind == "scale";
                if (!rotate && !vector)
                {
                    Skip(kind + " bone timelines");
                    continue;
                }
                if (!keys.is_array())
                    return Fail(fmt::format("{}: '{}' is not an array", where, kind));
                if (!Count(keys.size()))
                    return false;
                const float fallback = kind == "scale" ? 1.f : 0.f;
                for (const json& key : keys)
                {
                    float time = 0.f;
                    bool stepped = false;
                    if (!KeyBase(key, time, stepped, where))
                        return false;
                    animation.duration = std::max(animation.duration, time);
                    if (rotate)
                    {
                        RotateKey k{time, 0.f, stepped};
                        const char* valueKey = key.contains("value") ? "value" : "angle";
                        if (!Number(key, valueKey, 0.f, k.angle, where))
                            return false;
                        timeline.rotate.push_back(k);
                        continue;
                    }
                    VectorKey k{time, fallback, fallback, stepped};
                    if (!Number(key, "x", fallback, k.x, where) || !Number(key, "y", fallback, k.y, where))
                        return false;
                    (kind == "scale" ? timeline.scale : timeline.translate).push_back(k);
                }
            }
            SortByTime(timeline.rotate);
            SortByTime(timeline.translate);
            SortByTime(timeline.scale);
            animation.bones.push_back(std::move(timeline));
        }
        return true;
    }

    bool SlotTimelines(Animation& animation, const json& slots)
    {
        if (!slots.is_object())
            return Fail(fmt::format("animation {}: 'slots' is not an object", animation.name));
        for (const auto& [slotName, timelines] : slots.items())
        {
            const std::string where = fmt::format("animation {}, slot {}", animation.name, slotName);
            const auto found = slotIndex.find(slotName);
            if (found == slotIndex.end())
                return Fail(where + ": the slot is unknown");
            if (!timelines.is_object())
                return Fail(where + ": not an object");
            SlotTimeline timeline;
            timeline.slot = found->second;
            for (const auto& [kind, keys] : timelines.items())
            {
                if (kind != "attachment")
                {
                    Skip(kind + " slot timelines");
                    continue;
                }
                if (!keys.is_array())
                    return Fail(where + ": 'attachment' is not an array");
                if (!Count(keys.size()))
                    return false;
                for (const json& key : keys)
                {
                    float time = 0.f;
                    bool stepped = false;
                    if (!KeyBase(key, time, stepped, where))
                        return false;
                    const std::optional<std::string> name = Text(key, "name");
                    if (!name)
                        return Fail(where + ": an attachment key's 'name' is not a name");
                    animation.duration = std::max(animation.duration, time);
                    // A name the skin does not have hides the slot, as null does.
                    timeline.attachment.push_back({time, name->empty() ? -1 : AttachmentIndex(found->second, *name)});
                }
            }
            SortByTime(timeline.attachment);
            animation.slots.push_back(std::move(timeline));
        }
        return true;
    }

    bool Animations(const json& root)
    {
        const auto list = root.find("animations");
        if (list == root.end())
            return true;
        if (!list->is_object())
            return Fail("'animations' is not an object");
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
                else if (kind == "events")
                    Skip("events");
                else if (kind == "drawOrder" || kind == "draworder")
                    Skip("draw-order timelines");
                else if (kind == "deform" || kind == "attachments")
                    Skip("deform timelines");
                else
                    Skip(kind + " constraint timelines");
                if (!read)
                    return false;
            }
            data.animations.push_back(std::move(animation));
        }
        return true;
    }

    bool Read(const json& root, std::vector<std::string>& setupNames)
    {
        if (!root.is_object())
            return Fail("the document is not a JSON object");
        if (!Bones(root) || !Slots(root, setupNames) || !Skins(root))
            return false;
        for (size_t i = 0; i < data.slots.size(); ++i)
            if (!setupNames[i].empty())
                data.slots[i].setupAttachment = data.slots[i].FindAttachment(setupNames[i]);
        const struct
        {
            const char* key;
            const char* kind;
        } constraints[] = {{"ik", "IK constraints"},
                           {"transform", "transform constraints"},
                           {"path", "path constraints"},
                           {"physics", "physics constraints"},
                           {"events", "events"}};
        for (const auto& c : constraints)
            if (root.contains(c.key))
                Skip(c.kind);
        return Animations(root);
    }
};

std::shared_ptr<SkeletonData> SkeletonJson::ReadSkeletonData(std::string_view text)
{
    _error.clear();
    _skipped.clear();
    _warnings.clear();
    json root;
    try
    {
        root = json::parse(text.begin(), text.end());
    }
    catch (const json::exception& error)
    {
        _error = error.what();
        return nullptr;
    }
    auto data = std::make_shared<SkeletonData>();
    JsonReading reading{*this, *data, {}, {}, 0, 0, {}, {}};
    std::vector<std::string> setupNames;
    if (!reading.Read(root, setupNames))
        return nullptr;
    return data;
}

} // namespace krw::skeleton
