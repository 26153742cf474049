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
    // Nor may it hold more pixels than MaxPixels (64 megapixels, 8192 x 8192: four times a
    // 4K screen, 256 MB as RGBA; tests set other bounds). The header is checked before any
    // pixel is decoded. Read by every decoding thread.
    static constexpr std::uint64_t DefaultMaxPixels = std::uint64_t(64) << 20;
    static std::uint64_t MaxPixels();
    // 0 restores the default.
    static void SetMaxPixels(std::uint64_t pixels);

    // The bytes that the pictures decoding at one time, on every thread together, may hold:
    // a decode reserves what its header says it will take (width x height x channels, twice
    // for stb_image, which builds its own copy beside the one returned) before any pixel is
    // decoded, and waits while the others hold too much of the budget. A picture larger
    // than the whole budget (under a raised MaxPixels) decodes when it is alone. Decodes get
    // the budget in the order they asked for it.
    // Twice the largest picture of the default bound: one such picture at a time, or many
    // small ones at once.
    static constexpr std::uint64_t MaxDecodingBytes = DefaultMaxPixels * 4 * 2;
    // The bytes reserved by the decodes running now, and the decodes waiting for the budget.
    static std::uint64_t DecodingBytes();
    static int DecodesWaiting();

    // Holds part of the decoding budget for as long as it lives, as a decode does.
    class BudgetReservation
    {
    public:
        explicit BudgetReservation(std::uint64_t bytes);
        ~BudgetReservation();
        BudgetReservation(const BudgetReservation&) = delete;
        BudgetReservation& operator=(const BudgetReservation&) = delete;

    private:
        std::uint64_t _bytes;
    };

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
