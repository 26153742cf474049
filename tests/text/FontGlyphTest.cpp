// Glyphs from fonts: rasterised with FreeType once per size, boldness and outline, cached
// under the glyph index, with a one-pixel empty border around the bitmap; and the face
// metrics.

#include "text/Font.h"

#include "buffers/Texture.h"
#include "resources/NStream.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "text/FontFiles.h"
#include "text/Glyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>

namespace {

using krw::Font;
using krw::Glyph;
using namespace texttest;

// Loads a font from bytes held in memory, with path as the name of the stream. Returns null when
// loading fails, which SetUp treats as fatal and BadFontFiles expects.
std::shared_ptr<Font> Open(const std::string& bytes, const wchar_t* path = L"/fonts/test.ttf")
{
    auto font = std::make_shared<Font>();
    if (!font->loadFromStream(krw::NStream::Create(krw::NFilepath(path), bytes, L"")))
        return nullptr;
    return font;
}

// The glyph texture's pixels as given to it (top row first), border included.
std::vector<uint8_t> TexturePixels(const Glyph& glyph)
{
    // Stays empty when there is no texture or its image cannot be read, so callers compare the
    // size before they index into the result.
    std::vector<uint8_t> pixels;
    if (!glyph.texture)
        return pixels;
    std::optional<krw::GL::Image2D> image = glyph.texture->GetImageData();
    if (!image)
        return pixels;
    // Row by row, so the pixel at x, y ends up at index y * width + x, where width includes the
    // border.
    for (int y = 0; y < image->size().y; ++y)
        for (int x = 0; x < image->size().x; ++x)
            pixels.push_back(*image->PixelAt(x, y));
    return pixels;
}

// Tells the zero glyph, the answer to a request that cannot be met, from a blank one: a space has
// no texture either, but its advances are not 0.
bool IsEmptyGlyph(const Glyph& g)
{
    return g.border == 0 && g.advance == 0.f && g.vertAdvance == 0.f && !g.texture && g.textureRect.w == 0 &&
           g.textureRect.h == 0 && g.bounds.w == 0.f && g.bounds.h == 0.f;
}

class FontGlyphTest : public ::testing::Test
{
protected:
    // FontFileBytes gives an empty string for a file it cannot read, so these checks come first
    // and separate a font that is not installed from one that Font fails to load.
    void SetUp() override
    {
        ASSERT_FALSE(FontFileBytes(kDejaVuSans).empty());
        ASSERT_FALSE(FontFileBytes(kDejaVuSansMono).empty());
        ASSERT_FALSE(FontFileBytes(kNotoSansCjk).empty()) << "fonts-noto-cjk is in tools/packages.txt";
        _sans = Open(FontFileBytes(kDejaVuSans));
        _mono = Open(FontFileBytes(kDejaVuSansMono));
        _cjk = Open(FontFileBytes(kNotoSansCjk), L"/fonts/notosanscjk-regular.ttc");
        // Each bitmap font holds a single pixel size, 28 or 30, and has glyphs at that size alone;
        // BitmapFonts relies on the first one lacking size 30.
        _bdf28 = Open(MakeBdfFont(28), L"/fonts/tiny28.bdf");
        _bdf30 = Open(MakeBdfFont(30), L"/fonts/tiny30.bdf");
        ASSERT_TRUE(_sans && _mono && _cjk && _bdf28 && _bdf30);
    }

