#pragma once
// Reads skeleton data from its JSON export (format versions 4.1 and 4.2):
//   skeleton   {spine: version, x, y, width, height, ...}
//   bones      [{name, parent, length, x, y, rotation, scaleX, scaleY, shearX, shearY,
//              inherit (4.2) or transform (4.1), skin}], parents before children
//   slots      [{name, bone, color, dark, attachment, blend}]
//   ik, transform, path, physics  constraint lists naming their bones, targets and mixes
//   skins      [{name, bones, ik, transform, path, physics, attachments}] (or the older
//              {skin name: attachments}); attachments: slot -> name -> {type: region, mesh,
//              linkedmesh, boundingbox, path, point or clipping, ...}; a region or mesh
//              may carry a frame sequence {count, start, digits, setup}
//   events     name -> {int, float, string, audio, volume, balance}
//   animations name -> {bones, slots, ik, transform, path, physics, attachments (deform
//              and sequence keys), drawOrder, events}; keys with "curve": "stepped" or
//              Bézier handles
// A missing time or value takes the format's default. An unknown blend name loads as
// normal. At most 32 skipped kinds are named; "more" stands for the rest.
//
// Outside input: malformed JSON, an unknown or later parent, a name that is not known, an
// index out of range, a number that is not finite, an attachment whose region the atlas
// lacks, a version other than 4.1 or 4.2, or more than the bounds of SkeletonLimits make
// the read fail with the element and the cause in GetError().

#include "sprites/skeleton/SkeletonReading.h"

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
    static constexpr size_t kMaxBones = SkeletonLimits::kMaxBones;
    static constexpr size_t kMaxSlots = SkeletonLimits::kMaxSlots;
    static constexpr size_t kMaxAttachments = SkeletonLimits::kMaxAttachments;
    static constexpr size_t kMaxKeys = SkeletonLimits::kMaxKeys;

    // Attachments find their regions in the atlas (which must outlive the data); without
    // atlas no region is looked up.
    explicit SkeletonJson(const Atlas* atlas) : _atlas(atlas) {}

    // Null on failure.
    std::shared_ptr<SkeletonData> ReadSkeletonData(std::string_view json);

    const std::string& GetError() const { return _error; }
    // Each kind skipped, once, in the order met.
    const std::vector<std::string>& GetSkipped() const { return _skipped; }

private:
    friend struct JsonReading;

    const Atlas* _atlas;
    std::string _error;
    std::vector<std::string> _skipped;
};

} // namespace krw::skeleton
