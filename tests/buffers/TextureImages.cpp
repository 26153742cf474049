/*
 * Builds small image files in memory and wraps them as streams. PNG and GIF are put together byte
 * by byte: the PNG part packs its rows into uncompressed zlib blocks and frames them as chunks
 * with a length and a checksum, and the GIF part writes its codes at a fixed width. The other
 * formats go through stb or WebP, whose output is collected in a string. Quadrants makes pixel
 * rows that fit these encoders. No state is kept between calls, and sizes are not checked against
 * the buffers, so callers must pass enough bytes.
 */
#include "buffers/TextureImages.h"

#include <stb/stb_image_write.h>
#include <webp/encode.h>

namespace texturetest {

namespace {

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table, which is fast enough
// for such small files.
uint32_t Crc32(std::string_view bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    // Unsigned, because a plain char above 0x7F could be negative and would set the upper bits of
    // the checksum when widened.
    for (unsigned char byte : bytes)
    {
        crc ^= byte;
        // 0 - (crc & 1) is all ones when the lowest bit is set and 0 otherwise, so the polynomial
        // is applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void PutBigEndian32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((value >> shift) & 0xFF));
}

void PutChunk(std::string& png, std::string_view type, std::string_view data)
{
    // The length counts the data alone, while the checksum covers type and data. An empty chunk
    // such as IEND has length 0 and still a checksum over its four letters.
    PutBigEndian32(png, uint32_t(data.size()));
    std::string body(type);
    body += data;
    png += body;
    PutBigEndian32(png, Crc32(body));
}

// A zlib stream of stored (uncompressed) blocks.
std::string StoredZlib(std::string_view data)
{
    // The two header bytes read as one number are 30721 = 31 x 991; zlib requires a multiple of
    // 31.
    std::string out{"\x78\x01", 2};
    size_t position = 0;
    // Runs at least once, so that empty data still gets a final block, which the format needs.
    do
    {
        // A stored block has a 16-bit length, so 65535 bytes is the most it can hold.
        const size_t length = std::min<size_t>(65535, data.size() - position);
        const bool last = position + length == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(char(length & 0xFF));
        out.push_back(char(length >> 8));
        // The length is repeated with its bits inverted, which a decoder compares. For 34 bytes, a
        // 4x2 RGBA picture with its two filter bytes, the four bytes are 22 00 DD FF in hex.
        out.push_back(char(~length & 0xFF));
        out.push_back(char((~length >> 8) & 0xFF));
        out.append(data.substr(position, length));
        position += length;
    } while (position < data.size());
    // The Adler-32 checksum of the uncompressed data: a is the running sum, b the sum of those
    // sums. Reducing both at each byte keeps them below 65521, so b fits into the upper 16 bits.
    uint32_t a = 1;
    uint32_t b = 0;
    for (unsigned char byte : data)
    {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian32(out, (b << 16) | a);
    return out;
}

// Samples per pixel in the file. A palette picture has one, the index, although it is drawn in
// colour.
int Channels(PngType type)
{
    switch (type)
    {
    case PngType::Grey: return 1;
    case PngType::GreyAlpha: return 2;
    case PngType::Rgb: return 3;
    case PngType::Palette: return 1;
    case PngType::Rgba: break;
    }
    return 4;
}

// The stb writers may call this several times for one file, so it appends. The context is the
// string to fill.
void AppendToString(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

} // namespace

std::string EncodePng(PngType type, int bitDepth, int width, int height, const Bytes& rows, const Bytes& palette,
                      const Bytes& alphas)
{
    std::string png{"\x89PNG\r\n\x1a\n", 8};
    std::string header;
    PutBigEndian32(header, uint32_t(width));
    PutBigEndian32(header, uint32_t(height));
    // The enum's values are the colour type numbers of the PNG format, so the type is written
    // directly. The zeros stand for compression, filter and interlace method.
    header += {char(bitDepth), char(type), 0, 0, 0};
    PutChunk(png, "IHDR", header);
    // PNG wants the palette before its alphas and both before the pixel data, so these chunks keep
    // this order.
    if (!palette.empty())
        PutChunk(png, "PLTE", std::string(palette.begin(), palette.end()));
    if (!alphas.empty())
        PutChunk(png, "tRNS", std::string(alphas.begin(), alphas.end()));
    // Multiplied before the division: four 16-bit RGB pixels are 4 x 3 x 16 / 8 = 24 bytes. With
    // less than 8 bits per sample the width has to fill whole bytes.
    const size_t rowBytes = size_t(width) * size_t(Channels(type)) * size_t(bitDepth) / 8;
    std::string raw;
    for (int y = 0; y < height; ++y)
    {
        raw.push_back(0); // no filter
        raw.append(reinterpret_cast<const char*>(rows.data()) + size_t(y) * rowBytes, rowBytes);
    }
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    return png;
}

std::string EncodeGif(int width, int height, const Bytes& indices, const std::vector<std::array<uint8_t, 3>>& colours)
{
    std::string gif = "GIF89a";
    const auto put16 = [&gif](int value) {
        gif.push_back(char(value & 0xFF));
        gif.push_back(char((value >> 8) & 0xFF));
    };
    put16(width);
    put16(height);
    gif += {char(0xF1), 0, 0}; // a global table of 4 colours
    // The table has a fixed size of four, so missing colours are filled with black and further
    // ones are left out.
    for (size_t i = 0; i < 4; ++i)
        for (uint8_t channel : i < colours.size() ? colours[i] : std::array<uint8_t, 3>{0, 0, 0})
            gif.push_back(char(channel));
    gif.push_back(',');
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    gif.push_back(0);
    // Minimum code size 2: clear 4, end 5. A clear code before every two pixels keeps every
    // code 3 bits wide.
    gif.push_back(2);
    std::vector<int> codes;
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (i % 2 == 0)
            codes.push_back(4);
        // Indices must be 0 to 3, since 4 and 5 are the clear and end codes.
        codes.push_back(indices[i]);
    }
    codes.push_back(5);
    std::string data;
    uint32_t bits = 0;
    int count = 0;
    for (int code : codes)
    {
        // Codes are packed from the lowest bit up: 4, 0, 1 give 4 + (1 << 6) = 0x44 and leave one
        // bit for the next byte.
        bits |= uint32_t(code) << count;
        count += 3;
        while (count >= 8)
        {
            data.push_back(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        data.push_back(char(bits & 0xFF));
    // GIF data comes in blocks of at most 255 bytes with their length in front. The zero written
    // after the loop ends them.
    for (size_t position = 0; position < data.size(); position += 255)
    {
        const size_t length = std::min<size_t>(255, data.size() - position);
        gif.push_back(char(length));
        gif += data.substr(position, length);
    }
    gif.push_back(0);
    gif.push_back(';');
    return gif;
}

std::string EncodeJpeg(int width, int height, int channels, const Bytes& pixels, int quality)
{
    std::string out;
    stbi_write_jpg_to_func(&AppendToString, &out, width, height, channels, pixels.data(), quality);
    return out;
}

std::string EncodeBmp(int width, int height, int channels, const Bytes& pixels)
{
    std::string out;
    stbi_write_bmp_to_func(&AppendToString, &out, width, height, channels, pixels.data());
    return out;
}

std::string EncodeTga(int width, int height, int channels, const Bytes& pixels)
{
    std::string out;
    stbi_write_tga_to_func(&AppendToString, &out, width, height, channels, pixels.data());
    return out;
}

std::string EncodeWebpLossyRgb(int width, int height, const Bytes& rgb)
{
    uint8_t* output = nullptr;
    const size_t size = WebPEncodeRGB(rgb.data(), width, height, width * 3, 95.f, &output);
    std::string out(reinterpret_cast<const char*>(output), size);
    // The library allocated the output, so it is freed with the library's own function, after the
    // string has copied it.
    WebPFree(output);
    return out;
}

std::string EncodeWebpLosslessRgba(int width, int height, const Bytes& rgba)
{
    uint8_t* output = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &output);
    std::string out(reinterpret_cast<const char*>(output), size);
    WebPFree(output);
    return out;
}

// For a 4x2 picture pixel (3, 1) gives 1 + 2 = 3. Odd sizes round down: with height 3 row 0 is the
// top and rows 1 and 2 are the bottom.
int QuadrantOf(int width, int height, int x, int y) { return (x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0); }

Bytes Quadrants(int width, int height, int channels, const Corners& corners)
{
    Bytes pixels;
    pixels.reserve(size_t(width) * size_t(height) * size_t(channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels.push_back(corners[size_t(QuadrantOf(width, height, x, y))][size_t(c)]);
    return pixels;
}

std::shared_ptr<krw::NStream> Stream(std::wstring_view path, std::string bytes)
{
    return krw::NStream::Create(krw::NFilepath(path), std::move(bytes), L"");
}

} // namespace texturetest
