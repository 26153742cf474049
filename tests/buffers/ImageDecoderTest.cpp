#include "buffers/ImageDecoder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <webp/encode.h>

#include <stb/stb_image_write.h>

namespace {

using krw::ImageDecoder;
using krw::RgbaImage;
using Bytes = std::vector<std::uint8_t>;

// An encoded file and the pixels it must decode to.
struct Sample
{
    Bytes file;
    RgbaImage expected;
};

// Wider than one read-ahead block of the decoder once encoded, odd in width (BMP rows
// get padding) and with a different value in every channel of every pixel.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

std::vector<std::uint8_t> SourceChannels(int width, int height, int channels)
{
    std::vector<std::uint8_t> data(static_cast<std::size_t>(width * height * channels));
    for (int i = 0; i < width * height; ++i)
    {
        const int x = i % width;
        const int y = i / width;
        const std::uint8_t values[4] = {static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1)),
                                        static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1)),
                                        static_cast<std::uint8_t>((x + y) * 3),
                                        static_cast<std::uint8_t>(60 + (x * 7 + y * 5) % 190)};
        for (int c = 0; c < channels; ++c)
            data[static_cast<std::size_t>(i * channels + c)] = values[c];
    }
    return data;
}

// What a file of 1 to 4 channels (grey, grey-alpha, RGB, RGBA) decodes to.
RgbaImage ExpectedRgba(const std::vector<std::uint8_t>& source, int width, int height, int channels)
{
    RgbaImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i)
    {
        const std::uint8_t* p = &source[static_cast<std::size_t>(i * channels)];
        const bool grey = channels <= 2;
        const bool alpha = channels == 2 || channels == 4;
        image.pixels.push_back(p[0]);
        image.pixels.push_back(grey ? p[0] : p[1]);
        image.pixels.push_back(grey ? p[0] : p[2]);
        image.pixels.push_back(alpha ? p[channels - 1] : 255);
    }
    return image;
}