    // The recorders are declared before the fonts, so they are constructed first and destroyed
    // last and outlive whatever the fonts report while they are released.
    krwtest::LogCapture _log;
    krwtest::FailedCheckRecorder _checks;
    std::shared_ptr<Font> _sans, _mono, _cjk, _bdf28, _bdf30;
};

TEST_F(FontGlyphTest, TheGlyphKeyPacksThicknessBoldAndIndex)
{
    struct Case
    {
        float thickness;
        bool bold;
        uint32_t index;
        uint64_t key;
    };
    // The upper 32 bits are the bit pattern of the thickness, bit 31 is bold and the lower 31 bits
    // are the glyph index: bold with index 36 is 0x80000000 | 0x24 = 0x80000024. Since the bits
    // are taken and not the value, -0.f gets another key than 0.f, and the largest index,
    // 0x7FFFFFFF, still leaves the bold bit free.
    const Case cases[] = {
        {0.f, false, 0, 0},
        {0.f, true, 36, 0x80000024ull},
        {2.f, false, 36, (uint64_t(std::bit_cast<uint32_t>(2.f)) << 32) | 36u},
        {-0.f, false, 7, 0x8000000000000007ull},
        {1.5f, true, 0x7FFFFFFF, (uint64_t(std::bit_cast<uint32_t>(1.5f)) << 32) | 0xFFFFFFFFull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Font::CombineGlyphKey(c.thickness, c.bold, c.index), c.key) << c.thickness << " " << c.bold;
}

TEST_F(FontGlyphTest, ASpaceHasNoBitmapButTheFaceAdvances)
{
    const Glyph& space = _sans->getGlyph(U' ', 32, false, 0.f);
    EXPECT_EQ(space.border, 0);
    EXPECT_EQ(space.texture, nullptr);
    EXPECT_EQ(space.textureRect, (CoreMath::Rect<int>{}));
    EXPECT_EQ(space.bounds, (CoreMath::Rect<float>{}));
    EXPECT_EQ(space.vertBounds, (CoreMath::Rect<float>{}));
    EXPECT_EQ(space.textureCoords, (CoreMath::Rect<float>{}));
    // The advances must survive although there is no bitmap, or words would run together.
    EXPECT_GT(space.advance, 5.f);
    EXPECT_GT(space.vertAdvance, 0.f);
}

TEST_F(FontGlyphTest, BoldAndOutlineAreEntriesOfTheirOwn)
{
    // The three references are held across later requests and compared by address, so the cache
    // must not move its entries when it grows.
    const Glyph& plain = _sans->getGlyph(U'H', 32, false, 0.f);
    const Glyph& bold = _sans->getGlyph(U'H', 32, true, 0.f);
    const Glyph& outlined = _sans->getGlyph(U'H', 32, false, 2.f);
    EXPECT_EQ(_sans->GetCachedGlyphCount(), 3u);
    EXPECT_NE(&plain, &bold);
    EXPECT_NE(&plain, &outlined);
    // Bold moves the pen one pixel further in both directions, matching the pixel by which the
    // strokes grow.
    EXPECT_EQ(bold.advance, plain.advance + 1.f);
    EXPECT_EQ(bold.vertAdvance, plain.vertAdvance + 1.f);
    ASSERT_TRUE(plain.texture && outlined.texture);
    // The stroke grows the bitmap by about the thickness on every side; the bounds add
    // twice the thickness on top of that.
    EXPECT_GE(outlined.textureRect.w, plain.textureRect.w + 3);
    EXPECT_EQ(outlined.bounds.w, float(outlined.textureRect.w) + 4.f);
    EXPECT_EQ(outlined.bounds.h, float(outlined.textureRect.h) + 4.f);
    // Without an outline the bounds are as wide as the texture, empty border included.
    EXPECT_EQ(plain.bounds.w, float(plain.textureRect.w));
    // The bearings are the loaded glyph's, before stroking.
    EXPECT_EQ(outlined.bounds.x, plain.bounds.x);
    EXPECT_EQ(outlined.bounds.y, plain.bounds.y);
    // A second request is the same entry.
    EXPECT_EQ(&_sans->getGlyph(U'H', 32, true, 0.f), &bold);
    EXPECT_EQ(_sans->GetCachedGlyphCount(), 3u);
}

TEST_F(FontGlyphTest, TheBitmapSitsInsideAnEmptyBorderAsFreeTypeRendersIt)
{
    for (const auto& [font, c, label] : {std::tuple{_sans, U'g', "DejaVu Sans g"}, std::tuple{_cjk, U'語', "Noto 語"}})
    {
        SCOPED_TRACE(label);
        const Glyph& glyph = font->getGlyph(c, 32, false, 0.f);
        ASSERT_NE(glyph.texture, nullptr);
        EXPECT_EQ(glyph.border, 1);
        EXPECT_EQ(glyph.textureCoords, (CoreMath::Rect<float>{0.f, 0.f, 1.f, 1.f}));
        EXPECT_EQ(glyph.texture->GetFormat(), krw::GL::PixelFormat::R8Unorm);

        // FreeType's own rendering of the same glyph.
        FT_Library library = nullptr;
        // A library and face of its own keep the reference rendering independent of any size or
        // glyph loaded in the font under test.
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        const std::string& bytes = FontFileBytes(font == _sans ? kDejaVuSans : kNotoSansCjk);
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0,
                                     &face),
                  0);
        FT_Set_Pixel_Sizes(face, 0, 32);
        // The comparison below is exact to the pixel, so these flags have to give the same hinting
        // and rendering as the font's own loading; a change on one side needs the same change
        // here.
        ASSERT_EQ(FT_Load_Char(face, c, FT_LOAD_FORCE_AUTOHINT | FT_LOAD_RENDER), 0);
        // Refers to memory in the face's glyph slot, which another load or FT_Done_Face would
        // invalidate, so the face is released after the pixels are compared.
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int w = int(bitmap.width), h = int(bitmap.rows);
        // The rectangle starts at the first pixel inside the border, but its size counts the
        // border on both sides: a bitmap of 10 by 20 gives {1, 1, 12, 22}.
        EXPECT_EQ(glyph.textureRect, (CoreMath::Rect<int>{1, 1, w + 2, h + 2}));
        EXPECT_EQ(glyph.texture->GetSize(), (CoreMath::Vector2<int>{w + 2, h + 2}));
        // FreeType's metrics are in 1/64 of a pixel, so 640 means 10 pixels. Its vertical bearing
        // points up from the baseline while the bounds count downwards, hence the minus sign on y.
        EXPECT_EQ(glyph.bounds.x, float(face->glyph->metrics.horiBearingX) / 64.f);
        EXPECT_EQ(glyph.bounds.y, -float(face->glyph->metrics.horiBearingY) / 64.f);
        EXPECT_EQ(glyph.advance, float(face->glyph->metrics.horiAdvance) / 64.f);

        const std::vector<uint8_t> pixels = TexturePixels(glyph);
        ASSERT_EQ(pixels.size(), size_t(w + 2) * size_t(h + 2));
        // Differences are counted and checked once, so a shifted picture gives one failure instead
        // of one for every pixel.
        int differing = 0;
        for (int y = 0; y < h + 2; ++y)
            for (int x = 0; x < w + 2; ++x)
            {
                const uint8_t got = pixels[size_t(y) * size_t(w + 2) + size_t(x)];
                const bool border = x == 0 || y == 0 || x == w + 1 || y == h + 1;
                // The border test has to come first, since x = 0 or y = 0 would index before the
                // bitmap. Rows are stepped by pitch and not by w because a stored row may be
                // longer than its pixels.
                const uint8_t want = border ? 0 : bitmap.buffer[(y - 1) * bitmap.pitch + (x - 1)];
                differing += got != want;
            }
        EXPECT_EQ(differing, 0);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
}

TEST_F(FontGlyphTest, CharactersTheFaceLacksShareGlyphZero)
{
    // Both characters map to glyph index 0, and the cache is keyed by index and not by character,
    // so the second request finds the first one's entry.
    const Glyph& first = _sans->getGlyph(U'語', 24, false, 0.f);
    const Glyph& second = _sans->getGlyph(U'本', 24, false, 0.f);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(_sans->GetCachedGlyphCount(), 1u);
}

TEST_F(FontGlyphTest, KerningTable)
{
    struct Case
    {
        const char* name;
        Font* font;
        char32_t first;
        char32_t second;
        uint32_t size;
        // The sign is compared and not the amount, which depends on the font's own table.
        int sign; // -1 negative, 0 zero
    };
    const Case cases[] = {
        {"character 0 first", _sans.get(), 0, U'V', 32, 0},
        {"character 0 second", _sans.get(), U'A', 0, 32, 0},
        {"DejaVu Sans AV", _sans.get(), U'A', U'V', 32, -1},
        {"DejaVu Sans Mono has no kern table", _mono.get(), U'A', U'V', 32, 0},
        {"bitmap font without kerning", _bdf28.get(), U'A', U'V', 28, 0},
        {"size out of range", _sans.get(), U'A', U'V', 5000, 0},
    };
    for (const Case& c : cases)
    {
        const CoreMath::Vector2<float> k = c.font->getKerning(c.first, c.second, c.size);
        if (c.sign < 0)
            EXPECT_LT(k.x, 0.f) << c.name;
        else
            EXPECT_EQ(k.x, 0.f) << c.name;
        EXPECT_EQ(k.y, 0.f) << c.name;
    }
}

TEST_F(FontGlyphTest, BitmapFonts)
{
    // FreeType defines underline metrics for scalable faces, so for a bitmap font these values
    // have to come from Font itself.
    EXPECT_EQ(_bdf30->getUnderlinePosition(30), 3.0f);
    EXPECT_EQ(_bdf28->getUnderlineThickness(28), 2.0f);

    const Glyph& a = _bdf28->getGlyph(U'A', 28, false, 0.f);
    ASSERT_NE(a.texture, nullptr);
    // The pattern is 8 by 10 pixels, and the border adds one on each side: 10 by 12.
    EXPECT_EQ(a.textureRect, (CoreMath::Rect<int>{1, 1, 10, 12}));
    EXPECT_EQ(a.advance, 9.f);
    EXPECT_EQ(a.bounds.x, 0.f);
    // The glyph's box is 10 rows high and starts 2 below the baseline, so its top is 8 above it,
    // which is -8 when counting downwards.
    EXPECT_EQ(a.bounds.y, -8.f);
    const std::vector<uint8_t> pixels = TexturePixels(a);
    ASSERT_EQ(pixels.size(), 120u);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 10; ++x)
        {
            const bool inside = x >= 1 && x <= 8 && y >= 1 && y <= 10;
            // Taking 1 off x and y removes the border, and 0x80 is the leftmost pixel of a row.
            // The first row, 0x18, has the bits 0x80 >> 3 and 0x80 >> 4 set, so x = 4 and x = 5
            // are 255 at y = 1.
            const bool set = inside && (kBdfGlyphRows[y - 1] & (0x80 >> (x - 1))) != 0;
            EXPECT_EQ(pixels[size_t(y * 10 + x)], set ? 255 : 0) << x << "," << y;
        }

