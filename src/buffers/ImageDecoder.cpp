#include "buffers/ImageDecoder.h"

#include "foundation/OptionalLibrary.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include <webp/decode.h>

// The decoder comes from the shared stb library; only its declarations are included here.
#include <stb/stb_image.h>

namespace krw {

namespace {

void SetReason(std::string* failureReason, std::string text)
{
    if (failureReason)
        *failureReason = std::move(text);
}

// libwebp's own word for why it refused the bytes, for the failure reason.
const char* WebPStatusName(VP8StatusCode status)
{
    switch (status)
    {
    case VP8_STATUS_OK: return "OK";
    case VP8_STATUS_OUT_OF_MEMORY: return "OUT_OF_MEMORY";
    case VP8_STATUS_INVALID_PARAM: return "INVALID_PARAM";
    case VP8_STATUS_BITSTREAM_ERROR: return "BITSTREAM_ERROR";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "UNSUPPORTED_FEATURE";
    case VP8_STATUS_SUSPENDED: return "SUSPENDED";
    case VP8_STATUS_USER_ABORT: return "USER_ABORT";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "NOT_ENOUGH_DATA";
    }
    return "unknown status";
}

std::string WebPReason(std::string_view what, VP8StatusCode status)
{
    return std::string(what) + " (libwebp: " + WebPStatusName(status) + ")";
}

// libwebp is opened when the first WebP picture is decoded (KIRROW_WEBP_SONAME, the soname
// of the library built against, comes from the build). The header's inline entry points
// call these with its ABI version.
struct WebPDecoderApi
{
    decltype(&::WebPInitDecoderConfigInternal) WebPInitDecoderConfigInternal = nullptr;
    decltype(&::WebPGetFeaturesInternal) WebPGetFeaturesInternal = nullptr;
    decltype(&::WebPDecode) WebPDecode = nullptr;
    decltype(&::WebPFreeDecBuffer) WebPFreeDecBuffer = nullptr;
};

// Null with the reason when the library cannot be opened or lacks a function.
const WebPDecoderApi* LoadWebPDecoder(std::string& failure)
{
    static OptionalLibrary s_library(KIRROW_WEBP_SONAME);
    static const WebPDecoderApi* const s_api = []() -> const WebPDecoderApi* {
        static WebPDecoderApi api;
        const bool resolved = s_library.Resolve(api.WebPInitDecoderConfigInternal, "WebPInitDecoderConfigInternal") &&
                              s_library.Resolve(api.WebPGetFeaturesInternal, "WebPGetFeaturesInternal") &&
                              s_library.Resolve(api.WebPDecode, "WebPDecode") &&
                              s_library.Resolve(api.WebPFreeDecBuffer, "WebPFreeDecBuffer");
        return resolved ? &api : nullptr;
    }();
    if (!s_api)
        failure = s_library.Failure();
    return s_api;
}

// stb_image refills its read-ahead buffer (128 bytes in every release of the library) with
// requests of exactly this size; any other request is a block the decoder needs whole (rows
// of an uncompressed TGA or PNM).
constexpr int kReadAheadSize = 128;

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

// The most pixels one byte of a file can stand for. stb_image allocates the whole picture
// from the header and then walks every pixel, reading zeros once the data ends, so a
// header of a few bytes that claims a large picture costs seconds and hundreds of
// megabytes before the cut is noticed. Formats with real compression get the densest
// coding they allow (a JPEG block needs at least a bit per component; deflate ends near
// 1032:1 on one-bit pixels), PIC, whose runs are unbounded, none; the others
// store pixels plain or run-length coded in packets of at most 128 (TGA, PSD, HDR), at
// most 8 pixels a byte plain (BMP). A GIF code stands for at most 4096 pixels and takes at
// least 3 bits.
std::optional<std::uint64_t> MaxPixelsPerByte(std::span<const std::uint8_t> bytes)
{
    auto startsWith = [&](std::string_view magic) {
        return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
    };
    if (startsWith("\x89PNG"))
        return 8256;
    if (startsWith("GIF8"))
        return 4096 * 8 / 3 + 1;
    if (startsWith("\x53\x80\xF6\x34"))
        return std::nullopt;
    if (!bytes.empty() && bytes[0] == 0xFF)
    {
        // A JPEG begins with its start marker; fill bytes may come before the D8.
        std::size_t i = 1;
        while (i < bytes.size() && bytes[i] == 0xFF)
            ++i;
        if (i < bytes.size() && bytes[i] == 0xD8)
            return 1024;
    }
    return 64;
}

// Whether the run-length coded scanlines of a Radiance HDR file hold only runs that fit
// their scanline. The shared stb_image loops forever on a run of length zero, which is
// also what it reads once the data has ended, so such a file is refused before it gets
// there. Anything else (another format, a header stb_image refuses itself, scanlines
// stored flat) answers true.
bool HdrRunsFit(std::span<const std::uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!text.starts_with("#?RADIANCE\n") && !text.starts_with("#?RGBE\n"))
        return true;
    const size_t headerEnd = text.find("\n\n");
    if (headerEnd == std::string_view::npos)
        return true;
    size_t position = headerEnd + 2;
    const size_t lineEnd = text.find('\n', position);
    if (lineEnd == std::string_view::npos)
        return true;
    int height = 0;
    int width = 0;
    const std::string size(text.substr(position, lineEnd - position));
    if (std::sscanf(size.c_str(), "-Y %d +X %d", &height, &width) != 2 || height <= 0 || width <= 0)
        return true;
    position = lineEnd + 1;
    if (width < 8 || width >= 32768)
        return true;
    auto next = [&]() -> std::optional<int> {
        if (position >= bytes.size())
            return std::nullopt;
        return bytes[position++];
    };
    for (int row = 0; row < height; ++row)
    {
        const std::optional<int> c1 = next();
        const std::optional<int> c2 = next();
        const std::optional<int> high = next();
        if (!c1 || !c2 || !high || *c1 != 2 || *c2 != 2 || (*high & 0x80))
            return true; // flat from here on
        const std::optional<int> low = next();
        if (!low || ((*high << 8) | *low) != width)
            return true; // refused by stb_image itself
        for (int component = 0; component < 4; ++component)
        {
            for (int filled = 0; filled < width;)
            {
                std::optional<int> count = next();
                if (!count)
                    return false;
                if (*count > 128)
                {
                    *count -= 128;
                    next();
                }
                else
                    position = std::min(bytes.size(), position + static_cast<size_t>(*count));
                if (*count == 0 || *count > width - filled)
                    return false;
                filled += *count;
            }
        }
    }
    return true;
}

std::atomic<std::uint64_t> g_imageDecoderMaxPixels{ImageDecoder::DefaultMaxPixels};

// The decoding budget shared by every thread.
struct DecodingBudget
{
    std::mutex mutex;
    std::condition_variable released;
    std::uint64_t reserved = 0;
    int running = 0;
    int waiting = 0;
    // Decodes take the budget in the order they asked for it: the ticket handed to the next
    // one to ask, and the ticket whose turn it is.
    std::uint64_t nextTicket = 0;
    std::uint64_t turn = 0;
};

DecodingBudget& SharedDecodingBudget()
{
    static DecodingBudget s_budget;
    return s_budget;
}

// What a decode of that header holds at its peak.
std::uint64_t DecodingBytesOf(int width, int height, int channels, bool stbCopy)
{
    const std::uint64_t bytes = std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0)) *
                                std::uint64_t(std::max(channels, 0));
    return stbCopy ? bytes * 2 : bytes;
}