void AppendTo(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

enum class StbFormat { Png, Bmp, Tga, TgaRle, Jpeg };

Sample StbSample(StbFormat format, int channels, int width = kWidth, int height = kHeight)
{
    const auto source = SourceChannels(width, height, channels);
    Sample sample{{}, ExpectedRgba(source, width, height, channels)};
    switch (format)
    {
    case StbFormat::Png:
        stbi_write_png_to_func(AppendTo, &sample.file, width, height, channels, source.data(), width * channels);
        break;
    case StbFormat::Bmp:
        stbi_write_bmp_to_func(AppendTo, &sample.file, width, height, channels, source.data());
        break;
    case StbFormat::Tga:
    case StbFormat::TgaRle:
    {
        // The library's setting is process-wide: put it back for the next writer.
        const int withRle = stbi_write_tga_with_rle;
        stbi_write_tga_with_rle = format == StbFormat::TgaRle ? 1 : 0;
        stbi_write_tga_to_func(AppendTo, &sample.file, width, height, channels, source.data());
        stbi_write_tga_with_rle = withRle;
        break;
    }
    case StbFormat::Jpeg:
        stbi_write_jpg_to_func(AppendTo, &sample.file, width, height, channels, source.data(), 95);
        break;
    }
    return sample;
}

Sample WebPSample(bool lossless)
{
    const auto source = SourceChannels(kWidth, kHeight, 4);
    std::uint8_t* out = nullptr;
    const std::size_t size = lossless
                                 ? WebPEncodeLosslessRGBA(source.data(), kWidth, kHeight, kWidth * 4, &out)
                                 : WebPEncodeRGBA(source.data(), kWidth, kHeight, kWidth * 4, 90, &out);
    Sample sample{Bytes(out, out + size), ExpectedRgba(source, kWidth, kHeight, 4)};
    WebPFree(out);
    return sample;
}

// No encoder at hand writes GIF: a 2 x 1 image with a two-colour table (red, blue),
// LZW minimum code size 2, codes clear, 0, 1, end.
Sample GifSample()
{
    Sample sample;
    sample.file = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,   // screen, 2-entry table
                   0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,                       // red, blue
                   0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,                          // image descriptor
                   2, 2, 0x44, 0x0A, 0,                                      // raster data
                   0x3B};                                                    // trailer
    sample.expected = RgbaImage{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
    return sample;
}

struct FormatCase
{
    std::string name;
    std::function<Sample()> make;
    // Largest difference allowed per channel (lossy formats).
    int tolerance;
    // Bytes at the end that the first image does not need (the GIF trailer).
    std::size_t unneededTail;
};

std::vector<FormatCase> FormatCases()
{
    return {
        {"PngRgba", [] { return StbSample(StbFormat::Png, 4); }, 0, 0},
        {"PngRgb", [] { return StbSample(StbFormat::Png, 3); }, 0, 0},
        {"PngGrey", [] { return StbSample(StbFormat::Png, 1); }, 0, 0},
        {"PngGreyAlpha", [] { return StbSample(StbFormat::Png, 2); }, 0, 0},
        {"BmpRgb", [] { return StbSample(StbFormat::Bmp, 3); }, 0, 0},
        {"BmpRgba", [] { return StbSample(StbFormat::Bmp, 4); }, 0, 0},
        {"TgaRgba", [] { return StbSample(StbFormat::Tga, 4); }, 0, 0},
        {"TgaRleRgb", [] { return StbSample(StbFormat::TgaRle, 3); }, 0, 0},
        {"JpegRgb", [] { return StbSample(StbFormat::Jpeg, 3); }, 12, 0},
        {"Gif", GifSample, 0, 1},
        {"WebPLossless", [] { return WebPSample(true); }, 0, 0},
        {"WebPLossy", [] { return WebPSample(false); }, 24, 0},
    };
}

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

int LargestChannelDifference(const RgbaImage& a, const RgbaImage& b)
{
    int largest = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        largest = std::max(largest, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return largest;
}

class ImageDecoderFormatTest : public testing::TestWithParam<FormatCase>
{
};

TEST_P(ImageDecoderFormatTest, DecodesToTheEncodedPixels)
{
    const Sample sample = GetParam().make();
    ASSERT_FALSE(sample.file.empty());
    std::string reason;
    const auto image = ImageDecoder::Decode(sample.file, &reason);
    ASSERT_TRUE(image.has_value()) << reason;
    EXPECT_EQ(image->width, sample.expected.width);
    EXPECT_EQ(image->height, sample.expected.height);
    ASSERT_EQ(image->pixels.size(), sample.expected.pixels.size());
    if (GetParam().tolerance == 0)
        EXPECT_EQ(image->pixels, sample.expected.pixels);
    else
        EXPECT_LE(LargestChannelDifference(*image, sample.expected), GetParam().tolerance);
}

TEST_P(ImageDecoderFormatTest, EveryCutOffFileIsRefused)
{
    const Sample sample = GetParam().make();
    const std::size_t needed = sample.file.size() - GetParam().unneededTail;
    for (std::size_t length = 0; length < needed; ++length)
    {
        std::string reason;
        const auto image =
            ImageDecoder::Decode(std::span<const std::uint8_t>(sample.file.data(), length), &reason);
        EXPECT_FALSE(image.has_value()) << "decoded the first " << length << " of " << sample.file.size()
                                        << " bytes";
        EXPECT_FALSE(reason.empty());
        const auto native = ImageDecoder::DecodeImage(std::span<const std::uint8_t>(sample.file.data(), length));
        EXPECT_FALSE(native.has_value()) << "the file's own channels from the first " << length << " bytes";
        if (image || native)
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageDecoderFormatTest, testing::ValuesIn(FormatCases()),
                         [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST(ImageDecoderTest, RefusesWhatIsNoImage)
{
    const Bytes pngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "settings.xml is not a picture at all"},
        {"WebP container header only", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)},
        {"PNG signature only", std::string(pngSignature.begin(), pngSignature.end())},
        {"JPEG start marker only", "\xFF\xD8\xFF"},
    };
    for (const auto& c : cases)
    {
        std::string reason;
        EXPECT_FALSE(ImageDecoder::Decode(c.bytes, &reason).has_value()) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
    }
}

// The reason a refused file gets is the decoder's own: stb_image's failure text, libwebp's
// status, so that an error line tells a damaged file from an unsupported one.
TEST(ImageDecoderTest, TheReasonIsTheDecodersOwn)
{
    const Bytes lossless = WebPSample(true).file;
    // The lossless bitstream spoiled after its header (the first 30 bytes hold the RIFF
    // header, the chunk header and the picture's size).
    Bytes spoiled = lossless;
    std::fill(spoiled.begin() + 30, spoiled.end(), std::uint8_t{0xFF});
    // A PNG header with a bit depth PNG does not have (3), then the end chunk.
    std::string oddDepth("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x01\0\0\0\x01\x03\x00\0\0\0\0\0\0\0", 33);
    oddDepth += std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    const struct
    {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"text", "settings.xml is not a picture at all", "unknown image type"},
        {"a PNG of an odd bit depth", oddDepth, "1/2/4/8/16-bit only"},
        {"a WebP container with no picture", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16),
         "WebP header not readable (libwebp: NOT_ENOUGH_DATA)"},
        {"a lossless WebP cut short", std::string(lossless.begin(), lossless.end() - 10),
         "WebP data damaged or truncated (libwebp: NOT_ENOUGH_DATA)"},
        {"a lossless WebP with a spoiled bitstream", std::string(spoiled.begin(), spoiled.end()),
         "WebP data damaged or truncated (libwebp: BITSTREAM_ERROR)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_FALSE(ImageDecoder::Decode(c.bytes, &reason).has_value());
        EXPECT_EQ(reason, c.reason);
        std::string nativeReason;
        EXPECT_FALSE(ImageDecoder::DecodeImage(c.bytes, &nativeReason).has_value());
        EXPECT_EQ(nativeReason, c.reason);
    }
}

// The reason of a refusal names the picture's size and the bound.
TEST(ImageDecoderTest, RefusesImagesWiderOrTallerThanAnyTexture)
{
    const struct
    {
        int width;
        int height;
        const char* reason;
    } cases[] = {
        {ImageDecoder::MaxSide, 1, ""},
        {ImageDecoder::MaxSide + 1, 1, "image of 16385 x 1 pixels is wider or taller than the bound of 16384 pixels"},
        {1, ImageDecoder::MaxSide + 1, "image of 1 x 16385 pixels is wider or taller than the bound of 16384 pixels"},
    };
    for (const auto& c : cases)
    {
        const Sample sample = StbSample(StbFormat::Png, 1, c.width, c.height);
        std::string reason;
        const auto image = ImageDecoder::Decode(sample.file, &reason);
        EXPECT_EQ(image.has_value(), *c.reason == '\0') << c.width << " x " << c.height;
        EXPECT_EQ(reason, c.reason);
        if (image)
        {
            EXPECT_EQ(image->width, c.width);
        }
    }
}

// A picture above the pixel bound is refused from its header, with the
// size and the bound in the reason, whatever the format.
TEST(ImageDecoderTest, RefusesImagesAboveThePixelBound)
{
    struct RestoreBound
    {
        ~RestoreBound() { ImageDecoder::SetMaxPixels(0); }
    } restore;
    EXPECT_EQ(ImageDecoder::MaxPixels(), ImageDecoder::DefaultMaxPixels);
    const std::uint64_t pixels = std::uint64_t(kWidth) * kHeight;
    const struct
    {
        const char* name;
        Sample sample;
    } samples[] = {{"png", StbSample(StbFormat::Png, 4)}, {"jpeg", StbSample(StbFormat::Jpeg, 3)},
                   {"webp", WebPSample(true)}};
    for (const auto& s : samples)
    {
        SCOPED_TRACE(s.name);
        ImageDecoder::SetMaxPixels(pixels);
        EXPECT_TRUE(ImageDecoder::Decode(s.sample.file).has_value());
        ImageDecoder::SetMaxPixels(pixels - 1);
        std::string reason;
        EXPECT_FALSE(ImageDecoder::Decode(s.sample.file, &reason).has_value());
        EXPECT_EQ(reason, fmt::format("image of {} x {} pixels exceeds the bound of {} pixels",
                                      kWidth, kHeight, pixels - 1));
        std::string nativeReason;
        EXPECT_FALSE(ImageDecoder::DecodeImage(s.sample.file, &nativeReason).has_value());
        EXPECT_EQ(nativeReason, reason);
    }
    ImageDecoder::SetMaxPixels(0);
    EXPECT_EQ(ImageDecoder::MaxPixels(), ImageDecoder::DefaultMaxPixels);
}

// Waits, up to a generous limit, until the condition holds.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Pictures decoding at one time share one budget of bytes: a decode whose header asks for
// more than is left waits, before any pixel is decoded, until the others give theirs back;
// the largest picture still decodes when it is alone.
TEST(ImageDecoderTest, DecodesWaitWhileOthersHoldTheBudget)
{
    ASSERT_EQ(ImageDecoder::DecodingBytes(), 0u);
    // What each decode to RGBA holds: stb_image keeps its copy beside the result, libwebp
    // writes into the result.
    const std::uint64_t rgba = std::uint64_t(kWidth) * kHeight * 4;
    // The file's own channels when decoded for a texture.
    const std::uint64_t rgb = std::uint64_t(kWidth) * kHeight * 3;
    const struct
    {
        const char* name;
        Sample sample;
        std::uint64_t reserved;
        bool ownChannels = false;
    } samples[] = {{"png", StbSample(StbFormat::Png, 4), rgba * 2},
                   {"jpeg", StbSample(StbFormat::Jpeg, 3), rgba * 2},
                   {"webp", WebPSample(true), rgba},
                   {"png for a texture", StbSample(StbFormat::Png, 4), rgba * 2, true},
                   {"jpeg for a texture", StbSample(StbFormat::Jpeg, 3), rgb * 2, true},
                   {"webp for a texture", WebPSample(true), rgba, true}};
    for (const auto& s : samples)
    {
        SCOPED_TRACE(s.name);
        // Held by others: one byte too much, then exactly what leaves the picture room.
        for (const std::uint64_t held : {ImageDecoder::MaxDecodingBytes - s.reserved + 1,
                                         ImageDecoder::MaxDecodingBytes - s.reserved})
        {
            const bool waits = held + s.reserved > ImageDecoder::MaxDecodingBytes;
            std::atomic<bool> done{false};
            bool decoded = false;
            std::thread decoder;
            {
                const ImageDecoder::BudgetReservation others(held);
                decoder = std::thread([&] {
                    decoded = s.ownChannels ? ImageDecoder::DecodeImage(s.sample.file).has_value()
                                            : ImageDecoder::Decode(s.sample.file).has_value();
                    done = true;
                });
                if (waits)
                {
                    EXPECT_TRUE(WaitFor([] { return ImageDecoder::DecodesWaiting() == 1; }));
                    EXPECT_FALSE(done);
                    EXPECT_EQ(ImageDecoder::DecodingBytes(), held);
                }
                else
                    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
            }
            decoder.join();
            EXPECT_TRUE(decoded);
            EXPECT_EQ(ImageDecoder::DecodesWaiting(), 0);
            EXPECT_EQ(ImageDecoder::DecodingBytes(), 0u);
        }
    }
    // More than the whole budget, alone.
    {
        const ImageDecoder::BudgetReservation alone(ImageDecoder::MaxDecodingBytes * 2);
        EXPECT_EQ(ImageDecoder::DecodingBytes(), ImageDecoder::MaxDecodingBytes * 2);
    }
    EXPECT_EQ(ImageDecoder::DecodingBytes(), 0u);
}

// A decode waiting for room gets it before one that asked later: the thread that gives the
// budget back and at once asks for it again does not pass the one already waiting.
TEST(ImageDecoderTest, ADecodeWaitingForTheBudgetIsNotPassedByALaterOne)
{
    std::mutex mutex;
    std::vector<std::string> order;
    const auto note = [&](const char* who) {
        std::lock_guard lock(mutex);
        order.push_back(who);
    };
    auto first = std::make_unique<ImageDecoder::BudgetReservation>(ImageDecoder::MaxDecodingBytes);
    std::thread waiting([&] {
        const ImageDecoder::BudgetReservation reservation(ImageDecoder::MaxDecodingBytes);
        note("waiting");
    });
    ASSERT_TRUE(WaitFor([] { return ImageDecoder::DecodesWaiting() == 1; }));
    first.reset();
    {
        const ImageDecoder::BudgetReservation later(ImageDecoder::MaxDecodingBytes);
        note("later");
    }
    waiting.join();
    EXPECT_EQ(order, (std::vector<std::string>{"waiting", "later"}));
    EXPECT_EQ(ImageDecoder::DecodingBytes(), 0u);
    EXPECT_EQ(ImageDecoder::DecodesWaiting(), 0);
}

TEST(ImageDecoderTest, RecognisesWebPByItsContainer)
{
    const Sample webp = WebPSample(true);
    const Sample png = StbSample(StbFormat::Png, 4);
    EXPECT_TRUE(ImageDecoder::LooksLikeWebP(webp.file));
    EXPECT_FALSE(ImageDecoder::LooksLikeWebP(png.file));
    EXPECT_FALSE(ImageDecoder::LooksLikeWebP(std::span<const std::uint8_t>(webp.file.data(), 11)));
}

} // namespace
