#pragma once
// The cells of a tile layer stored as text: the map editor's "base64" layer format, the
// layer's cell ids as unsigned 32-bit little-endian numbers, row by row, optionally
// compressed with zlib, gzip or Zstandard before the base64 coding.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krw::TilemapLayerData {

struct Decoded
{
    // The cells' 32-bit ids in file order; empty on failure.
    std::vector<uint32_t> cells;
    // Why the text gives no cells: "the data is not base64", "compression 'lz4' is not read
    // (zlib, gzip and zstd are)", "the data holds more than the 16 bytes of its 2 x 2 cells"...
    std::string error;
};

// The cells of the base64 text (white space ignored) under the compression ("" or absent
// for none, "zlib", "gzip", "zstd"); exactly cellCount of them, else the error. Nothing is
// decompressed past cellCount cells, so a small text cannot unpack into gigabytes.
Decoded Decode(std::string_view base64, std::string_view compression, size_t cellCount);

} // namespace krw::TilemapLayerData