    const Glyph& bold = _bdf28->getGlyph(U'A', 28, true, 0.f);
    ASSERT_NE(bold.texture, nullptr);
    EXPECT_EQ(bold.textureRect.w, a.textureRect.w + 1);
    EXPECT_EQ(bold.textureRect.h, a.textureRect.h + 1);
    EXPECT_EQ(bold.advance, 10.f);
    // The larger size alone could be blank space; more pixels at the full 255 show that the
    // strokes themselves became thicker and kept their top level.
    int setPlain = 0, setBold = 0;
    for (uint8_t p : pixels)
        setPlain += p == 255;
    for (uint8_t p : TexturePixels(bold))
        setBold += p == 255;
    EXPECT_GT(setBold, setPlain);

    // A size the font lacks: the zero glyph, cached, never loaded again.
    const Glyph& missing = _bdf28->getGlyph(U'A', 30, false, 0.f);
    EXPECT_TRUE(IsEmptyGlyph(missing));
    EXPECT_EQ(&_bdf28->getGlyph(U'A', 30, false, 0.f), &missing);
    EXPECT_EQ(_bdf28->getLineSpacing(30), 0.f);
}

TEST_F(FontGlyphTest, VerticalMetricsAndCharactersBeyondTheBmp)
{
    EXPECT_TRUE(_cjk->getFontSupportsVertical());
    EXPECT_FALSE(_sans->getFontSupportsVertical());

    // U+20B9F is one code point and one glyph, not two surrogate halves.
    const Glyph& rare = _cjk->getGlyph(char32_t(0x20B9F), 32, false, 0.f);
    // The font has no glyph for this code point, so it stands for glyph 0. Had U+20B9F been cut to
    // 16 bits or split, it could have ended up there too, and the two addresses would be equal.
    const Glyph& missing = _cjk->getGlyph(char32_t(0x10FFFD), 32, false, 0.f);
    EXPECT_NE(&rare, &missing);
    ASSERT_NE(rare.texture, nullptr);
    // A full-width character at 32 pixels advances by roughly its size; 20 is a loose lower limit
    // that rules out a narrow replacement.
    EXPECT_GT(rare.advance, 20.f);
    EXPECT_GT(rare.vertAdvance, 20.f);
}

