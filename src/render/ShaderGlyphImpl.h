#pragma once
// NShader_GlyphImpl ("vn_NShader_GlyphImpl"): draws one glyph of text from its coverage
// texture (red channel) with a two-colour vertical fill: the vertex colour down to
// colour0_stop, then a blend towards colour1 over the rest of the height. Optionally cut
// by an alpha mask. Texture units: 0 font_tex, 1 texture_alpha_mask.

#include "render/MaskVariables.h"
#include "render/ShaderSpriteImpl.h"

#include <glm/mat4x4.hpp>

#include <string>

namespace krw {

class CMask;
struct Glyph;

class NShader_GlyphImpl : public NShader_SpriteImpl, public MaskVariables::Locations
{
public:
    static constexpr int kUnitFont = 0;
    static constexpr int kUnitAlphaMask = 1;

    NShader_GlyphImpl();
    ~NShader_GlyphImpl() override;

    // Sets the mask uniforms for a glyph drawn with the given matrix; false when it must
    // not be drawn this frame.
    bool set_mask_variables(const Glyph& glyph, const glm::mat4& transformationProjection, CMask& mask);

    std::wstring _name = L"NShader_GlyphImpl";
    int32_t font_tex = -1;
    int32_t colour0_stop = -1;
    int32_t colour1 = -1;

    const std::string& FragmentSource() const { return _fragmentSource; }

private:
    std::string _fragmentSource;
};

} // namespace krw
