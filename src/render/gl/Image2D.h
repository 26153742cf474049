#pragma once
// Image2D: pixels on the CPU side, as uploaded to and read back from GL textures. Rows run
// bottom-up (row 0 is the bottom of the picture, as GL stores it) and each row starts at a
// multiple of the row alignment (1, 2, 4 or 8 bytes), the value GL is told when the image
// is uploaded.

#include "foundation/Vector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace krw::GL {

// Eight bits per channel; the value is the number of bytes per pixel.
enum class PixelFormat : uint8_t
{
    R8Unorm = 1,
    RG8Unorm = 2,
    RGB8Unorm = 3,
    RGBA8Unorm = 4,
};

constexpr int PixelSize(PixelFormat format) { return static_cast<int>(format); }

class Image2D
{
public:
    Image2D() = default;
    // An image of the size with its rows as given. Data shorter than the size needs is
    // padded with zero bytes, longer data is cut, so data().size() is always
    // RowStride() x height.
    Image2D(PixelFormat format, CoreMath::Vector2<int> size, std::vector<uint8_t> data, int32_t rowAlignment = 4);
    // A zero-filled image.
    Image2D(PixelFormat format, CoreMath::Vector2<int> size, int32_t rowAlignment = 4);

    PixelFormat format() const { return _format; }
    CoreMath::Vector2<int> size() const { return _size; }
    int32_t rowAlignment() const { return _rowAlignment; }
    const std::vector<uint8_t>& data() const { return _data; }
    std::vector<uint8_t>& data() { return _data; }
    std::vector<uint8_t> release() { return std::move(_data); }
    bool empty() const { return _size.x <= 0 || _size.y <= 0; }

    // Bytes from one row's start to the next.
    size_t RowStride() const { return RowStride(_format, _size.x, _rowAlignment); }
    static size_t RowStride(PixelFormat format, int width, int32_t rowAlignment);
    // The largest of 8, 4, 2 and 1 that divides the tightly packed row length: the
    // alignment under which such rows need no padding.
    static int32_t TightAlignment(PixelFormat format, int width);

    // The first byte of pixel (x, y), y counted from the bottom row.
    const uint8_t* PixelAt(int x, int y) const { return _data.data() + size_t(y) * RowStride() + size_t(x) * PixelSize(_format); }

private:
    PixelFormat _format = PixelFormat::RGBA8Unorm;
    CoreMath::Vector2<int> _size{0, 0};
    int32_t _rowAlignment = 4;
    std::vector<uint8_t> _data;
};

} // namespace krw::GL
