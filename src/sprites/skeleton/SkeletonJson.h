#pragma once
// Reads skeleton data from its JSON export, the only format this layer reads:
//   bones      [{name, parent, x, y, rotation, scaleX, scaleY}], parents before children
//   slots      [{name, bone, attachment, blend: normal | additive | multiply | screen}]
//   skins      [{name, attachments}] or {skin name: attachments}; only "default" is used;
//              attachments: slot -> attachment name -> {type: region, path, x, y, rotation,
//              scaleX, scaleY, width, height}
//   animations name -> {bones: bone -> {rotate: [{time, value | angle}], translate and
//              scale: [{time, x, y}]}, slots: slot -> {attachment: [{time, name}]}}; a key
//              may say "curve": "stepped"
// A missing time or value is 0 (a scale 1). Other attachment kinds, constraints, events,
// draw-order and deform timelines and other curves are skipped (listed in GetSkipped();
// other curves are taken as linear). An unknown blend name loads as normal with a warning
// (one per name); an attachment whose region the atlas lacks is kept, not drawn, with a
// warning. At most 32 kinds and 32 warnings are named; "more" and "further warnings left
// out" stand for the rest.
//
// Outside input: malformed JSON, an unknown or later parent, a slot naming an unknown
// bone, a number that is not finite, or more than 10,000 bones, slots or attachments or
// 100,000 keys make the read fail with the reason in GetError().

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace krw::skeleton {

class Atlas;
class SkeletonData;

class SkeletonJson
{
public:
    static constexpr size_t kMaxBones = 10000;
    static constexpr size_t kMaxSlots = 10000;
    static constexpr size_t kMaxAttachments = 10000;
    static constexpr size_t kMaxKeys = 100000;

    // Attachments find their regions in the atlas (which must outlive the data).
    explicit SkeletonJson(const Atlas* atlas) : _atlas(atlas) {}

    // Null on failure.
    std::shared_ptr<SkeletonData> ReadSkeletonData(std::string_view json);

    const std::string& GetError() const { return _error; }
    // Each kind skipped, once, in the order met.
    const std::vector<std::string>& GetSkipped() const { return _skipped; }
    // Warnings of the last read (unknown blend names, attachments without region).
    const std::vector<std::string>& GetWarnings() const { return _warnings; }

private:
    friend struct JsonReading;

    const Atlas* _atlas;
    std::string _error;
    std::vector<std::string> _skipped;
    std::vector<std::string> _warnings;
};

} // namespace krw::skeleton
