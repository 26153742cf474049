/*
 * Works out how many bytes a CPU image needs from its format, size and row alignment. Both sized
 * constructors end in the one that clamps negative sizes to 0 and fits the data to the stride.
 */
#include "render/gl/Image2D.h"

#include <algorithm>

namespace krw::GL {

namespace {

int32_t ValidAlignment(int32_t alignment)
{
    // Any other alignment falls back to 4.
    return alignment == 1 || alignment == 2 || alignment == 4 || alignment == 8 ? alignment : 4;
}

} // namespace

Image2D::Image2D(PixelFormat format, CoreMath::Vector2<int> size, std::vector<uint8_t> data, int32_t rowAlignment)
    : _format(format), _size{std::max(size.x, 0), std::max(size.y, 0)}, _rowAlignment(ValidAlignment(rowAlignment)),
      _data(std::move(data))
{
    _data.resize(RowStride() * size_t(_size.y));
}

Image2D::Image2D(PixelFormat format, CoreMath::Vector2<int> size, int32_t rowAlignment)
    : Image2D(format, size, std::vector<uint8_t>(), rowAlignment)
{
}

size_t Image2D::RowStride(PixelFormat format, int width, int32_t rowAlignment)
{
    const size_t alignment = size_t(ValidAlignment(rowAlignment));
    const size_t packed = size_t(std::max(width, 0)) * size_t(PixelSize(format));
    // Rounds up to the next multiple: 3 RGB pixels are 9 bytes, and alignment 4 gives (9 + 3) / 4
    // * 4 = 12.
    return (packed + alignment - 1) / alignment * alignment;
}

int32_t Image2D::TightAlignment(PixelFormat format, int width)
{
    const size_t packed = size_t(std::max(width, 0)) * size_t(PixelSize(format));
    // Largest first: 6 bytes give 2.
    for (int32_t alignment : {8, 4, 2})
        if (packed % size_t(alignment) == 0)
            return alignment;
    return 1;
}

} // namespace krw::GL
