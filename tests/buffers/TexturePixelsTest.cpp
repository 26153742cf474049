// Pixels of a texture on the CPU side: positions count from the top-left corner as shown,
// the formats convert to RGBA as far as they can, writes wait for the next upload, and the
// resize samples exactly the source pixels its arithmetic names.

#include "buffers/Texture.h"
#include "buffers/TextureImages.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using CoreMath::Colour;
using krw::Texture;
using krw::GL::Image2D;
using krw::GL::PixelFormat;
using namespace texturetest;

namespace {


// Encodes the quadrant picture as an 8-bit PNG in the given colour type and loads it through a
// stream carrying a path, which later tests expect back from GetFilepath. The load is checked with
// EXPECT because gtest's ASSERT macros need a function returning void, so after a failed load the
// texture is still returned and the calling test runs on.
std::shared_ptr<Texture> FromPng(PngType type, int channels, int w = 5, int h = 3)
{
    auto texture = std::make_shared<Texture>();
    EXPECT_TRUE(texture->loadFromStream(
        Stream(L"/images/quadrants.png", EncodePng(type, 8, w, h, Quadrants(w, h, channels, kColours)))));
    return texture;
}

// An image whose every pixel differs: bytes (index, 2 x index, 3 x index, 255), index
// counted in the data's own order (bottom row first).
Image2D Numbered(PixelFormat format, int w, int h)
{
    std::vector<uint8_t> data;
    const int size = krw::GL::PixelSize(format);
    // The first byte is the pixel index itself, so two pixels can't be confused as long as w * h
    // stays within 256. The largest image here is 4x4: index 15 gives 15, 30, 45, 255, far from
    // wrapping.
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < size; ++c)
            data.push_back(c == 3 ? 255 : uint8_t(i * (c + 1)));
    // The final 1 is the row alignment: rows follow each other without padding, which the loop
    // above relies on. Five RGB pixels make a row of 15 bytes, where an alignment of 4 would
    // expect 16.
    return Image2D(format, {w, h}, std::move(data), 1);
}

