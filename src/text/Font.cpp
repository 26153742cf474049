#include "text/Font.h"

#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "resources/NStream.h"

#include "buffers/GlyphAtlas.h"
#include "buffers/Texture.h"
#include "render/gl/Image2D.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace krw {

Font::Font() : m_atlas(std::make_unique<GlyphAtlas>()) {}

Font::~Font()
{
    cleanup();
    m_stream.reset();
    m_pages.clear();
    m_atlas.reset();
}

void Font::cleanup()
{
    if (m_stroker)
        FT_Stroker_Done(m_stroker);
    if (m_face)
        FT_Done_Face(m_face);
    if (m_library)
        FT_Done_FreeType(m_library);
    m_stroker = nullptr;
    m_face = nullptr;
    m_library = nullptr;
}

bool Font::loadFromStream(const std::shared_ptr<NStream>& stream)
{
    if (!stream)
    {
        KRW_FAILED_CHECK("stream_", "");
        return false;
    }
    cleanup();
    // A refusal names the step that failed; the font manager's line after it names the file.
    const auto refuse = [](std::wstring_view step) {
        Log(LogType::Error, fmt::format(L"Failed to load font from memory ({})", step));
        return false;
    };

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return refuse(L"failed to initialize FreeType");
    if (!library)
    {
        KRW_FAILED_CHECK("library", "");
        return false;
    }
    // Kept in the font from here on, so the destructor's cleanup frees it on every failure.
    m_library = library;

    const std::string& bytes = stream->data();
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &face) !=
        0)
        return refuse(L"failed to create the font face");
    FT_Stroker stroker = nullptr;
    if (FT_Stroker_New(library, &stroker) != 0)
    {
        FT_Done_Face(face);
        return refuse(L"failed to create the stroker");
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
    {
        FT_Stroker_Done(stroker);
        FT_Done_Face(face);
        return refuse(L"failed to set the Unicode character set");
    }
    if (!stroker)
    {
        KRW_FAILED_CHECK("stroker", "");
        FT_Done_Face(face);
        return false;
    }
    if (!face)
    {
        KRW_FAILED_CHECK("face", "");
        FT_Stroker_Done(stroker);
        return false;
    }
    m_stroker = stroker;
    m_face = face;
    m_stream = stream;
    return true;
}

std::string Font::GetFamilyName() const
{
    return m_face && m_face->family_name ? std::string(m_face->family_name) : std::string();
}

NFilepath Font::GetFilepath() const { return m_stream ? m_stream->filepath() : NFilepath(); }

uint64_t Font::CombineGlyphKey(float outlineThickness, bool bold, uint32_t glyphIndex)
{
    return (uint64_t(std::bit_cast<uint32_t>(outlineThickness)) << 32) | (uint64_t(bold ? 1u : 0u) << 31) |
           uint64_t(glyphIndex);
}

size_t Font::GetCachedGlyphCount() const
{
    size_t count = 0;
    for (const auto& [size, page] : m_pages)
        count += page.glyphs.size();
    return count;
}

size_t Font::GetAtlasPageCount() const { return m_atlas->PageCount(); }

bool Font::setCurrentSize(uint32_t characterSize)
{
    // A size of 0 goes to FreeType, which draws it at 1 pixel.
    if (!m_face || characterSize > kMaxCharacterSize)
        return false;
    // A face no size was set on yet reads x_ppem 0 too: size 0 is set on it all the same,
    // or its glyphs would come at no size FreeType was asked for.
    if (m_face->size && m_face->size->metrics.x_ppem != 0 && m_face->size->metrics.x_ppem == characterSize)
        return true;
    return FT_Set_Pixel_Sizes(m_face, 0, characterSize) == 0;
}

const Glyph& Font::getGlyph(char32_t codePoint, uint32_t characterSize, bool bold, float outlineThickness)
{
    if (!m_face)
    {
        KRW_FAILED_CHECK("m_face != nullptr", "");
        static const Glyph s_empty;
        return s_empty;
    }
    const uint32_t index = FT_Get_Char_Index(m_face, FT_ULong(codePoint));
    const uint64_t key = CombineGlyphKey(outlineThickness, bold, index);
    Page& page = m_pages[characterSize];
    const auto found = page.glyphs.find(key);
    if (found != page.glyphs.end())
        return found->second;
    return page.glyphs.emplace(key, loadGlyph(codePoint, characterSize, bold, outlineThickness)).first->second;
}

