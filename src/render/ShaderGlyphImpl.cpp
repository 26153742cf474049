#include "render/ShaderGlyphImpl.h"

#include "buffers/Texture.h"
#include "components/Mask.h"
#include "render/RendererStatus.h"
#include "text/Glyph.h"

namespace krw {

namespace {

const char* const kFragmentHead = R"(precision mediump float;
uniform sampler2D font_tex;
uniform float colour0_stop;
uniform vec4 colour1;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
)";

const char* const kFragmentMain = R"(
void main()
{
    vec2 uv = v_texCoords.xy;
    float coverage = texture(font_tex, uv).r;
    vec4 fill = v_colour;
    if (uv.y > colour0_stop)
        fill = mix(v_colour, colour1, (uv.y - colour0_stop) / (1.0 - colour0_stop));
    fill.a *= coverage;
    if (fill.a <= 0.0)
        discard;
    if (texture_use_alpha_mask != 0)
        fill = applyAlphaMask(fill, uv * target_size);
    FragColor = fill;
}
)";

} // namespace

NShader_GlyphImpl::NShader_GlyphImpl()
    : _fragmentSource(std::string(kFragmentHead) + MaskVariables::FragmentSource() + kFragmentMain)
{
    if (BuildSpriteProgram(SharedVertexSource(), _fragmentSource) != GL::ProgramBuild::Linked)
        return;
    font_tex = uniformLocation("font_tex");
    colour0_stop = uniformLocation("colour0_stop");
    colour1 = uniformLocation("colour1");
    Query(*this, kUnitAlphaMask);

    setUniform(font_tex, int32_t(kUnitFont));
    setUniform(texture_alpha_mask, int32_t(kUnitAlphaMask));
    setUniform(texture_use_alpha_mask, int32_t(0));
    setUniform(colour0_stop, 1.0f);
    setUniform(colour1, glm::vec4(1.0f));
}

NShader_GlyphImpl::~NShader_GlyphImpl() = default;

bool NShader_GlyphImpl::set_mask_variables(const Glyph& glyph, const glm::mat4& transformationProjection, CMask& mask)
{
    const MaskVariables::Result result = MaskVariables::ApplyCommonSteps(*this, *this, mask);
    if (result.outcome != MaskVariables::Outcome::Masked)
        return result.outcome == MaskVariables::Outcome::Unmasked;
    if (MaskVariables::HidesTarget(mask, result))
        return false;

    // The glyph's extent in its texture, in pixels.
    const CoreMath::Vector2<int> textureSize = glyph.texture ? glyph.texture->GetSize() : CoreMath::Vector2<int>{0, 0};
    const float farU = glyph.textureCoords.x + glyph.textureCoords.w;
    const float farV = glyph.textureCoords.y + glyph.textureCoords.h;
    setUniform(target_size, glm::vec2(farU * float(textureSize.x), farV * float(textureSize.y)));
    setUniform(target_wvp_matrix, transformationProjection);
    setUniform(inverse_mask_wvp_matrix, result.inverseMaskWvp);
    KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
    return true;
}

} // namespace krw
