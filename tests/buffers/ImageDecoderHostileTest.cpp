// Image files made to stall the decoder: a header that claims far more pixels than the
// file's bytes can hold, and HDR scanline runs that do not fit their scanline, are refused
// before anything is decoded; a file at the densest coding its format allows still decodes.

#include "buffers/ImageDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using krw::ImageDecoder;
using Bytes = std::vector<std::uint8_t>;

void PutLE16(Bytes& bytes, size_t at, int value)
{
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void PutLE32(Bytes& bytes, size_t at, int value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

// A TGA header (18 bytes) of the image type, size and bits per pixel, then the data.
Bytes Tga(int imageType, int width, int height, int bitsPerPixel, const Bytes& data)
{
    Bytes bytes(18, 0);
    bytes[2] = static_cast<std::uint8_t>(imageType);
    PutLE16(bytes, 12, width);
    PutLE16(bytes, 14, height);
    bytes[16] = static_cast<std::uint8_t>(bitsPerPixel);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// A 24-bit BMP header (54 bytes) of the size, then the data.
Bytes Bmp(int width, int height, const Bytes& data)
{
    Bytes bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLE32(bytes, 2, static_cast<int>(54 + data.size()));
    PutLE32(bytes, 10, 54);
    PutLE32(bytes, 14, 40);
    PutLE32(bytes, 18, width);
    PutLE32(bytes, 22, height);
    PutLE16(bytes, 26, 1);
    PutLE16(bytes, 28, 24);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// A JPEG start and frame header of the size, three components, nothing after them.
Bytes JpegHeader(int width, int height)
{
    Bytes bytes = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08};
    bytes.push_back(static_cast<std::uint8_t>(height >> 8));
    bytes.push_back(static_cast<std::uint8_t>(height & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(width >> 8));
    bytes.push_back(static_cast<std::uint8_t>(width & 0xFF));
    bytes.push_back(0x03);
    for (std::uint8_t component : {1, 2, 3})
        bytes.insert(bytes.end(), {component, 0x11, 0x00});
    return bytes;
}

// A PNG signature and image header of the size (8-bit RGBA), nothing after them.
Bytes PngHeader(int width, int height)
{
    Bytes bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 'I', 'H', 'D', 'R'};
    for (int value : {width, height})
        for (int shift : {24, 16, 8, 0})
            bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    bytes.insert(bytes.end(), {0x08, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    return bytes;
}

// A GIF header (13 bytes) of the logical screen size, no palette, nothing after it.
Bytes GifHeader(int width, int height)
{
    Bytes bytes = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x00, 0x00, 0x00};
    PutLE16(bytes, 6, width);
    PutLE16(bytes, 8, height);
    return bytes;
}

TEST(ImageSizeBound, AHeaderClaimingMorePixelsThanTheBytesHoldIsRefusedUndecoded)
{
    struct Case
    {
        const char* name;
        Bytes file;
    };
    const std::vector<Case> cases = {
        {"run-length TGA", Tga(10, 8200, 8224, 32, Bytes(22, 0))},
        {"plain TGA", Tga(2, 4096, 4096, 24, Bytes(100, 0x40))},
        {"plain BMP", Bmp(4096, 4096, Bytes(100, 0x40))},
        {"JPEG", JpegHeader(16384, 16384)},
        {"PNG", PngHeader(16384, 16384)},
        {"GIF", GifHeader(15147, 2129)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_FALSE(ImageDecoder::Decode(c.file, &reason));
        EXPECT_EQ(reason, "image data too short for its size");
        reason.clear();
        EXPECT_FALSE(ImageDecoder::DecodeImage(c.file, &reason));
        EXPECT_EQ(reason, "image data too short for its size");
    }
}

TEST(ImageSizeBound, TheDensestRunLengthCodingStillDecodes)
{
    // 128 grey pixels of one value in a single run-length packet (the packet byte: a run
    // of 128, then the value): 2 bytes of data.
    const Bytes file = Tga(11, 128, 1, 8, {0xFF, 0x40});
    const std::optional<krw::RgbaImage> image = ImageDecoder::Decode(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 128);
    EXPECT_EQ(image->height, 1);
    Bytes expected;
    for (int i = 0; i < 128; ++i)
        expected.insert(expected.end(), {0x40, 0x40, 0x40, 0xFF});
    EXPECT_EQ(image->pixels, expected);
}

// A Radiance HDR file of one scanline, 8 pixels wide, run-length coded: the scanline mark
// and then the given runs of the four components.
Bytes Hdr(const Bytes& runs)
{
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n";
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), {0x02, 0x02, 0x00, 0x08});
    bytes.insert(bytes.end(), runs.begin(), runs.end());
    return bytes;
}

TEST(ImageHdrRuns, ScanlineRunsThatDoNotFitAreRefusedBeforeDecoding)
{
    struct Case
    {
        const char* name;
        Bytes runs;
    };
    // A run is a count above 128 (count - 128 copies of the next byte); a count up to 128
    // is followed by that many bytes. Each component must fill the 8 pixels exactly.
    const std::vector<Case> cases = {
        {"an empty copy", {0x00}},
        {"an empty run", {0x80, 0x40}},
        {"a run past the scanline", {0x89, 0x40}},
        {"a copy past the scanline", {0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"data ending inside the scanline", {0x88, 0x40, 0x88, 0x40}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_FALSE(ImageDecoder::Decode(Hdr(c.runs), &reason));
        EXPECT_EQ(reason, "HDR scanline data damaged or truncated");
    }

    Bytes whole;
    for (std::uint8_t value : {0x40, 0x40, 0x40, 0x81})
        whole.insert(whole.end(), {0x88, value});
    const std::optional<krw::RgbaImage> image = ImageDecoder::Decode(Hdr(whole));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 8);
    EXPECT_EQ(image->height, 1);
    // One colour throughout.
    for (size_t i = 4; i < image->pixels.size(); ++i)
        EXPECT_EQ(image->pixels[i], image->pixels[i % 4]) << i;
}

} // namespace
