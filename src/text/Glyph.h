#pragma once
// Glyph: one rasterised character of a font at one pixel size, bold or not, with one
// outline thickness, as the font's glyph cache hands it out (a reference stays valid while
// the font lives). All lengths are pixels at that size; a glyph that could not be loaded
// keeps every field zero and no texture.

#include "foundation/Rect.h"

#include <array>
#include <cstdint>
#include <memory>

namespace krw {

class GlyphAtlasPage;
class Texture;

struct Glyph
{
    Glyph();
    Glyph(Glyph&&) noexcept;
    Glyph& operator=(Glyph&&) noexcept;
    ~Glyph();

    // Empty pixels around the bitmap in its texture: 1 when the glyph has a bitmap, else 0.
    int32_t border = 0;
    // How far the pen moves after the glyph in horizontal and in vertical text.
    float advance = 0.f;
    float vertAdvance = 0.f;
    // The glyph quad relative to the pen on the baseline: horizontal text (y up is
    // negative) and vertical text (the vertical top as the face gives it).
    CoreMath::Rect<float> bounds;
    CoreMath::Rect<float> vertBounds;
    // The coverage texture (R8, its top row the glyph's top); none for a glyph without
    // bitmap (a space). Owned by the glyph alone.
    std::unique_ptr<Texture> texture;
    // The bitmap inside its texture in pixels: (1, 1, w + 2, h + 2), so width and height
    // are the texture's size, border included.
    CoreMath::Rect<int> textureRect;
    // The part of the texture to sample, 0 to 1.
    CoreMath::Rect<float> textureCoords;
    // The same bitmap on a page of the font's glyph atlas, from which the glyphs of a text
    // are drawn together: the page (none when the bitmap did not go on one) and the glyph
    // quad's four strip vertices (x, y, z, u, v) with the page's texture coordinates.
    GlyphAtlasPage* atlasPage = nullptr;
    std::array<float, 20> atlasVertices{};
};

} // namespace krw