// False, with the reason, for a picture above the pixel bound.
bool PixelCountWithinBound(int width, int height, std::string* failureReason)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::uint64_t bound = ImageDecoder::MaxPixels();
    if (pixels <= bound)
        return true;
    SetReason(failureReason, fmt::format("image of {} x {} pixels exceeds the bound of {} pixels",
                                         width, height, bound));
    return false;
}

// Whether the picture's sides are within the bound a texture may have; otherwise the reason
// names the size and the bound.
bool SidesWithinBound(int width, int height, std::string* failureReason)
{
    if (width <= ImageDecoder::MaxSide && height <= ImageDecoder::MaxSide)
        return true;
    SetReason(failureReason, fmt::format("image of {} x {} pixels is wider or taller than the bound of {} pixels",
                                         width, height, ImageDecoder::MaxSide));
    return false;
}

// Decoded pixels before they take their final shape.
struct RawPixels
{
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> bytes; // tightly packed rows
};

// WebP pictures arrive as RGBA when they have an alpha channel (or always, when asked),
// else as RGB.
std::optional<RawPixels> DecodeWebP(std::span<const std::uint8_t> bytes, bool alwaysRgba, bool bottomUp,
                                    std::string* failureReason)
{
    std::string libraryFailure;
    const WebPDecoderApi* const webp = LoadWebPDecoder(libraryFailure);
    if (!webp)
    {
        SetReason(failureReason, "WebP decoder not usable (" + libraryFailure + ")");
        return std::nullopt;
    }
    WebPDecoderConfig config;
    if (!webp->WebPInitDecoderConfigInternal(&config, WEBP_DECODER_ABI_VERSION))
    {
        SetReason(failureReason, "WebP decoder not usable");
        return std::nullopt;
    }
    if (const VP8StatusCode status =
            webp->WebPGetFeaturesInternal(bytes.data(), bytes.size(), &config.input, WEBP_DECODER_ABI_VERSION);
        status != VP8_STATUS_OK)
    {
        SetReason(failureReason, WebPReason("WebP header not readable", status));
        return std::nullopt;
    }
    if (config.input.width <= 0 || config.input.height <= 0)
    {
        SetReason(failureReason, "WebP header not readable");
        return std::nullopt;
    }
    if (!SidesWithinBound(config.input.width, config.input.height, failureReason))
        return std::nullopt;
    if (!PixelCountWithinBound(config.input.width, config.input.height, failureReason))
        return std::nullopt;
    RawPixels raw;
    raw.width = config.input.width;
    raw.height = config.input.height;
    raw.channels = alwaysRgba || config.input.has_alpha ? 4 : 3;
    // libwebp writes straight into the pixels returned.
    const ImageDecoder::BudgetReservation reservation(DecodingBytesOf(raw.width, raw.height, raw.channels, false));
    const std::size_t stride = static_cast<std::size_t>(raw.width) * static_cast<std::size_t>(raw.channels);
    raw.bytes.resize(stride * static_cast<std::size_t>(raw.height));
    config.output.colorspace = raw.channels == 4 ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = raw.bytes.data();
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = raw.bytes.size();
    config.options.flip = bottomUp ? 1 : 0;
    const VP8StatusCode status = webp->WebPDecode(bytes.data(), bytes.size(), &config);
    webp->WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
    {
        SetReason(failureReason, WebPReason("WebP data damaged or truncated", status));
        return std::nullopt;
    }
    return raw;
}

