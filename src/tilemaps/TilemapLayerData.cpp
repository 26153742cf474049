/*
 * Turns a layer's stored text into cell ids in steps: base64 to bytes, bytes through the chosen
 * decompressor if there is one, and each four bytes to one number. Decode runs the steps and stops
 * at the first failure, leaving the cells empty and a reason in the error text. The helpers use
 * their optional results in opposite ways: FromBase64 is empty on failure, while Inflate and
 * Unzstd are empty on success and otherwise hold the failure text.
 */
#include "tilemaps/TilemapLayerData.h"

#include <fmt/format.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <array>
#include <climits>
#include <cstring>

namespace krw::TilemapLayerData {

namespace {

// The value of each base64 character; -1 for a character outside the alphabet, -2 for
// white space (editors may wrap the text).
constexpr std::array<int8_t, 256> Base64Values()
{
    std::array<int8_t, 256> values{};
    values.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    for (const char space : {' ', '\t', '\r', '\n'})
        values[static_cast<unsigned char>(space)] = -2;
    return values;
}

// Each character adds six bits to group, and a byte is taken off the top once eight are waiting.
// For "AQAAAA==", A (0) and Q (16) give 12 bits of value 16; shifted right by 4 that is the byte
// 1, and the remaining characters give three zero bytes. Older bits run off the top of group
// harmlessly, since at most 12 are in use.
std::optional<std::string> FromBase64(std::string_view text)
{
    static constexpr std::array<int8_t, 256> kValues = Base64Values();
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int bits = 0;
    size_t padding = 0;
    for (const char c : text)
    {
        if (c == '=')
        {
            ++padding;
            continue;
        }
        const int8_t value = kValues[static_cast<unsigned char>(c)];
        if (value == -2)
            continue;
        // Nothing but padding may follow padding.
        if (value < 0 || padding != 0)
            return std::nullopt;
        group = (group << 6) | uint32_t(value);
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            bytes.push_back(static_cast<char>((group >> bits) & 0xFF));
        }
    }
    // One character left over carries six bits, too few for a byte, so the text was cut. Two or
    // four spare bits are normal, and missing padding is accepted.
    if (padding > 2 || bits >= 6)
        return std::nullopt;
    return bytes;
}

std::string ExcessText(size_t cellCount)
{
    return fmt::format("the data holds more than the {} bytes of its {} cells", cellCount * 4, cellCount);
}

std::string ShortText(size_t bytes, size_t cellCount)
{
    return fmt::format("the data holds {} bytes, its {} cells take {}", bytes, cellCount, cellCount * 4);
}

// zlib (windowBits 15) or gzip (31) into exactly out.size() bytes.
std::optional<std::string> Inflate(const std::string& packed, int windowBits, std::string& out, size_t cellCount)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return "the decompressor does not start";
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // All input and the full output space are supplied up front, so one finishing call is enough
    // unless the output fills first.
    int status = inflate(&stream, Z_FINISH);
    // The whole buffer filled before the stream's end: one byte more tells whether it goes on.
    if (status != Z_STREAM_END && stream.avail_out == 0)
    {
        unsigned char extra = 0;
        stream.next_out = &extra;
        stream.avail_out = 1;
        status = inflate(&stream, Z_FINISH);
        // Tested before the status: a written extra byte proves there is too much data, even if
        // the stream ends right there. For 2 cells that is the ninth byte. If none is written,
        // this second call has just read the stream's end.
        if (stream.avail_out == 0)
        {
            inflateEnd(&stream);
            return ExcessText(cellCount);
        }
    }
    const size_t produced = stream.total_out;
    const char* message = stream.msg;
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return fmt::format("the compressed data is damaged or cut off ({})",
                           message ? message : zError(status));
    if (produced != out.size())
        return ShortText(produced, cellCount);
    return std::nullopt;
}

std::optional<std::string> Unzstd(const std::string& packed, std::string& out, size_t cellCount)
{
    // The result is either a size or an error code in the same type, so it must be tested for an
    // error before it is compared with a length.
    const size_t produced = ZSTD_decompress(out.data(), out.size(), packed.data(), packed.size());
    if (ZSTD_isError(produced))
    {
        if (ZSTD_getErrorCode(produced) == ZSTD_error_dstSize_tooSmall)
            return ExcessText(cellCount);
        return fmt::format("the compressed data is damaged or cut off ({})", ZSTD_getErrorName(produced));
    }
    if (produced != out.size())
        return ShortText(produced, cellCount);
    return std::nullopt;
}

} // namespace

Decoded Decode(std::string_view base64, std::string_view compression, size_t cellCount)
{
    Decoded decoded;
    if (compression != "" && compression != "zlib" && compression != "gzip" && compression != "zstd")
    {
        decoded.error = fmt::format("compression '{}' is not read (zlib, gzip and zstd are)", compression);
        return decoded;
    }
    std::optional<std::string> packed = FromBase64(base64);
    if (!packed)
    {
        decoded.error = "the data is not base64";
        return decoded;
    }
    // This comes before any multiplication by 4, so the byte count fits the 32-bit output length
    // zlib takes; the largest count let through is 1073741823.
    if (cellCount > size_t(UINT_MAX) / 4)
    {
        decoded.error = fmt::format("{} cells are too many", cellCount);
        return decoded;
    }
    std::string bytes;
    if (compression.empty())
    {
        if (packed->size() > cellCount * 4)
            decoded.error = ExcessText(cellCount);
        else if (packed->size() < cellCount * 4)
            decoded.error = ShortText(packed->size(), cellCount);
        bytes = std::move(*packed);
    }
    else
    {
        // The buffer's size is also the decompressor's output limit, and a result of any other
        // length is refused.
        bytes.resize(cellCount * 4);
        std::optional<std::string> failure = compression == "zstd"
                                                 ? Unzstd(*packed, bytes, cellCount)
                                                 : Inflate(*packed, compression == "gzip" ? 31 : 15, bytes, cellCount);
        if (failure)
            decoded.error = std::move(*failure);
    }
    if (!decoded.error.empty())
        return decoded;
    decoded.cells.resize(cellCount);
    for (size_t i = 0; i < cellCount; ++i)
    {
        // Unsigned bytes keep values above 127 from being sign-extended into the higher bits.
        // Building the number by shifts gives the same id on any byte order: 01 02 00 00 becomes 1
        // + 2 x 256 = 513.
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + i * 4);
        decoded.cells[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    return decoded;
}

} // namespace krw::TilemapLayerData