TEST_F(FontGlyphTest, SizesAndThicknessesOutOfRangeGiveTheZeroGlyph)
{
    struct Case
    {
        const char* name;
        uint32_t size;
        float thickness;
    };
    // As an unsigned number -4 becomes 4294967292, so it is refused as too large. NaN needs a case
    // of its own because every ordering comparison with it is false, which lets it slip through a
    // test written as "too small or too large".
    const Case cases[] = {
        {"size -4", uint32_t(-4), 0.f},
        {"size 5000", 5000, 0.f},
        {"thickness 1e9", 32, 1e9f},
        {"thickness 300", 32, 300.f},
        {"thickness NaN", 32, std::nanf("")},
        {"thickness -257", 32, -257.f},
    };
    for (const Case& c : cases)
    {
        _log.Clear();
        EXPECT_TRUE(IsEmptyGlyph(_sans->getGlyph(U'A', c.size, false, c.thickness))) << c.name;
        // Another character with the same bad values: the refusal must hold for later requests as
        // well as for the first.
        EXPECT_TRUE(IsEmptyGlyph(_sans->getGlyph(U'B', c.size, false, c.thickness))) << c.name;
        EXPECT_TRUE(_log.Lines().empty()) << c.name << ": nothing is logged";
    }
    EXPECT_EQ(_sans->getLineSpacing(5000), 0.f);
    EXPECT_EQ(_sans->getUnderlinePosition(5000), 0.f);
    // A large size that is still accepted, so the zeros above come from the limit and not from big
    // sizes in general.
    EXPECT_GT(_sans->getLineSpacing(2048), 0.f);
}

