#include "text/FontFiles.h"

#include "support/FileBytes.h"

#include <fmt/format.h>

#include <cstdint>
#include <map>

namespace texttest {

const std::string& FontFileBytes(const char* path)
{
    static std::map<std::string, std::string> s_files;
    auto found = s_files.find(path);
    if (found == s_files.end())
        found = s_files.emplace(path, krwtest::ReadFileBytes(path).value_or("")).first;
    return found->second;
}

namespace {

// A row of eight one-bit pixels (most significant bit first) as the hexadecimal digits of a
// row of that many bits a pixel, each set pixel at the top level.
std::string HexRow(unsigned char bits, int bitsPerPixel)
{
    const unsigned top = (1u << bitsPerPixel) - 1u;
    uint64_t packed = 0;
    for (int x = 0; x < 8; ++x)
        packed = (packed << bitsPerPixel) | ((bits & (0x80u >> x)) ? top : 0u);
    return fmt::format("{:0{}X}\n", packed, 2 * bitsPerPixel);
}

} // namespace

std::string MakeBdfFont(int pixelSize, int bitsPerPixel)
{
    std::string rowsA;
    for (unsigned char row : kBdfGlyphRows)
        rowsA += HexRow(row, bitsPerPixel);
    const std::string rowsV = HexRow(0x81, bitsPerPixel) + HexRow(0x42, bitsPerPixel);
    // The depth is the size line's fourth number; a font of one bit a pixel leaves it out.
    const std::string depth = bitsPerPixel == 1 ? "" : fmt::format(" {}", bitsPerPixel);
    return fmt::format("STARTFONT 2.1\n"
                       "FONT -test-tiny-medium-r-normal--{0}-{1}-75-75-c-80-iso10646-1\n"
                       "SIZE {0} 75 75{3}\n"
                       "FONTBOUNDINGBOX 8 10 0 -2\n"
                       "STARTPROPERTIES 5\n"
                       "PIXEL_SIZE {0}\n"
                       "FONT_ASCENT 8\n"
                       "FONT_DESCENT 2\n"
                       "CHARSET_REGISTRY \"ISO10646\"\n"
                       "CHARSET_ENCODING \"1\"\n"
                       "ENDPROPERTIES\n"
                       "CHARS 2\n"
                       "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 9 0\nBBX 8 10 0 -2\nBITMAP\n{2}ENDCHAR\n"
                       "STARTCHAR V\nENCODING 86\nSWIDTH 500 0\nDWIDTH 9 0\nBBX 8 2 0 0\nBITMAP\n{4}ENDCHAR\n"
                       "ENDFONT\n",
                       pixelSize, pixelSize * 10, rowsA, depth, rowsV);
}

} // namespace texttest
