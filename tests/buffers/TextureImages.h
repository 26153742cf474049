#pragma once
// Small image files made in memory for the texture tests: PNG of every colour type (written
// here, so that palettes and 16-bit channels are possible), a GIF of up to four colours,
// and JPEG, BMP, TGA and WebP through the encoder libraries.

#include "resources/NStream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace texturetest {

using Bytes = std::vector<uint8_t>;

// PNG colour types.
enum class PngType : uint8_t
{
    Grey = 0,
    Rgb = 2,
    Palette = 3,
    GreyAlpha = 4,
    Rgba = 6,
};

// rows: top-down, each row width x channels samples of bitDepth bits (16-bit samples
// big-endian, as in the file). palette: RGB triples; alphas: one per palette entry (a tRNS
// chunk) when not empty.
std::string EncodePng(PngType type, int bitDepth, int width, int height, const Bytes& rows, const Bytes& palette = {},
                      const Bytes& alphas = {});
// A GIF of palette indices (top-down) into up to four RGB colours.
std::string EncodeGif(int width, int height, const Bytes& indices, const std::vector<std::array<uint8_t, 3>>& colours);
// Top-down pixels of the given channel count through the stb writers.
std::string EncodeJpeg(int width, int height, int channels, const Bytes& pixels, int quality = 95);
std::string EncodeBmp(int width, int height, int channels, const Bytes& pixels);
std::string EncodeTga(int width, int height, int channels, const Bytes& pixels);
// Top-down RGB (lossy) or RGBA (lossless) pixels.
std::string EncodeWebpLossyRgb(int width, int height, const Bytes& rgb);
std::string EncodeWebpLosslessRgba(int width, int height, const Bytes& rgba);

// The colours of a quadrant picture's corners, RGBA each.
using Corners = std::array<std::array<uint8_t, 4>, 4>;
// Four distinct colours with four different alphas.
inline const Corners kColours{{{200, 10, 20, 255}, {30, 220, 40, 128}, {50, 60, 230, 64}, {240, 250, 245, 0}}};
// Four greys, each with its alpha second (for grey-alpha pictures).
inline const Corners kGreys{{{30, 255, 0, 0}, {90, 128, 0, 0}, {160, 64, 0, 0}, {220, 0, 0, 0}}};

// A picture of four quadrants, each one colour: corner i (0 top-left, 1 top-right, 2
// bottom-left, 3 bottom-right) of the first `channels` values of corners[i]. Pixels at x ≥
// width / 2 are on the right, rows at y ≥ height / 2 at the bottom. Top-down.
Bytes Quadrants(int width, int height, int channels, const Corners& corners);
// The quadrant (0 to 3) of a pixel, as Quadrants lays them out.
int QuadrantOf(int width, int height, int x, int y);

// A stream of the bytes under the path, as the loader would hand it over.
std::shared_ptr<krw::NStream> Stream(std::wstring_view path, std::string bytes);

} // namespace texturetest