// The size an stb_image header states.
struct StbHeader
{
    int width = 0;
    int height = 0;
    int channels = 0;
};

// The size and channels an stb_image header states.
std::optional<StbHeader> ReadStbHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    const stbi_io_callbacks callbacks{&BoundedReader::Read, &BoundedReader::Skip, &BoundedReader::Eof};
    BoundedReader reader{bytes.data(), bytes.size()};
    StbHeader header;
    if (!stbi_info_from_callbacks(&callbacks, &reader, &header.width, &header.height, &header.channels))
        return std::nullopt;
    return header;
}

// The size an stb_image header states.
std::optional<CoreMath::Vector2<int>> StbHeaderSize(std::span<const std::uint8_t> bytes)
{
    const std::optional<StbHeader> header = ReadStbHeader(bytes);
    if (!header)
        return std::nullopt;
    return CoreMath::Vector2<int>{header->width, header->height};
}

// wantedChannels 0 keeps the file's own channel count.
std::optional<RawPixels> DecodeWithStb(std::span<const std::uint8_t> bytes, int wantedChannels, bool bottomUp,
                                       std::string* failureReason)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
    {
        SetReason(failureReason, "image file too large");
        return std::nullopt;
    }
    const stbi_io_callbacks callbacks{&BoundedReader::Read, &BoundedReader::Skip, &BoundedReader::Eof};
    // The header alone first: a damaged one must not make the decoder allocate gigabytes.
    const std::optional<StbHeader> stated = ReadStbHeader(bytes);
    int width = stated ? stated->width : 0;
    int height = stated ? stated->height : 0;
    int channelsInFile = stated ? stated->channels : 0;
    if (stated && !SidesWithinBound(width, height, failureReason))
        return std::nullopt;
    // A header that claims more pixels than its bytes can hold is named as short data first:
    // that is what is wrong with it, whatever the pixel bound.
    if (width > 0 && height > 0)
        if (const std::optional<std::uint64_t> perByte = MaxPixelsPerByte(bytes))
            if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > *perByte * bytes.size())
            {
                SetReason(failureReason, "image data too short for its size");
                return std::nullopt;
            }
    if (width > 0 && height > 0 && !PixelCountWithinBound(width, height, failureReason))
        return std::nullopt;

    if (!HdrRunsFit(bytes))
    {
        SetReason(failureReason, "HDR scanline data damaged or truncated");
        return std::nullopt;
    }

    // stb_image keeps its picture beside the copy returned. A header it cannot read reserves
    // nothing: the decode then fails on the same header.
    const int outChannels = wantedChannels != 0 ? wantedChannels : channelsInFile;
    const ImageDecoder::BudgetReservation reservation(DecodingBytesOf(width, height, outChannels, true));

    // The flip flag is per thread; setting it on every call keeps the two row orders of
    // this file from leaking into each other.
    stbi_set_flip_vertically_on_load_thread(bottomUp ? 1 : 0);
    BoundedReader reader{bytes.data(), bytes.size()};
    stbi_uc* pixels = stbi_load_from_callbacks(&callbacks, &reader, &width, &height, &channelsInFile, wantedChannels);
    std::optional<RawPixels> result;
    if (reader.wantedPastEnd)
        SetReason(failureReason, "image data truncated");
    else if (!pixels)
    {
        // Some of stb_image's reasons are a chunk name that may hold zero bytes.
        const char* reason = stbi_failure_reason();
        SetReason(failureReason, reason && *reason ? reason : "damaged or unknown image data");
    }
    else if (width <= 0 || height <= 0)
        SetReason(failureReason, "damaged or unknown image data");
    else if (SidesWithinBound(width, height, failureReason) && PixelCountWithinBound(width, height, failureReason))
    {
        result.emplace();
        result->width = width;
        result->height = height;
        result->channels = wantedChannels != 0 ? wantedChannels : channelsInFile;
        const std::size_t count =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(result->channels);
        result->bytes.assign(pixels, pixels + count);
    }
    if (pixels)
        stbi_image_free(pixels);
    return result;
}

