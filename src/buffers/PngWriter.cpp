/*
 * Turns rows of 8-bit pixels into a PNG held in a string. EncodePng checks the dimensions and
 * channel count, then Encode drives libpng row by row while AppendToString receives the output
 * bytes. The image gathers in a local string and joins the caller's only once libpng has finished,
 * so a failure halfway leaves the caller's string as it was.
 */
#include "buffers/PngWriter.h"

#include <png.h>

#include <csetjmp>

namespace krw {

namespace {

void AppendToString(png_structp png, png_bytep data, png_size_t size)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

int ColourType(int channels)
{
    switch (channels)
    {
    case 1: return PNG_COLOR_TYPE_GRAY;
    case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3: return PNG_COLOR_TYPE_RGB;
    case 4: return PNG_COLOR_TYPE_RGBA;
    default: return -1;
    }
}

// The libpng part: its errors return here through longjmp, so nothing in this function
// has a destructor to skip.
bool Encode(int width, int height, int colourType, const std::function<const uint8_t*(int row)>& rowAt,
            std::string* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // The jump point has to be set before the first call that can raise a libpng error. A failed
    // info allocation takes the same exit.
    if (!info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendToString, nullptr);
    png_set_compression_level(png, 1);
    // Each byte is stored as its difference from the byte above, so a row equal to the previous
    // one becomes zeros, which deflate well even at level 1.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row)
        png_write_row(png, rowAt(row));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool EncodePng(int width, int height, int channels, const std::function<const uint8_t*(int row)>& rowAt,
               std::string& out)
{
    const int colourType = ColourType(channels);
    if (width <= 0 || height <= 0 || colourType < 0)
        return false;
    std::string png;
    if (!Encode(width, height, colourType, rowAt, &png))
        return false;
    out += png;
    return true;
}

} // namespace krw
