/*
 * Supplies the scrolling program and hands one object's offset to it. A uniform keeps its last
 * value, so a draw without ApplyUniforms before it would use the offset of whichever object called
 * it last.
 */
#include "render/effects/NShader_FlowCGImpl.h"

#include "render/effects/EffectSupport.h"
#include "render/gl/Texture2D.h"

namespace krw {

namespace {

// The wrap lets offsets grow without limit or be negative: 0.75 + 0.5 = 1.25 samples at 0.25, and
// 0.1 - 0.3 = -0.2 samples at 0.8.
const char* const kFragmentSource = R"(precision mediump float;
uniform vec2 uv_offset;
uniform sampler2D target_tex;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    vec2 uv = fract(v_texCoords.xy + uv_offset);
    FragColor = v_colour * texture(target_tex, uv);
}
)";

} // namespace

NShader_FlowCGImpl::Program::Program()
{
    BuildSpriteProgram(SharedVertexSource(), kFragmentSource);
    KRW_CHECK_PROGRAM_BUILT(*this);
    uv_offset = uniformLocation("uv_offset");
    target_tex = uniformLocation("target_tex");
    setUniform(target_tex, int32_t(0));
}

NShader_FlowCGImpl::Program::~Program() = default;

NShader_SpriteImpl& NShader_FlowCGImpl::Program::bindTexture(GL::Texture2D& texture)
{
    texture.bind(0);
    return *this;
}

NShader_FlowCGImpl::NShader_FlowCGImpl() : _program(SharedProgram()) {}

NShader_FlowCGImpl::~NShader_FlowCGImpl() = default;

// The cast down to Program is not checked at run time, so the key used here must not be given to a
// program of another type.
std::shared_ptr<NShader_FlowCGImpl::Program> NShader_FlowCGImpl::SharedProgram()
{
    // Only this class enters programs under its own name.
    return std::static_pointer_cast<Program>(EffectSupport::SharedProgram(
        L"NShader_FlowCGImpl", [] { return std::static_pointer_cast<NShader_SpriteImpl>(std::make_shared<Program>()); }));
}

void NShader_FlowCGImpl::ApplyUniforms() { _program->setUniform(_program->uv_offset, uv_offset); }

} // namespace krw