std::optional<RawPixels> DecodeRaw(std::span<const std::uint8_t> bytes, bool rgba, bool bottomUp,
                                   std::string* failureReason)
{
    if (bytes.empty())
    {
        SetReason(failureReason, "no image data");
        return std::nullopt;
    }
    if (ImageDecoder::LooksLikeWebP(bytes))
        return DecodeWebP(bytes, rgba, bottomUp, failureReason);
    return DecodeWithStb(bytes, rgba ? 4 : 0, bottomUp, failureReason);
}

} // namespace

std::uint64_t ImageDecoder::MaxPixels() { return g_imageDecoderMaxPixels.load(std::memory_order_relaxed); }

void ImageDecoder::SetMaxPixels(std::uint64_t pixels)
{
    g_imageDecoderMaxPixels.store(pixels == 0 ? DefaultMaxPixels : pixels, std::memory_order_relaxed);
}

std::optional<CoreMath::Vector2<int>> ImageDecoder::ReadSize(std::span<const std::uint8_t> bytes)
{
    if (!LooksLikeWebP(bytes))
        return StbHeaderSize(bytes);
    std::string failure;
    const WebPDecoderApi* const webp = LoadWebPDecoder(failure);
    WebPBitstreamFeatures features;
    if (!webp || webp->WebPGetFeaturesInternal(bytes.data(), bytes.size(), &features, WEBP_DECODER_ABI_VERSION) !=
                     VP8_STATUS_OK)
        return std::nullopt;
    return CoreMath::Vector2<int>{features.width, features.height};
}

