#include "text/FontFiles.h"

#include "support/FileBytes.h"

#include <fmt/format.h>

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

std::string MakeBdfFont(int pixelSize)
{
    std::string rowsA;
    for (unsigned char row : kBdfGlyphRows)
        rowsA += fmt::format("{:02X}\n", row);
    return fmt::format("STARTFONT 2.1\n"
                       "FONT -test-tiny-medium-r-normal--{0}-{1}-75-75-c-80-iso10646-1\n"
                       "SIZE {0} 75 75\n"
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
                       "STARTCHAR V\nENCODING 86\nSWIDTH 500 0\nDWIDTH 9 0\nBBX 8 2 0 0\nBITMAP\n81\n42\nENDCHAR\n"
                       "ENDFONT\n",
                       pixelSize, pixelSize * 10, rowsA);
}

} // namespace texttest