CoreMath::Vector2<float> Font::getKerning(char32_t first, char32_t second, uint32_t characterSize)
{
    if (first == 0 || second == 0 || !m_face || !FT_HAS_KERNING(m_face) || !setCurrentSize(characterSize))
        return {0.f, 0.f};
    FT_Vector kerning{0, 0};
    if (FT_Get_Kerning(m_face, FT_Get_Char_Index(m_face, FT_ULong(first)), FT_Get_Char_Index(m_face, FT_ULong(second)),
                       FT_KERNING_DEFAULT, &kerning) != 0)
        return {0.f, 0.f};
    if (FT_IS_SCALABLE(m_face))
        return {float(kerning.x) / 64.f, float(kerning.y) / 64.f};
    return {float(kerning.x), float(kerning.y)};
}

float Font::getLineSpacing(uint32_t characterSize)
{
    if (!setCurrentSize(characterSize))
        return 0.f;
    return float(m_face->size->metrics.height) / 64.f;
}

float Font::getUnderlinePosition(uint32_t characterSize)
{
    if (!setCurrentSize(characterSize))
        return 0.f;
    if (FT_IS_SCALABLE(m_face))
        return float(FT_MulFix(m_face->underline_position, m_face->size->metrics.y_scale)) * (-1.f / 64.f);
    return float(characterSize) / 10.f;
}

float Font::getUnderlineThickness(uint32_t characterSize)
{
    if (!setCurrentSize(characterSize))
        return 0.f;
    if (FT_IS_SCALABLE(m_face))
        return float(FT_MulFix(m_face->underline_thickness, m_face->size->metrics.y_scale)) / 64.f;
    return float(characterSize) / 14.f;
}

bool Font::getFontSupportsVertical() const
{
    if (!m_face)
    {
        KRW_FAILED_CHECK("m_face", "");
        return false;
    }
    return (m_face->face_flags & FT_FACE_FLAG_VERTICAL) != 0;
}

namespace {

// Where row y (0 at the top) of a FreeType bitmap starts: rows follow each other by the
// pitch, and a negative pitch stores them bottom-up from the buffer's start.
const uint8_t* BitmapRow(const FT_Bitmap& bitmap, unsigned y)
{
    const ptrdiff_t pitch = bitmap.pitch;
    if (pitch >= 0)
        return bitmap.buffer + ptrdiff_t(y) * pitch;
    return bitmap.buffer + ptrdiff_t(bitmap.rows - 1 - y) * (-pitch);
}

} // namespace

void Font::CopyCoverage(const FT_Bitmap& bitmap, std::vector<uint8_t>& buffer)
{
    const unsigned w = bitmap.width;
    const unsigned h = bitmap.rows;
    const size_t stride = size_t(w) + 2;
    for (unsigned y = 0; y < h; ++y)
    {
        const uint8_t* row = BitmapRow(bitmap, y);
        uint8_t* out = buffer.data() + size_t(y + 1) * stride + 1;
        switch (bitmap.pixel_mode)
        {
        case FT_PIXEL_MODE_MONO:
            for (unsigned x = 0; x < w; ++x)
                out[x] = (row[x >> 3] & (0x80u >> (x & 7u))) ? 255 : 0;
            break;
        // A row of 2- or 4-bit pixels holds a quarter or a half of width bytes: copying
        // width bytes read past the row, and past the bitmap's buffer from its last row.
        // Each pixel is unpacked (most significant bits first) and its full level becomes
        // 255, as a set one-bit pixel does.
        case FT_PIXEL_MODE_GRAY2:
            for (unsigned x = 0; x < w; ++x)
                out[x] = uint8_t(((row[x >> 2] >> (6u - 2u * (x & 3u))) & 3u) * 85u);
            break;
        case FT_PIXEL_MODE_GRAY4:
            for (unsigned x = 0; x < w; ++x)
                out[x] = uint8_t(((row[x >> 1] >> (4u - 4u * (x & 1u))) & 15u) * 17u);
            break;
        // The bold step turns a 2- or 4-bit bitmap into one byte a pixel of 4 or 16 levels
        // (0 to 3 or 0 to 15): copied as coverage, bold text of such a font was drawn all but
        // invisible. Fewer levels than 256 are scaled up to 0 to 255.
        case FT_PIXEL_MODE_GRAY:
            if (bitmap.num_grays > 1 && bitmap.num_grays < 256)
            {
                const unsigned top = unsigned(bitmap.num_grays) - 1u;
                for (unsigned x = 0; x < w; ++x)
                    out[x] = uint8_t(std::min(unsigned(row[x]), top) * 255u / top);
            }
            else
                std::memcpy(out, row, w);
            break;
        default:
            std::memcpy(out, row, w);
            break;
        }
    }
}