// FreeType takes a pixel size of 0 as 1: the glyphs and metrics of size 0 are those of 1 px.
TEST_F(FontGlyphTest, SizeZeroDrawsAtOnePixel)
{
    for (const char32_t c : {U'A', U'W', U'g'})
    {
        const Glyph& zero = _sans->getGlyph(c, 0, false, 0.f);
        const Glyph& one = _sans->getGlyph(c, 1, false, 0.f);
        EXPECT_NE(&zero, &one) << "a page of its own";
        // Two zero glyphs would pass the comparisons below as equal, so this first makes sure that
        // a real glyph was loaded.
        EXPECT_GT(zero.advance, 0.f) << uint32_t(c);
        EXPECT_EQ(zero.advance, one.advance) << uint32_t(c);
        EXPECT_EQ(zero.border, one.border) << uint32_t(c);
        EXPECT_EQ(zero.bounds.x, one.bounds.x) << uint32_t(c);
        EXPECT_EQ(zero.bounds.y, one.bounds.y) << uint32_t(c);
        EXPECT_EQ(zero.bounds.w, one.bounds.w) << uint32_t(c);
        EXPECT_EQ(zero.bounds.h, one.bounds.h) << uint32_t(c);
        EXPECT_EQ(TexturePixels(zero), TexturePixels(one)) << uint32_t(c);
    }
    EXPECT_GT(_sans->getLineSpacing(0), 0.f);
    EXPECT_EQ(_sans->getLineSpacing(0), _sans->getLineSpacing(1));
    EXPECT_EQ(_sans->getUnderlinePosition(0), _sans->getUnderlinePosition(1));
    EXPECT_EQ(_sans->getUnderlineThickness(0), _sans->getUnderlineThickness(1));
    EXPECT_TRUE(_log.Lines().empty());
}

