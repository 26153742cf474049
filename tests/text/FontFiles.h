#pragma once
// The font files the text tests open: the system's DejaVu and Noto Sans CJK files (read
// once per test program) and two tiny bitmap fonts in BDF written here.

#include <string>

namespace texttest {

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline constexpr const char* kNotoSansCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// The file's bytes, read on first use and kept; empty when it cannot be read.
const std::string& FontFileBytes(const char* path);

// The pattern of the bitmap fonts' "A": 8 pixels wide, one byte a row, top row first.
inline constexpr unsigned char kBdfGlyphRows[10] = {0x18, 0x24, 0x42, 0xA5, 0xFF, 0x81, 0x81, 0x81, 0x00, 0xC3};

// A BDF font of one pixel size holding "A" (the pattern above, baseline two rows above its
// bottom) and "V", with no kerning. Its strike has 1, 2, 4 or 8 bits of grey a pixel; a set
// pixel of the pattern is at the top level.
std::string MakeBdfFont(int pixelSize, int bitsPerPixel = 1);

} // namespace texttest
