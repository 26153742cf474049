#pragma once
// Turns the bytes of an image file into pixels. The window icon takes 8-bit RGBA rows from
// the top; textures take the file's own channel count with rows from the bottom, as GL
// uploads them, and decode on the loader's worker thread as well as the core thread.

#include "render/gl/Image2D.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace krw {

// Pixels in rows from the top, four bytes per pixel in the order R, G, B, A.
struct RgbaImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes

    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

class ImageDecoder
{
public:
    // Neither side of an image may exceed this: larger images cannot become textures on
    // any OpenGL ES 3.0 device we run on, and refusing them early keeps a damaged header
    // from asking for gigabytes.
    static constexpr int MaxSide = 16384;
    // Nor may it hold more pixels than the setting maxImagePixels allows (default 64
    // megapixels, 8192 x 8192: four times a 4K screen, 256 MB as RGBA). The header is
    // checked before any pixel is decoded. Read by every decoding thread.
    static constexpr std::uint64_t DefaultMaxPixels = std::uint64_t(64) << 20;
    static std::uint64_t MaxPixels();
    // 0 restores the default.
    static void SetMaxPixels(std::uint64_t pixels);

    // PNG, JPEG, BMP, TGA, GIF (its first frame), PSD, HDR, PIC, PNM and WebP. Grey,
    // grey-alpha, RGB and 16-bit images come back as 8-bit RGBA. A truncated, damaged,
    // oversized or unknown image answers nothing; failureReason (when given) then says why.
    // Safe to call from several threads at once.
    static std::optional<RgbaImage> Decode(std::span<const std::uint8_t> bytes,
                                           std::string* failureReason = nullptr);
    static std::optional<RgbaImage> Decode(std::string_view bytes, std::string* failureReason = nullptr);

    // The picture in the file's own channels: grey, grey-alpha, RGB or RGBA become R8, RG8,
    // RGB8 or RGBA8 (WebP: RGBA8 with an alpha channel, else RGB8); 16-bit channels arrive
    // as 8-bit and palettes expanded. Rows bottom-up and tightly packed (the image's row
    // alignment is the largest one its rows need no padding for). Refuses what Decode
    // refuses.
    static std::optional<GL::Image2D> DecodeImage(std::span<const std::uint8_t> bytes,
                                                  std::string* failureReason = nullptr);
    static std::optional<GL::Image2D> DecodeImage(std::string_view bytes, std::string* failureReason = nullptr);

    // The width and height the file's header states, read without decoding a pixel; none
    // when the header cannot be read.
    static std::optional<CoreMath::Vector2<int>> ReadSize(std::span<const std::uint8_t> bytes);

    // True for bytes that start like a WebP file (RIFF container of type WEBP).
    static bool LooksLikeWebP(std::span<const std::uint8_t> bytes);
};

} // namespace krw