TEST_F(FontGlyphTest, AFontWithoutFaceAnswersEmpty)
{
    Font empty;
    EXPECT_TRUE(IsEmptyGlyph(empty.getGlyph(U'A', 32, false, 0.f)));
    EXPECT_FALSE(empty.getFontSupportsVertical());
    EXPECT_EQ(empty.getLineSpacing(32), 0.f);
    // Three calls but two failed checks: one of them gives its empty answer without reporting
    // anything.
    ASSERT_EQ(_checks.Texts().size(), 2u);
    EXPECT_NE(_checks.Texts()[0].find(L"m_face != nullptr"), std::wstring::npos);
    EXPECT_NE(_checks.Texts()[1].find(L"m_face"), std::wstring::npos);
}

TEST_F(FontGlyphTest, BadFontFiles)
{
    // The table directory at the start of the file survives the cut, but it points to tables
    // beyond byte 20000 that are no longer there.
    std::string truncated = FontFileBytes(kDejaVuSans).substr(0, 20000);
    struct Case
    {
        const char* name;
        std::string bytes;
        const wchar_t* line;
    };
    const Case cases[] = {
        {"zeros", std::string(4096, '\0'), L"Failed to load font from memory (failed to create the font face)"},
        {"text named .ttf", "this is no font\n", L"Failed to load font from memory (failed to create the font face)"},
    };
    for (const Case& c : cases)
    {
        _log.Clear();
        // Open gives null and the reason is logged exactly once, so one bad file does not fill the
        // log.
        EXPECT_EQ(Open(c.bytes), nullptr) << c.name;
        EXPECT_EQ(_log.Count(c.line), 1u) << c.name;
    }
    // A truncated file either fails to load with its line or yields glyphs that are empty
    // or whole; it never crashes.
    _log.Clear();
    // Whether FreeType accepts the cut file is left open, and both outcomes are checked: a logged
    // failure ends the test, a loaded font goes on to the glyphs.
    std::shared_ptr<Font> cut = Open(truncated);
    if (!cut)
    {
        EXPECT_TRUE(_log.Contains(L"Failed to load font from memory ("));
        return;
    }
    for (char32_t c : std::u32string(U"AVgé語"))
    {
        const Glyph& g = cut->getGlyph(c, 32, false, 0.f);
        if (g.texture)
        {
            // A glyph that has a texture must have one of the size its rectangle states, even when
            // its data come from a damaged file.
            EXPECT_EQ(g.texture->GetSize(), (CoreMath::Vector2<int>{g.textureRect.w, g.textureRect.h}));
        }
    }
}

