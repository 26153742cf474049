/*
 * Holds the fragment stage that maps a point of the quad back to a point of the picture, and the
 * code that feeds it. One Program serves every instance, so its uniforms hold whatever the last
 * caller set. Each instance therefore has to send its cuts through ApplyUniforms and its mask
 * through set_mask_variables before its own draw. The mask values go by reference from the
 * instance into the Program, which fills them in, and they are sent again when new ones cannot be
 * made.
 */
#include "render/effects/NShader_NineCGImpl.h"

#include "components/Mask.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "render/CameraMgr.h"
#include "render/effects/EffectSupport.h"
#include "render/gl/Texture2D.h"

namespace krw {

namespace {

// Kept apart from the main part because the mask source goes between them: GLSL wants names
// declared before use, and kFragmentMain uses texture_use_alpha_mask, target_size and
// applyAlphaMask, which neither string declares.
const char* const kFragmentHead = R"(precision mediump float;
uniform int stretch_type;
uniform vec2 x_cuts_u;
uniform vec2 y_cuts_v;
uniform vec2 x_cuts_u_in_extended;
uniform vec2 y_cuts_v_in_extended;
uniform float original_times_in_extended_u;
uniform float original_times_in_extended_v;
uniform sampler2D target_tex;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
)";

// Example for one axis: a picture 100 wide with borders of 20, drawn 200 wide, has c = (0.2, 0.8)
// and e = (0.1, 0.9). u = 0.05 reads 0.2 * 0.5 = 0.1, so quad pixel 10 shows picture pixel 10. u =
// 0.3 gives r = 0.25: stretching reads 0.2 + 0.6 * 0.25 = 0.35, repeating with n = 2 reads 0.2 +
// 0.6 * 0.5 = 0.5. The mask is looked up by the quad's own position, with v flipped, and not by
// the sliced uv, so it does not stretch with the bands.
const char* const kFragmentMain = R"(
// One axis: c the picture's cut lines, e the quad's, n the middle band's repeat count.
float lowBand(float u, vec2 c, vec2 e)
{
    return c.x * (u / e.x);
}
float highBand(float u, vec2 c, vec2 e)
{
    return c.y + (1.0 - c.y) * (u - e.y) / (1.0 - e.y);
}
float middleBand(float u, vec2 c, vec2 e, float n)
{
    float r = (u - e.x) / (e.y - e.x);
    if (stretch_type == 0)
        return c.x + (c.y - c.x) * r;
    if (stretch_type == 1 || stretch_type == 2)
        return c.x + (c.y - c.x) * (mod(r, 1.0 / n) * n);
    return 0.0;
}
void main()
{
    float u = v_texCoords.x;
    float v = v_texCoords.y;
    vec2 cu = x_cuts_u;
    vec2 cv = y_cuts_v;
    vec2 eu = x_cuts_u_in_extended;
    vec2 ev = y_cuts_v_in_extended;
    float nu = original_times_in_extended_u;
    float nv = original_times_in_extended_v;
    vec2 uv;
    if (u <= eu.x && v <= ev.x)
        uv = vec2(lowBand(u, cu, eu), lowBand(v, cv, ev));
    else if (u >= eu.y && v <= ev.x)
        uv = vec2(highBand(u, cu, eu), lowBand(v, cv, ev));
    else if (u <= eu.x && v >= ev.y)
        uv = vec2(lowBand(u, cu, eu), highBand(v, cv, ev));
    else if (u >= eu.y && v >= ev.y)
        uv = vec2(highBand(u, cu, eu), highBand(v, cv, ev));
    else if (eu.x < u && u < eu.y && v <= ev.x)
        uv = vec2(middleBand(u, cu, eu, nu), lowBand(v, cv, ev));
    else if (eu.x < u && u < eu.y && v > ev.y)
        uv = vec2(middleBand(u, cu, eu, nu), highBand(v, cv, ev));
    else if (u < eu.x && ev.x < v && v < ev.y)
        uv = vec2(lowBand(u, cu, eu), middleBand(v, cv, ev, nv));
    else if (u > eu.y && ev.x < v && v < ev.y)
        uv = vec2(highBand(u, cu, eu), middleBand(v, cv, ev, nv));
    else
        uv = vec2(middleBand(u, cu, eu, nu), middleBand(v, cv, ev, nv));
    vec4 result = v_colour * texture(target_tex, uv);
    if (texture_use_alpha_mask != 0)
        result = applyAlphaMask(result, vec2(u, 1.0 - v) * target_size);
    FragColor = result;
}
)";

} // namespace

NShader_NineCGImpl::Program::Program()
{
    BuildSpriteProgram(SharedVertexSource(),
                       std::string(kFragmentHead) + MaskVariables::FragmentSource() + kFragmentMain);
    KRW_CHECK_PROGRAM_BUILT(*this);
    stretch_type = uniformLocation("stretch_type");
    x_cuts_u = uniformLocation("x_cuts_u");
    y_cuts_v = uniformLocation("y_cuts_v");
    x_cuts_u_in_extended = uniformLocation("x_cuts_u_in_extended");
    y_cuts_v_in_extended = uniformLocation("y_cuts_v_in_extended");
    original_times_in_extended_u = uniformLocation("original_times_in_extended_u");
    original_times_in_extended_v = uniformLocation("original_times_in_extended_v");
    target_tex = uniformLocation("target_tex");
    // Has to run before the mask uniforms are set below, since they need their locations.
    Query(*this, kUnitMask);
    setUniform(target_tex, int32_t(kUnitTarget));
    setUniform(texture_alpha_mask, int32_t(kUnitMask));
    // These starting values match the member defaults of NShader_NineCGImpl. GL itself starts
    // uniforms at 0, and a repeat count of 0 would make the shader divide by zero in middleBand.
    setUniform(stretch_type, int32_t(0));
    setUniform(original_times_in_extended_u, 1.0f);
    setUniform(original_times_in_extended_v, 1.0f);
    setUniform(texture_use_alpha_mask, int32_t(0));
}

