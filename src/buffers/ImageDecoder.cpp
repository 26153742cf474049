#include "buffers/ImageDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <webp/decode.h>

// The decoder's functions stay private to this file so that no other copy of the same
// library in the process can clash with them.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS (krw::ImageDecoder::MaxSide)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace krw {

namespace {

void SetReason(std::string* failureReason, std::string text)
{
    if (failureReason)
        *failureReason = std::move(text);
}

// stb_image refills its read-ahead buffer with requests of exactly this size; any other
// request is a block the decoder needs whole (rows of an uncompressed TGA or PNM).
constexpr int kReadAheadSize = static_cast<int>(sizeof(stbi__context::buffer_start));

// Feeds the bytes to stb_image through its reading callbacks, which is the only way to
// learn that a decoder wanted bytes past the end: from plain memory stb_image reads
// zeros there, and several of its decoders then report a cut-off file as a complete
// image with black rows.
struct BoundedReader
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    bool wantedPastEnd = false;

    static int Read(void* user, char* out, int count)
    {
        auto* self = static_cast<BoundedReader*>(user);
        const std::size_t left = self->size - self->position;
        if (left == 0)
        {
            self->wantedPastEnd = true;
            return 0;
        }
        const std::size_t wanted = static_cast<std::size_t>(std::max(count, 0));
        const std::size_t n = std::min(left, wanted);
        // A short read-ahead is normal near the end; a short block is not, and not every
        // decoder checks it.
        if (n < wanted && count != kReadAheadSize)
            self->wantedPastEnd = true;
        std::memcpy(out, self->data + self->position, n);
        self->position += n;
        return static_cast<int>(n);
    }

    static void Skip(void* user, int count)
    {
        auto* self = static_cast<BoundedReader*>(user);
        if (count < 0)
        {
            const std::size_t back = static_cast<std::size_t>(-static_cast<long long>(count));
            self->position = back > self->position ? 0 : self->position - back;
            return;
        }
        const std::size_t left = self->size - self->position;
        if (static_cast<std::size_t>(count) > left)
        {
            self->wantedPastEnd = true;
            self->position = self->size;
            return;
        }
        self->position += static_cast<std::size_t>(count);
    }

    static int Eof(void* user)
    {
        const auto* self = static_cast<const BoundedReader*>(user);
        return self->position >= self->size ? 1 : 0;
    }
};

std::optional<RgbaImage> DecodeWebP(std::span<const std::uint8_t> bytes, std::string* failureReason)
{
    int width = 0;
    int height = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height) || width <= 0 || height <= 0)
    {
        SetReason(failureReason, "WebP header not readable");
        return std::nullopt;
    }
    if (width > ImageDecoder::MaxSide || height > ImageDecoder::MaxSide)
    {
        SetReason(failureReason, "WebP image too large");
        return std::nullopt;
    }
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.pixels.data(), image.pixels.size(), width * 4))
    {
        SetReason(failureReason, "WebP data damaged or truncated");
        return std::nullopt;
    }
    return image;
}

std::optional<RgbaImage> DecodeWithStb(std::span<const std::uint8_t> bytes, std::string* failureReason)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
    {
        SetReason(failureReason, "image file too large");
        return std::nullopt;
    }
    BoundedReader reader{bytes.data(), bytes.size()};
    const stbi_io_callbacks callbacks{&BoundedReader::Read, &BoundedReader::Skip, &BoundedReader::Eof};
    int width = 0;
    int height = 0;
    int channelsInFile = 0;
    stbi_uc* pixels = stbi_load_from_callbacks(&callbacks, &reader, &width, &height, &channelsInFile, 4);
    std::optional<RgbaImage> result;
    if (reader.wantedPastEnd)
        SetReason(failureReason, "image data truncated");
    else if (!pixels)
    {
        // Some of stb_image's reasons are a chunk name that may hold zero bytes.
        const char* reason = stbi_failure_reason();
        SetReason(failureReason, reason && *reason ? reason : "damaged or unknown image data");
    }
    else
    {
        result.emplace();
        result->width = width;
        result->height = height;
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        result->pixels.assign(pixels, pixels + count);
    }
    if (pixels)
        stbi_image_free(pixels);
    return result;
}

} // namespace

bool ImageDecoder::LooksLikeWebP(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

std::optional<RgbaImage> ImageDecoder::Decode(std::span<const std::uint8_t> bytes, std::string* failureReason)
{
    if (bytes.empty())
    {
        SetReason(failureReason, "no image data");
        return std::nullopt;
    }
    if (LooksLikeWebP(bytes))
        return DecodeWebP(bytes, failureReason);
    return DecodeWithStb(bytes, failureReason);
}

std::optional<RgbaImage> ImageDecoder::Decode(std::string_view bytes, std::string* failureReason)
{
    return Decode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  failureReason);
}

} // namespace krw
