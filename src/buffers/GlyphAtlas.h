#pragma once
// GlyphAtlas: one font's glyph bitmaps gathered on shared R8 pages, so that the glyphs of a
// text, each of which also keeps a texture of its own, can be drawn from one texture in one
// batched call instead of one call per glyph. A page is 512 x 512 texels; each bitmap (its
// empty border included) goes on a shelf with one empty texel to its right and below it, so
// filtering at a glyph's edge reads zeros, as the clamped edge of the glyph's own texture
// gives. Bitmaps above 128 texels on a side stay off the pages.
//
// Pages keep their pixels on the CPU: the rows of bitmaps placed since the last draw are
// uploaded in one band when the page's texture is next asked for, and a new GL context gets
// the whole page again. The page samples as every picture does, linear or nearest after
// imageDefaultQuality. The atlas is a copy for drawing only: it is not counted in the
// loaded memory, where the glyphs' own textures are. Core thread.

#include "foundation/Vector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace krw {

namespace GL {
class Texture2D;
}

class GlyphAtlasPage
{
public:
    static constexpr int kSide = 512;

    GlyphAtlasPage();
    ~GlyphAtlasPage();
    GlyphAtlasPage(const GlyphAtlasPage&) = delete;
    GlyphAtlasPage& operator=(const GlyphAtlasPage&) = delete;

    // Copies the bitmap (rows top first, tightly packed) onto the page; its top-left texel,
    // or nothing when the page has no room left for it.
    std::optional<CoreMath::Vector2<int>> Place(const uint8_t* pixels, CoreMath::Vector2<int> size);

    // The page's texture with every placed bitmap uploaded and the filters of the current
    // image quality; null off the core thread or without a current context.
    GL::Texture2D* GetGLTexture();

    // The page's texel, 0 for one never written (tests).
    uint8_t TexelAt(int x, int y) const { return _pixels[size_t(y) * kSide + size_t(x)]; }

private:
    struct Shelf
    {
        int y = 0;
        int height = 0;
        int nextX = 0;
    };

    std::vector<uint8_t> _pixels;
    std::vector<Shelf> _shelves;
    int _nextShelfY = 0;
    // Rows written since the last upload, [from, to).
    int _dirtyFrom = 0;
    int _dirtyTo = 0;
    std::unique_ptr<GL::Texture2D> _texture;
    uint64_t _contextGeneration = 0;
    bool _filtersSet = false;
    bool _smooth = false;
};

class GlyphAtlas
{
public:
    // Where a bitmap went: its page, and the four strip vertices (x, y, z, u, v) of the unit
    // glyph quad with the page's texture coordinates of the bitmap's corners.
    struct Placement
    {
        GlyphAtlasPage* page = nullptr;
        std::array<float, 20> vertices{};
    };

    static constexpr int kLargestSide = 128;

    GlyphAtlas();
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // Places the bitmap (rows top first, tightly packed) on the newest page with room, or on
    // a new one; nothing for a bitmap that is empty or larger than kLargestSide on a side.
    std::optional<Placement> Place(const uint8_t* pixels, CoreMath::Vector2<int> size);

    size_t PageCount() const { return _pages.size(); }

private:
    std::vector<std::unique_ptr<GlyphAtlasPage>> _pages;
};

} // namespace krw
