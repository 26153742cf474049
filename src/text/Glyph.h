#pragma once
// Glyph: one rasterised character of a font at one pixel size, as the font's glyph cache
// hands it out (the pointer stays valid while the font lives). What the drawing code reads:
// its own coverage texture (R8, the coverage in the red channel), the empty border around
// the bitmap in that texture and the glyph's rectangle in texture coordinates. The rest of
// the record arrives with the fonts' rasterisation.

#include "foundation/Rect.h"

#include <cstdint>
#include <memory>

namespace krw {

class Texture;

struct Glyph
{
    // Empty pixels around the bitmap in its texture: 1 when the glyph has a bitmap, else 0.
    int32_t border = 0;
    // The glyph's coverage texture; none for a glyph without bitmap (a space).
    std::shared_ptr<Texture> texture;
    // Where the glyph lies in its texture, in texture coordinates (0 to 1): its far corner
    // times the texture's pixel size is the glyph's extent in pixels, border included.
    CoreMath::Rect<float> textureRect{0.f, 0.f, 1.f, 1.f};
};

} // namespace krw