Glyph Font::loadGlyph(char32_t codePoint, uint32_t characterSize, bool bold, float outlineThickness)
{
    Glyph glyph;
    if (!m_face)
    {
        KRW_FAILED_CHECK("face", "");
        return glyph;
    }
    // A thickness beyond the bound (or not finite) would have the stroker draw a bitmap of
    // gigabytes; the size is bounded by setCurrentSize for the same reason.
    if (!std::isfinite(outlineThickness) || std::fabs(outlineThickness) > kMaxOutlineThickness)
        return glyph;
    if (!setCurrentSize(characterSize))
        return glyph;

    FT_Int32 flags = FT_LOAD_FORCE_AUTOHINT;
    if (outlineThickness != 0.f)
        flags |= FT_LOAD_NO_BITMAP;
    if (FT_Load_Char(m_face, FT_ULong(codePoint), flags) != 0)
        return glyph;
    // The bearings and advances as loaded, before emboldening or stroking.
    const FT_Glyph_Metrics metrics = m_face->glyph->metrics;

    FT_Glyph ftGlyph = nullptr;
    if (FT_Get_Glyph(m_face->glyph, &ftGlyph) != 0)
        return glyph;

    bool rendered = false;
    if (ftGlyph->format == FT_GLYPH_FORMAT_OUTLINE)
    {
        if (bold)
            FT_Outline_Embolden(&reinterpret_cast<FT_OutlineGlyph>(ftGlyph)->outline, 64);
        if (outlineThickness != 0.f)
        {
            FT_Stroker_Set(m_stroker, FT_Fixed(outlineThickness * 64.f), FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
            FT_Glyph_Stroke(&ftGlyph, m_stroker, 1);
        }
        rendered = FT_Glyph_To_Bitmap(&ftGlyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0;
    }
    else
    {
        rendered = FT_Glyph_To_Bitmap(&ftGlyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0;
        if (rendered && bold)
            FT_Bitmap_Embolden(m_library, &reinterpret_cast<FT_BitmapGlyph>(ftGlyph)->bitmap, 64, 64);
    }

    // A glyph that did not render is one without bitmap.
    if (rendered && ftGlyph->format == FT_GLYPH_FORMAT_BITMAP)
    {
        const FT_Bitmap* bitmap = &reinterpret_cast<FT_BitmapGlyph>(ftGlyph)->bitmap;
        const int w = int(bitmap->width);
        const int h = int(bitmap->rows);
        if (w > 0 && h > 0)
        {
            const float grow = 2.f * outlineThickness;
            glyph.border = 1;
            glyph.textureRect = {1, 1, w + 2, h + 2};
            glyph.bounds = {float(metrics.horiBearingX) / 64.f, -float(metrics.horiBearingY) / 64.f,
                            float(w + 2) + grow, float(h + 2) + grow};
            glyph.vertBounds = {float(metrics.vertBearingX) / 64.f, float(metrics.vertBearingY) / 64.f,
                                glyph.bounds.w, glyph.bounds.h};
            std::vector<uint8_t> pixelBuffer(size_t(w + 2) * size_t(h + 2), 0);
            CopyCoverage(*bitmap, pixelBuffer);
            if (const std::optional<GlyphAtlas::Placement> placed = m_atlas->Place(pixelBuffer.data(), {w + 2, h + 2}))
            {
                glyph.atlasPage = placed->page;
                glyph.atlasVertices = placed->vertices;
            }
            glyph.texture = std::make_unique<Texture>();
            if (!glyph.texture->loadFromData(
                    GL::Image2D(GL::PixelFormat::R8Unorm, {w + 2, h + 2}, std::move(pixelBuffer), 1)))
                KRW_FAILED_CHECK("glyph.texture->loadFromData( Magnum::Image2D(pixel_storage, "
                                 "Magnum::PixelFormat::R8Unorm, Magnum::Vector2i(w, h), std::move(pixelBuffer)))",
                                 "");
            glyph.textureCoords = {0.f, 0.f, 1.f, 1.f};
        }
    }

    glyph.advance = float(metrics.horiAdvance) / 64.f;
    glyph.vertAdvance = float(metrics.vertAdvance) / 64.f;
    if (bold)
    {
        glyph.advance += 1.f;
        glyph.vertAdvance += 1.f;
    }
    FT_Done_Glyph(ftGlyph);
    return glyph;
}

} // namespace krw