// A glyph bitmap's pixels into the bordered buffer, for made-up bitmaps of each pixel mode.
// Each bitmap's rows are followed by bytes of 0xEE: a copy that read past a packed row would
// bring them (or the next row's bytes) into the picture.
TEST(FontCoverageTest, EachPixelModeFillsTheBorderedBufferFromItsRowsOnly)
{
    struct Case
    {
        const char* name;
        unsigned char mode;
        unsigned width;
        unsigned rows;
        // Bytes from one row to the next, which may include padding: the eight-bit case has 3
        // pixels in 4 bytes, and the 9 must not show up. When it is negative the bottom row is
        // stored first, so of 0xFF, 0x1B the second byte is the top row.
        int pitch;
        // The number of grey levels; a value v of an eight-bit bitmap becomes v * 255 / (grays -
        // 1), so with 4 levels 1 gives 85 and with 16 levels 8 gives 136.
        unsigned short grays;
        std::vector<uint8_t> bytes; // the rows as stored
        std::vector<uint8_t> want;  // the pixels, top row first, without the border
    };
    // Packed pixels are read from the high bits down. In the two-bit case 0x1B is 0, 1, 2, 3 and
    // gives 0, 85, 170, 255; the next byte, 0xC0, supplies the last two pixels, 255 and 0, and its
    // low four bits are padding.
    const Case cases[] = {
        {"one-bit", FT_PIXEL_MODE_MONO, 10, 2, 2, 2, {0xA0, 0x40, 0x01, 0x80}, {255, 0, 255, 0, 0, 0, 0, 0, 0, 255,
                                                                                0, 0, 0, 0, 0, 0, 0, 255, 255, 0}},
        {"two-bit", FT_PIXEL_MODE_GRAY2, 6, 2, 2, 4, {0x1B, 0xC0, 0xE4, 0x50},
         {0, 85, 170, 255, 255, 0, 255, 170, 85, 0, 85, 85}},
        {"four-bit", FT_PIXEL_MODE_GRAY4, 3, 2, 2, 16, {0x0F, 0x80, 0x12, 0x30}, {0, 255, 136, 17, 34, 51}},
        {"eight-bit", FT_PIXEL_MODE_GRAY, 3, 2, 4, 256, {1, 2, 3, 9, 4, 5, 6, 9}, {1, 2, 3, 4, 5, 6}},
        // Fewer levels than 256 (what the bold step makes of 2- and 4-bit bitmaps) are
        // scaled up to 0 to 255.
        {"eight-bit of four levels", FT_PIXEL_MODE_GRAY, 2, 1, 2, 4, {3, 1}, {255, 85}},
        {"eight-bit of sixteen levels", FT_PIXEL_MODE_GRAY, 3, 1, 3, 16, {15, 8, 0}, {255, 136, 0}},
        // Rows stored bottom-up.
        {"a negative pitch", FT_PIXEL_MODE_GRAY2, 4, 2, -1, 4, {0xFF, 0x1B}, {0, 85, 170, 255, 255, 255, 255, 255}},
        // Four bytes a pixel: the first width bytes of each row.
        {"colour", FT_PIXEL_MODE_BGRA, 2, 1, 8, 0, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> stored = c.bytes;
        // Done before data() is taken below, because growing the vector may move its bytes.
        stored.resize(stored.size() + 64, 0xEE);
        FT_Bitmap bitmap{};
        bitmap.width = c.width;
        bitmap.rows = c.rows;
        bitmap.pitch = c.pitch;
        bitmap.buffer = stored.data();
        bitmap.num_grays = c.grays;
        bitmap.pixel_mode = c.mode;
        // CopyCoverage gets a zeroed buffer with room for the border, so a border pixel that is
        // not 0 afterwards was written by the copy.
        std::vector<uint8_t> buffer(size_t(c.width + 2) * (c.rows + 2), 0);
        Font::CopyCoverage(bitmap, buffer);
        std::vector<uint8_t> inner;
        for (unsigned y = 0; y < c.rows + 2; ++y)
            for (unsigned x = 0; x < c.width + 2; ++x)
            {
                const uint8_t pixel = buffer[y * (c.width + 2) + x];
                if (y == 0 || x == 0 || y == c.rows + 1 || x == c.width + 1)
                    EXPECT_EQ(pixel, 0) << "border " << x << "," << y;
                else
                    inner.push_back(pixel);
            }
        EXPECT_EQ(inner, c.want);
    }
}

} // namespace
