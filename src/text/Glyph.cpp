/*
 * Defaults these members where Texture is complete, as unique_ptr needs for deletion.
 */
#include "text/Glyph.h"

#include "buffers/Texture.h"

namespace krw {

Glyph::Glyph() = default;
Glyph::Glyph(Glyph&&) noexcept = default;
Glyph& Glyph::operator=(Glyph&&) noexcept = default;
Glyph::~Glyph() = default;

} // namespace krw
