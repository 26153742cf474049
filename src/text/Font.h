#pragma once
// Font: one font file opened with FreeType from the bytes of its loaded stream, which the
// font keeps, since the face reads them for as long as it lives. Each font has a FreeType
// library and a stroker of its own, so fonts never share FreeType state and one can be
// loaded on the loader's worker while the core thread uses another.
//
// Glyphs are rasterised on first request, one texture each (and a copy on the font's glyph
// atlas, to draw a text's glyphs together), and cached per pixel size
// under their glyph index, boldness and outline thickness for the font's whole life: a
// reference handed out stays valid until the font goes, and a glyph that failed to load
// stays empty. Everything but loadFromStream runs on the core thread.
//
// Character sizes up to 2048 pixels are served; FreeType draws a size of 0 at 1 pixel. A
// larger size, and an outline thickness that is not finite or lies outside -256 to 256,
// gives the empty glyph (and 0 for the metric queries) without reaching FreeType, and logs
// nothing: FreeType would take such a size as a bitmap of gigabytes.

#include "foundation/Vector.h"
#include "resources/NFilepath.h"
#include "text/Glyph.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_StrokerRec_;
struct FT_Bitmap_;

namespace krw {

class GlyphAtlas;
class NStream;

class Font
{
public:
    static constexpr uint32_t kMaxCharacterSize = 2048;
    static constexpr float kMaxOutlineThickness = 256.f;

    // The glyphs of one character size by glyph key. Nodes never move, and entries are
    // never removed.
    struct Page
    {
        std::unordered_map<uint64_t, Glyph> glyphs;
    };

    Font();
    // The FreeType objects first, then the stream they read, then the pages with their
    // glyph textures.
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Opens face 0 of the file (a collection's first face) with its stroker and the
    // Unicode character map. A failure logs the step that failed ("Failed to load font from
    // memory (...)") and answers false; the font manager then names the file. Any thread.
    bool loadFromStream(const std::shared_ptr<NStream>& stream);

    bool IsLoaded() const { return m_face != nullptr; }
    // The face's family name, empty without a face.
    std::string GetFamilyName() const;
    NFilepath GetFilepath() const;

    // The cached glyph of the code point, loading it on a miss. Characters the face lacks
    // share the glyph of index 0. Without a face: a failed check and an empty glyph.
    const Glyph& getGlyph(char32_t codePoint, uint32_t characterSize, bool bold, float outlineThickness);
    // (0, 0) when either character is 0, the face has no kerning or the size cannot be set;
    // pixels for a scalable face, FreeType's raw values for a bitmap one.
    CoreMath::Vector2<float> getKerning(char32_t first, char32_t second, uint32_t characterSize);
    float getLineSpacing(uint32_t characterSize);
    float getUnderlinePosition(uint32_t characterSize);
    float getUnderlineThickness(uint32_t characterSize);
    // Whether the face has vertical metrics.
    bool getFontSupportsVertical() const;

    // Bits 63 to 32: the bit pattern of the thickness; bit 31: bold; the glyph index OR-ed
    // into the rest.
    static uint64_t CombineGlyphKey(float outlineThickness, bool bold, uint32_t glyphIndex);

    // A rendered glyph bitmap's coverage into the zero-filled buffer of (width + 2) x
    // (rows + 2) bytes, its top-left at column 1, row 1: a one-bit pixel becomes 255 or 0,
    // a 2- or 4-bit one is unpacked, 8-bit grey of fewer than 256 levels is scaled up to 0
    // to 255, every other pixel mode copies width bytes of each row.
    static void CopyCoverage(const FT_Bitmap_& bitmap, std::vector<uint8_t>& buffer);

    // Glyphs cached over all sizes (for tests and diagnostics).
    size_t GetCachedGlyphCount() const;
    // The pages of the glyph atlas (for tests and diagnostics).
    size_t GetAtlasPageCount() const;

private:
    void cleanup();
    // Makes the size the face's current one; false for a size out of range or one the face
    // refuses. Logs nothing.
    bool setCurrentSize(uint32_t characterSize);
    Glyph loadGlyph(char32_t codePoint, uint32_t characterSize, bool bold, float outlineThickness);

    FT_LibraryRec_* m_library = nullptr;
    FT_FaceRec_* m_face = nullptr;
    FT_StrokerRec_* m_stroker = nullptr;
    std::unordered_map<uint32_t, Page> m_pages;
    std::unique_ptr<GlyphAtlas> m_atlas;
    std::shared_ptr<NStream> m_stream;
};

} // namespace krw
