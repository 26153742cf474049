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
// Sections in order: the header (8 bytes of hash, the version, x, y, width, height, 4.2's
// reference scale, the nonessential flag and, when set, frames per second and the images
// and audio folders), the string table, bones, slots, IK, transform, path and (4.2) physics
// constraints, the default skin (its slots with attachments) then the named skins, events,
// and animations: slot, bone, IK, transform, path and (4.2) physics timelines, attachment
// timelines (deform and sequence) per skin, draw order, events.
//
// Where 4.1 and 4.2 differ: 4.2 packs a constraint's booleans into flag bytes that also say
// which values follow (the others take their defaults); an attachment starts with one byte
// of its type and flags (name, path, colour, sequence present; weighted; the kind's
// booleans), a mesh lists its hull before its vertices and its triangles (as many as the
// hull and inner points make) as varints; a linked mesh names its parent's skin by index,
// which may be a skin read after it; event and named skin names are strings, not string
// references; IK keys hold flags that carry the curve from the key before.
//
// A key's curve to the next key (linear, stepped, or Bézier handles for each curved value)
// is written after the next key's time and curved values, before its stepped values (IK's
// bend, compress and stretch, a deform key's numbers). Nonessential data (editor colours,
// icons, visibility, mesh edges and size) is read and dropped where the data has no place.
//
// Outside input: bytes that end early, a count past SkeletonLimits or past what the bytes
// left can hold (checked before anything is allocated for it), an index out of range, a
// number that is not finite, an unknown kind or a version other than 4.1 or 4.2 (major and
// minor number) make the read fail with the element and the cause in GetError(), where
// bytes that are not printable text are written as \xNN; the reader never reads past the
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

    // The element and the cause, unprintable bytes written as \xNN.
    const std::string& GetError() const { return _error; }

private:
    friend struct BinaryReading;

    const Atlas* _atlas;
    std::string _error;
};

} // namespace krw::skeleton