NShader_NineCGImpl::Program::~Program() = default;

NShader_SpriteImpl& NShader_NineCGImpl::Program::bindTexture(GL::Texture2D& texture)
{
    texture.bind(kUnitTarget);
    return *this;
}

bool NShader_NineCGImpl::Program::set_mask_variables(NObj& target, CMask& mask, MaskValues& values)
{
    if (!mask.mask_obj && mask.mask_name.empty())
    {
        // No mask is asked for. The flag is cleared in the kept values too, so a later restore
        // cannot bring back an old mask.
        setUniform(texture_use_alpha_mask, int32_t(0));
        values.texture_use_alpha_mask = 0;
        return true;
    }
    const MaskVariables::Result result = MaskVariables::ApplyCommonSteps(*this, *this, mask);
    // Unmasked counts as success and clears the kept flag. Any other outcome except Masked returns
    // false and leaves the kept values as they were.
    if (result.outcome == MaskVariables::Outcome::Unmasked)
        values.texture_use_alpha_mask = 0;
    if (result.outcome != MaskVariables::Outcome::Masked)
        return result.outcome == MaskVariables::Outcome::Unmasked;
    const NState_Abstract& state = target.GetAbstractState();
    CTransform* transform = state.FindComponent<CTransform>();
    CSpriteAnimationCtrl* animation = state.FindComponent<CSpriteAnimationCtrl>();
    const std::optional<TextureInfo> frame = animation ? animation->GetCurrentTextureInfo_Optional() : std::nullopt;
    // Checked before anything is written to values, so a failure here still leaves the previous
    // set whole for the caller to send again.
    if (!transform || !frame)
        return false;
    const CRenderable* renderable = state.FindComponent<CRenderable>();
    const int32_t relationship = renderable ? renderable->_camera_relationship : 0;
    // Shifted by one because 0 already means no mask in the shader: apply_type 0 is sent as 1.
    values.texture_use_alpha_mask = int32_t(mask.apply_type + 1);
    values.mask_size = result.maskSize;
    values.mask_alpha = result.maskAlpha;
    // The shader multiplies the quad's 0 to 1 position by this size to get pixels: with a width of
    // 200, u = 0.25 becomes 50.
    values.target_size = glm::vec2(float(frame->render_size.x), float(frame->render_size.y));
    values.target_wvp_matrix = CCameraMgr::GetInstance().GetTransformationProjectionMatrix(*transform, relationship);
    values.inverse_mask_wvp_matrix = result.inverseMaskWvp;
    SetMaskValues(values);
    return true;
}

// Sends the whole set even when texture_use_alpha_mask is 0; the shader's main then skips the mask
// step, so the other values have no effect.
void NShader_NineCGImpl::Program::SetMaskValues(const MaskValues& values)
{
    setUniform(texture_use_alpha_mask, values.texture_use_alpha_mask);
    setUniform(mask_size, values.mask_size);
    setUniform(mask_alpha, values.mask_alpha);
    setUniform(target_size, values.target_size);
    setUniform(target_wvp_matrix, values.target_wvp_matrix);
    setUniform(inverse_mask_wvp_matrix, values.inverse_mask_wvp_matrix);
}

NShader_NineCGImpl::NShader_NineCGImpl() : _program(SharedProgram()) {}

NShader_NineCGImpl::~NShader_NineCGImpl() = default;

std::shared_ptr<NShader_NineCGImpl::Program> NShader_NineCGImpl::SharedProgram()
{
    // Only this class enters programs under its own name.
    return std::static_pointer_cast<Program>(EffectSupport::SharedProgram(
        L"NShader_NineCGImpl", [] { return std::static_pointer_cast<NShader_SpriteImpl>(std::make_shared<Program>()); }));
}

// Sends the cuts and repeat counts only. The mask has its own path through set_mask_variables, so
// a draw needs both calls.
void NShader_NineCGImpl::ApplyUniforms()
{
    Program& program = *_program;
    program.setUniform(program.stretch_type, stretch_type);
    program.setUniform(program.x_cuts_u, x_cuts_u);
    program.setUniform(program.y_cuts_v, y_cuts_v);
    program.setUniform(program.x_cuts_u_in_extended, x_cuts_u_in_extended);
    program.setUniform(program.y_cuts_v_in_extended, y_cuts_v_in_extended);
    program.setUniform(program.original_times_in_extended_u, original_times_in_extended_u);
    program.setUniform(program.original_times_in_extended_v, original_times_in_extended_v);
}

bool NShader_NineCGImpl::set_mask_variables(NObj& target, CMask& mask)
{
    if (_program->set_mask_variables(target, mask, _mask_values))
        return true;
    // The failed attempt may already have changed the shared program, or another object may have
    // set it since, so the whole kept set is sent again. Before the first success this set holds
    // its defaults, whose flag 0 means an unmasked draw.
    _program->SetMaskValues(_mask_values);
    return false;
}

} // namespace krw
