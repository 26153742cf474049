#pragma once
// Reads skeleton data from its binary export (format versions 4.1 and 4.2) into the same
// values the JSON reader gives.
//
// Numbers are big-endian: bytes, 16- and 32-bit integers, 32-bit floats; a varint holds 7
// bits a byte, lowest first, the top bit saying another byte follows (a signed varint is
// zigzag-coded). A string is a varint of its byte count plus 1 (0 for none) and its UTF-8
// bytes; a string reference is a varint index into the file's string table, 0 for none. A
// colour is 4 bytes r, g, b, a.
//
// Sections in order: the header (hash, version, bounds, 4.2's reference scale, the
// nonessential flag and its values), the string table, bones, slots, IK, transform, path
// and (4.2) physics constraints, the default skin then the named skins, events, and
// animations (slot, bone, IK, transform, path, physics, attachment (deform and sequence),
// draw-order and event timelines, each key followed by its curve to the next: linear,
// stepped or Bézier). A region or mesh ends with its sequence: a flag, then count, first
// frame number, digits and setup frame as varints; a sequence key is its time, one 32-bit
// integer of index * 16 + mode, and its delay.
//
// Outside input: bytes that end early, a count past SkeletonLimits, an index out of range,
// a number that is not finite, an unknown kind or a version other than 4.1 or 4.2 make the
// read fail with the element and the cause in GetError(); the reader never reads past the
// bytes it is given.

#include "sprites/skeleton/SkeletonReading.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace krw::skeleton {

class Atlas;
class SkeletonData;

class SkeletonBinary
{
public:
    // Attachments find their regions in the atlas (which must outlive the data); without
    // atlas no region is looked up.
    explicit SkeletonBinary(const Atlas* atlas) : _atlas(atlas) {}

    // Null on failure.
    std::shared_ptr<SkeletonData> ReadSkeletonData(std::span<const uint8_t> bytes);

    const std::string& GetError() const { return _error; }
    // Each kind skipped, once.
    const std::vector<std::string>& GetSkipped() const { return _skipped; }

private:
    friend struct BinaryReading;

    const Atlas* _atlas;
    std::string _error;
    std::vector<std::string> _skipped;
};

} // namespace krw::skeleton