std::uint64_t ImageDecoder::DecodingBytes()
{
    DecodingBudget& budget = SharedDecodingBudget();
    std::lock_guard lock(budget.mutex);
    return budget.reserved;
}

int ImageDecoder::DecodesWaiting()
{
    DecodingBudget& budget = SharedDecodingBudget();
    std::lock_guard lock(budget.mutex);
    return budget.waiting;
}

ImageDecoder::BudgetReservation::BudgetReservation(std::uint64_t bytes) : _bytes(bytes)
{
    DecodingBudget& budget = SharedDecodingBudget();
    std::unique_lock lock(budget.mutex);
    ++budget.waiting;
    // In turn: a large decode waiting for room was passed by every smaller or later one that
    // found room the moment it asked, and a worker decoding one picture after another kept
    // the core thread asleep here for as long as it went on.
    const std::uint64_t ticket = budget.nextTicket++;
    budget.released.wait(lock, [&] {
        return ticket == budget.turn && (budget.running == 0 || budget.reserved + _bytes <= MaxDecodingBytes);
    });
    --budget.waiting;
    ++budget.turn;
    budget.reserved += _bytes;
    ++budget.running;
    lock.unlock();
    // The next in turn may fit beside this one.
    budget.released.notify_all();
}

ImageDecoder::BudgetReservation::~BudgetReservation()
{
    DecodingBudget& budget = SharedDecodingBudget();
    {
        std::lock_guard lock(budget.mutex);
        budget.reserved -= _bytes;
        --budget.running;
    }
    budget.released.notify_all();
}

bool ImageDecoder::LooksLikeWebP(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

std::optional<RgbaImage> ImageDecoder::Decode(std::span<const std::uint8_t> bytes, std::string* failureReason)
{
    std::optional<RawPixels> raw = DecodeRaw(bytes, true, false, failureReason);
    if (!raw)
        return std::nullopt;
    return RgbaImage{raw->width, raw->height, std::move(raw->bytes)};
}

std::optional<GL::Image2D> ImageDecoder::DecodeImage(std::span<const std::uint8_t> bytes, std::string* failureReason)
{
    std::optional<RawPixels> raw = DecodeRaw(bytes, false, true, failureReason);
    if (!raw)
        return std::nullopt;
    if (raw->channels < 1 || raw->channels > 4)
    {
        SetReason(failureReason, "unsupported channel count");
        return std::nullopt;
    }
    const auto format = static_cast<GL::PixelFormat>(raw->channels);
    return GL::Image2D(format, {raw->width, raw->height}, std::move(raw->bytes),
                       GL::Image2D::TightAlignment(format, raw->width));
}

std::optional<GL::Image2D> ImageDecoder::DecodeImage(std::string_view bytes, std::string* failureReason)
{
    return DecodeImage(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        failureReason);
}

std::optional<RgbaImage> ImageDecoder::Decode(std::string_view bytes, std::string* failureReason)
{
    return Decode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  failureReason);
}

} // namespace krw