TEST(TexturePixelsTest, PositionsCountFromTheTopLeftAsShown)
{
    std::shared_ptr<Texture> texture = FromPng(PngType::Rgba, 4);
    // The picture is 5x3, so valid positions run from (0, 0) to (4, 2). The four accepted rows are
    // its corners, one per quadrant, and the refused ones lie one step outside each edge. The
    // corner with alpha 0 still has to return its colour components.
    const struct
    {
        CoreMath::Vector2<int> position;
        std::optional<Colour> expected;
    } cases[] = {
        {{0, 0}, Colour{200, 10, 20, 255}},  {{4, 0}, Colour{30, 220, 40, 128}}, {{0, 2}, Colour{50, 60, 230, 64}},
        {{4, 2}, Colour{240, 250, 245, 0}},  {{5, 0}, std::nullopt},             {{-1, 0}, std::nullopt},
        {{0, 3}, std::nullopt},              {{0, -1}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texture->GetPixel(c.position), c.expected) << c.position.x << "," << c.position.y;
}

TEST(TexturePixelsTest, EachFormatReadsAsRgbaOrNotAtAll)
{
    const struct
    {
        const char* name;
        PngType type;
        int channels;
        std::optional<Colour> topLeft;
        bool logsFormat;
    } cases[] = {
        {"grey spreads over r, g and b", PngType::Grey, 1, Colour{200, 200, 200, 255}, false},
        {"grey with alpha cannot convert", PngType::GreyAlpha, 2, std::nullopt, true},
        {"rgb is opaque", PngType::Rgb, 3, Colour{200, 10, 20, 255}, false},
        {"rgba keeps its alpha", PngType::Rgba, 4, Colour{200, 10, 20, 255}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Texture> texture = FromPng(c.type, c.channels);
        // Created after the load and anew for each row, so that a message caused by one format
        // can't satisfy or spoil the check of the next.
        krwtest::LogCapture log;
        EXPECT_EQ(texture->GetPixel({0, 0}), c.topLeft);
        // Writing follows reading: a format that can't be converted to RGBA refuses the write as
        // well, and the texture is then left without a changed pixel.
        EXPECT_EQ(texture->SetPixel({0, 0}, Colour{1, 2, 3, 4}), c.topLeft.has_value());
        EXPECT_EQ(log.Contains(L"cannot convert format: 2"), c.logsFormat);
        if (c.logsFormat)
        {
            EXPECT_TRUE(log.Contains(L"get_pixels)")) << "the line names where it failed";
        }
    }
}

TEST(TexturePixelsTest, AWriteShowsInReadsAndWaitsForTheUpload)
{
    std::shared_ptr<Texture> texture = FromPng(PngType::Rgb, 3);
    // The rows run against one texture, so the writes pile up and each must use its own position.
    // The source is RGB, yet alpha 4 has to read back as 4, which means that a written texture
    // holds four channels. Fractions are cut towards zero before the wrap: 300 gives 300 - 256 =
    // 44, -5 gives 251, and -255.9 becomes -255 and then 1. C++ leaves converting NAN, infinities
    // or a float beyond the integer's range undefined, so those rows pin results that a plain cast
    // doesn't guarantee.
    const struct
    {
        CoreMath::Vector2<int> position;
        Colour written;
        bool accepted;
        Colour readBack;
    } cases[] = {
        {{1, 0}, Colour{1, 2, 3, 4}, true, Colour{1, 2, 3, 4}},
        {{4, 2}, Colour{0, 255, 128.9f, 255}, true, Colour{0, 255, 128, 255}},
        // Each component as an integer in one byte: out of 0 to 255 it wraps.
        {{2, 1}, Colour{300, -5, 12, 255}, true, Colour{44, 251, 12, 255}},
        {{3, 1}, Colour{256.9f, -256.5f, 3e9f, -1e30f}, true, Colour{0, 0, 0, 0}},
        {{3, 2}, Colour{511, -1, -255.9f, 2147483904.f}, true, Colour{255, 255, 1, 0}},
        {{0, 2}, Colour{NAN, INFINITY, -INFINITY, 65.5f}, true, Colour{0, 0, 0, 65}},
        {{5, 0}, Colour{9, 9, 9, 9}, false, Colour{}},
        {{0, -1}, Colour{9, 9, 9, 9}, false, Colour{}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(texture->SetPixel(c.position, c.written), c.accepted);
        // A refused position lies outside the picture and has nothing to read back, so readBack
        // counts for accepted rows alone.
        if (c.accepted)
        {
            EXPECT_EQ(texture->GetPixel(c.position), c.readBack);
        }
    }
    EXPECT_EQ(texture->GetPixel({0, 0}), (Colour{200, 10, 20, 255})) << "other pixels stay";
    EXPECT_TRUE(texture->NeedsUpload());
    EXPECT_EQ(texture->GetFilepath().filepath_from_krw_top(), L"/images/quadrants.png")
        << "the file stays its source until the writes are uploaded";

    // The writes are the content from now on: a copy and a resize take them along.
    Texture copy(*texture);
    EXPECT_EQ(copy.GetPixel({1, 0}), (Colour{1, 2, 3, 4}));
    // Doubling 5x3 to 10x6 puts source pixel (1, 0) at destination columns 2 and 3, since 2 / 10 *
    // 5 = 1. The top row stays the top row: data row 5 of 6 samples int(5 / 6 * 3) = 2, the last
    // of the three source rows. The written pixel is therefore expected at (2, 0).
    ASSERT_TRUE(texture->ResizeTo({10, 6}));
    EXPECT_EQ(texture->GetPixel({2, 0}), (Colour{1, 2, 3, 4}));
}

TEST(TexturePixelsTest, ResizeSamplesTheSourcePixelsItsArithmeticNames)
{
    struct Case
    {
        const char* name;
        PixelFormat format;
        CoreMath::Vector2<int> from;
        CoreMath::Vector2<int> to;
        // Source pixel (data order, bottom row first) of destination pixel (x, y).
        CoreMath::Vector2<int> (*source)(int x, int y);
    };
    // Each lambda maps a destination pixel back to its source with the fraction cut off, not
    // rounded. From width 5 to 3 the columns are 0, 1 and 3 (0, 1.67, 3.33), and from height 3 to
    // 2 the rows are 0 and 1. From 3 to 7 grey pixels the columns are 0, 0, 0, 1, 1, 2, 2. The
    // lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    const Case cases[] = {
        {"4x4 to 2x2 takes every second pixel", PixelFormat::RGBA8Unorm, {4, 4}, {2, 2},
         [](int x, int y) { return CoreMath::Vector2<int>{2 * x, 2 * y}; }},
        {"2x2 to 4x4 repeats each pixel in a block", PixelFormat::RGBA8Unorm, {2, 2}, {4, 4},
         [](int x, int y) { return CoreMath::Vector2<int>{x / 2, y / 2}; }},
        {"rgb of odd width keeps its format", PixelFormat::RGB8Unorm, {5, 3}, {3, 2},
         [](int x, int y) { return CoreMath::Vector2<int>{int(float(x) / 3.f * 5.f), int(float(y) / 2.f * 3.f)}; }},
        {"grey thirds", PixelFormat::R8Unorm, {3, 1}, {7, 1},
         [](int x, int y) { return CoreMath::Vector2<int>{int(float(x) / 7.f * 3.f), 0}; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture texture;
        const Image2D source = Numbered(c.format, c.from.x, c.from.y);
        ASSERT_TRUE(texture.loadFromData(source));
        ASSERT_TRUE(texture.ResizeTo(c.to));
        EXPECT_EQ(texture.GetSize(), c.to);
        std::optional<Image2D> resized = texture.GetImageData();
        ASSERT_TRUE(resized.has_value());
        EXPECT_EQ(resized->format(), c.format);
        const int size = krw::GL::PixelSize(c.format);
        // Both images are addressed in data order, so no vertical flip enters the comparison.
        // Whole pixels are compared as byte vectors, so a failure prints all channels of both.
        for (int y = 0; y < c.to.y; ++y)
            for (int x = 0; x < c.to.x; ++x)
            {
                const CoreMath::Vector2<int> from = c.source(x, y);
                EXPECT_EQ(std::vector<uint8_t>(resized->PixelAt(x, y), resized->PixelAt(x, y) + size),
                          std::vector<uint8_t>(source.PixelAt(from.x, from.y), source.PixelAt(from.x, from.y) + size))
                    << "destination " << x << "," << y;
            }
    }
}

// Both answer true: the picture is left as it is, and the caller goes on with it.
TEST(TexturePixelsTest, ResizeToTheSameOrAnEmptySizeChangesNothing)
{
    const CoreMath::Vector2<int> cases[] = {{5, 3}, {0, 5}, {5, 0}, {-2, 3}, {4, -1}, {0, 0}};
    for (const CoreMath::Vector2<int>& size : cases)
    {
        // A fresh texture for each size keeps one wrong resize from failing the sizes after it.
        std::shared_ptr<Texture> texture = FromPng(PngType::Rgba, 4);
        EXPECT_TRUE(texture->ResizeTo(size)) << size.x << "x" << size.y;
        EXPECT_EQ(texture->GetSize(), (CoreMath::Vector2<int>{5, 3}));
        EXPECT_EQ(texture->GetFilepath().filepath_from_krw_top(), L"/images/quadrants.png");
        EXPECT_EQ(texture->GetPixel({4, 2}), (Colour{240, 250, 245, 0}));
    }
}

TEST(TexturePixelsTest, TheRgbaConversionHonoursRowPadding)
{
    // Rows of 3 grey bytes padded to 4.
    const Image2D padded(PixelFormat::R8Unorm, {3, 2}, {1, 2, 3, 0, 4, 5, 6, 0}, 4);
    // The zeros at offsets 3 and 7 are padding and must not turn into pixels. Read without the
    // padding, the second row would begin with 0, 4, 5. The result has 2 x 3 x 4 = 24 bytes,
    // tightly packed and in the same row order as the input.
    std::optional<std::vector<uint8_t>> pixels = krw::get_pixels(padded);
    ASSERT_TRUE(pixels.has_value());
    EXPECT_EQ(*pixels, (std::vector<uint8_t>{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255,
                                             4, 4, 4, 255, 5, 5, 5, 255, 6, 6, 6, 255}));
}

} // namespace
