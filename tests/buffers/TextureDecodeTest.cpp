// Decoding into textures: the format comes from the bytes, every file keeps its own channel
// count, rows arrive bottom-up and tightly packed, and what does not decode leaves the
// texture as it was.

#include "buffers/Texture.h"
#include "buffers/TextureImages.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

using krw::GL::PixelFormat;
using krw::Texture;
using namespace texturetest;

namespace {


// No alpha of 0: the lossless WebP coder may drop the colour of invisible pixels.
const Corners kDecodeColours{{{200, 10, 20, 255}, {30, 220, 40, 128}, {50, 60, 230, 64}, {240, 250, 245, 10}}};
// The same four colours with full alpha, expected from the GIF, whose colour table has no alpha
// but which is decoded to four channels.
const Corners kOpaque{{{200, 10, 20, 255}, {30, 220, 40, 255}, {50, 60, 230, 255}, {240, 250, 245, 255}}};

constexpr int kW = 5; // odd: RGB rows of 15 bytes need no padding only at alignment 1
constexpr int kH = 3;
constexpr int kLossy = 16; // 8 x 8 quadrants: whole blocks for the lossy coders

// Drops the alpha and keeps the corner order, so colour n starts at byte 3n. The transparency of a
// palette PNG is passed to the encoder as a separate list.
Bytes Palette(const Corners& corners)
{
    Bytes rgb;
    for (const auto& c : corners)
        rgb.insert(rgb.end(), {c[0], c[1], c[2]});
    return rgb;
}

// The number of a pixel's quadrant serves as its palette index. Palette and gifColours therefore
// have to list their colours in the same order as the corners.
Bytes PaletteIndices(int w, int h)
{
    Bytes indices;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            indices.push_back(uint8_t(QuadrantOf(w, h, x, y)));
    return indices;
}

// 16-bit samples whose high byte is the 8-bit value and whose low byte must be dropped.
Bytes Widen16(const Bytes& samples)
{
    // PNG stores the high byte first: 200 becomes the bytes C8 7F, and a decoder that took the low
    // byte would give 127.
    Bytes wide;
    for (uint8_t value : samples)
        wide.insert(wide.end(), {value, 0x7F});
    return wide;
}

// One encoded file and what its texture must look like. The tolerance is the largest difference
// allowed per channel; its default of 0 demands exact values.
struct DecodeCase
{
    const char* name;
    std::string file;
    PixelFormat format;
    int width;
    int height;
    Corners corners; // the first channels of each are expected
    int tolerance = 0;
};

// The lossless files use the odd 5 x 3 size and must match exactly. JPEG and lossy WebP use 16 x
// 16 and may differ by up to 12 per channel, because their coding changes the colours slightly.
std::vector<DecodeCase> DecodeCases()
{
    const std::vector<std::array<uint8_t, 3>> gifColours{
        {200, 10, 20}, {30, 220, 40}, {50, 60, 230}, {240, 250, 245}};
    return {
        {"png grey", EncodePng(PngType::Grey, 8, kW, kH, Quadrants(kW, kH, 1, kGreys)), PixelFormat::R8Unorm, kW, kH,
         kGreys},
        {"png grey with alpha", EncodePng(PngType::GreyAlpha, 8, kW, kH, Quadrants(kW, kH, 2, kGreys)),
         PixelFormat::RG8Unorm, kW, kH, kGreys},
        {"png rgb of odd width", EncodePng(PngType::Rgb, 8, kW, kH, Quadrants(kW, kH, 3, kDecodeColours)),
         PixelFormat::RGB8Unorm, kW, kH, kDecodeColours},
        {"png rgba", EncodePng(PngType::Rgba, 8, kW, kH, Quadrants(kW, kH, 4, kDecodeColours)), PixelFormat::RGBA8Unorm, kW,
         kH, kDecodeColours},
        {"png palette", EncodePng(PngType::Palette, 8, kW, kH, PaletteIndices(kW, kH), Palette(kDecodeColours)),
         PixelFormat::RGB8Unorm, kW, kH, kDecodeColours},
        {"png palette with transparency",
         EncodePng(PngType::Palette, 8, kW, kH, PaletteIndices(kW, kH), Palette(kDecodeColours), Bytes{255, 128, 64, 10}),
         PixelFormat::RGBA8Unorm, kW, kH, kDecodeColours},
        {"png 16-bit rgba", EncodePng(PngType::Rgba, 16, kW, kH, Widen16(Quadrants(kW, kH, 4, kDecodeColours))),
         PixelFormat::RGBA8Unorm, kW, kH, kDecodeColours},
        {"jpeg", EncodeJpeg(kLossy, kLossy, 3, Quadrants(kLossy, kLossy, 3, kDecodeColours)), PixelFormat::RGB8Unorm, kLossy,
         kLossy, kDecodeColours, 12},
        {"bmp", EncodeBmp(kW, kH, 3, Quadrants(kW, kH, 3, kDecodeColours)), PixelFormat::RGB8Unorm, kW, kH, kDecodeColours},
        {"tga", EncodeTga(kW, kH, 4, Quadrants(kW, kH, 4, kDecodeColours)), PixelFormat::RGBA8Unorm, kW, kH, kDecodeColours},
        {"gif", EncodeGif(kW, kH, PaletteIndices(kW, kH), gifColours), PixelFormat::RGBA8Unorm, kW, kH, kOpaque},
        {"webp lossy", EncodeWebpLossyRgb(kLossy, kLossy, Quadrants(kLossy, kLossy, 3, kDecodeColours)),
         PixelFormat::RGB8Unorm, kLossy, kLossy, kDecodeColours, 12},
        {"webp lossless with alpha", EncodeWebpLosslessRgba(kW, kH, Quadrants(kW, kH, 4, kDecodeColours)),
         PixelFormat::RGBA8Unorm, kW, kH, kDecodeColours},
    };
}

// Each file goes through loadFromStream and is checked by size, format, row stride and its four
// corners. All are loaded under a .png name, so the name gives no help with the other formats.
TEST(TextureDecodeTest, EachFormatKeepsItsChannelsWithRowsBottomUp)
{
    for (const DecodeCase& c : DecodeCases())
    {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        Texture texture;
        ASSERT_TRUE(texture.loadFromStream(Stream(L"/images/picture.png", c.file)));
        EXPECT_EQ(texture.GetSize(), (CoreMath::Vector2<int>{c.width, c.height}));
        EXPECT_EQ(texture.GetFormat(), c.format);
        std::optional<krw::GL::Image2D> image = texture.GetImageData();
        ASSERT_TRUE(image.has_value());
        // The channel count also limits the comparison below: RGB files check three values, so the
        // alpha in kDecodeColours does not matter for them.
        const int channels = krw::GL::PixelSize(c.format);
        EXPECT_EQ(image->RowStride(), size_t(c.width) * size_t(channels)) << "rows tightly packed";
        // Corners as shown: top-left, top-right, bottom-left, bottom-right; the data's
        // row 0 is the bottom row.
        const std::array<std::array<int, 2>, 4> corners{
            {{0, c.height - 1}, {c.width - 1, c.height - 1}, {0, 0}, {c.width - 1, 0}}};
        for (size_t corner = 0; corner < 4; ++corner)
        {
            // For the 5 x 3 files the top-left corner is read at column 0, row 2, and the
            // bottom-right one at column 4, row 0. Data stored top-down would swap the upper and
            // lower colours and fail.
            const uint8_t* pixel = image->PixelAt(corners[corner][0], corners[corner][1]);
            for (int channel = 0; channel < channels; ++channel)
                EXPECT_LE(std::abs(int(pixel[channel]) - int(c.corners[corner][size_t(channel)])), c.tolerance)
                    << "corner " << corner << " channel " << channel;
        }
    }
}

// Loads the same PNG under two wrong extensions and under none. The texture must decode it alike
// and keep the path it was given.
TEST(TextureDecodeTest, TheBytesDecideTheFormatNotTheName)
{
    const std::string png = EncodePng(PngType::Rgba, 8, kW, kH, Quadrants(kW, kH, 4, kDecodeColours));
    for (const wchar_t* name : {L"/images/photo.jpg", L"/images/photo.webp", L"/images/photo"})
    {
        Texture texture;
        ASSERT_TRUE(texture.loadFromStream(Stream(name, png))) << name;
        EXPECT_EQ(texture.GetFormat(), PixelFormat::RGBA8Unorm);
        EXPECT_EQ(texture.GetFilepath().filepath_from_krw_top(), name);
        // GetPixel counts rows from the top, unlike the raw image data: 0, 0 is the top-left
        // colour here.
        EXPECT_EQ(texture.GetPixel({0, 0}), (CoreMath::Colour{200, 10, 20, 255}));
    }
}

// A failed load must have no effect, neither on a new texture, which stays empty and without a
// path, nor on one already loaded, which keeps its path, size and pixels.
TEST(TextureDecodeTest, WhatDoesNotDecodeLeavesTheTextureAsItWas)
{
    const std::string png = EncodePng(PngType::Rgb, 8, kW, kH, Quadrants(kW, kH, 3, kDecodeColours));
    // The closing chunk of a PNG is 12 bytes long, so the second case has its pixel data complete
    // and must still be refused. The WebP text contains zero bytes, so its length of 16 is given;
    // otherwise the string would end at the first of them.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated png", png.substr(0, png.size() / 2)},
        {"png without its end", png.substr(0, png.size() - 12)},
        {"text file", "just some words, not a picture\n"},
        {"empty file", ""},
        {"a webp header and nothing else", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)},
    };
    // Created before the loop, so the final count covers the loads of all the cases.
    krwtest::LogCapture log;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture fresh;
        EXPECT_FALSE(fresh.loadFromStream(Stream(L"/images/broken.png", c.bytes)));
        EXPECT_EQ(fresh.GetSize(), (CoreMath::Vector2<int>{0, 0}));
        EXPECT_EQ(fresh.GetFilepath().filepath_from_krw_top(), krw::NFilepath().filepath_from_krw_top());

        Texture loaded;
        ASSERT_TRUE(loaded.loadFromStream(Stream(L"/images/good.png", png)));
        // Loads the broken bytes into the texture that already holds the good picture; the checks
        // after it compare with that picture.
        EXPECT_FALSE(loaded.loadFromStream(Stream(L"/images/broken.png", c.bytes)));
        EXPECT_EQ(loaded.GetFilepath().filepath_from_krw_top(), L"/images/good.png");
        EXPECT_EQ(loaded.GetSize(), (CoreMath::Vector2<int>{kW, kH}));
        EXPECT_EQ(loaded.GetPixel({kW - 1, kH - 1}), (CoreMath::Colour{240, 250, 245, 255}));
    }
    EXPECT_EQ(log.Count(L"FAILED CHECK"), 0u) << "a file that does not decode is no broken invariant";
}

} // namespace
