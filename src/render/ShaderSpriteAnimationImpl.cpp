/*
 * Holds the GLSL text and the set-up of two programs that draw a sprite: a full one that mixes two
 * textures, and a reduced one that reads the next texture only. Both link against the same vertex
 * stage. The constructor joins the fragment text, looks up the locations, sets starting values and
 * then builds the reduced program. Before a masked draw, set_mask_variables sends the target's
 * size and matrices and records whether a mask is in force.
 */
#include "render/ShaderSpriteAnimationImpl.h"

#include "components/Mask.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "render/CameraMgr.h"

namespace krw {

namespace {

// Serves both programs, which is why the plain fragment text declares v_uv_first and v_uv although
// it reads only v_uv_next. v_uv skips the texture matrices: the rule image and the mask are laid
// over the whole sprite, whatever part of a texture the matrices select.
const char* const kSpriteVertexSource = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 textureCoordinates;
uniform mat4 transformationProjectionMatrix;
uniform vec4 colour;
uniform mat3 textureMatrix_texture_first;
uniform mat3 textureMatrix_texture_next;
out vec2 v_uv_first;
out vec2 v_uv_next;
out vec2 v_uv;
out vec4 v_colour;
void main()
{
    gl_Position = transformationProjectionMatrix * vec4(position, 1.0);
    v_uv_first = (textureMatrix_texture_first * vec3(textureCoordinates, 1.0)).xy;
    v_uv_next = (textureMatrix_texture_next * vec3(textureCoordinates, 1.0)).xy;
    v_uv = textureCoordinates;
    v_colour = colour;
}
)";

// Kept apart from the main part because the mask text is inserted between them: main calls
// applyAlphaMask and reads target_size, and GLSL needs both declared above their use.
const char* const kSpriteFragmentHead = R"(precision mediump float;
uniform sampler2D texture_first;
uniform sampler2D texture_next;
uniform sampler2D texture_alpha_transition;
uniform bool texture_use_alpha_transition;
uniform float time_passed_fraction;
uniform vec4 dark_colour;
uniform int premultiplied;
in vec2 v_uv_first;
in vec2 v_uv_next;
in vec2 v_uv;
in vec4 v_colour;
out vec4 FragColor;
)";

const char* const kSpriteFragmentMain = R"(
// A colour multiplied by its alpha, as a straight one.
vec4 straightColour(vec4 c)
{
    return c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : c;
}

void main()
{
    vec4 dest = texture(texture_first, v_uv_first);
    vec4 src = texture(texture_next, v_uv_next);
    // Textures whose colours are multiplied by alpha are worked on straight.
    if (premultiplied == 2)
    {
        dest = straightColour(dest);
        src = straightColour(src);
    }
    float f = time_passed_fraction;
    vec4 result;
    if (texture_use_alpha_transition)
    {
        float a = texture(texture_alpha_transition, v_uv).r;
        result = v_colour * (a <= f ? src : dest);
    }
    else
    {
        vec4 s = vec4(src.rgb, src.a * f);
        vec4 d = vec4(dest.rgb, dest.a * (1.0 - f));
        float outA = s.a + d.a * (1.0 - s.a);
        if (outA <= 0.01)
            discard;
        vec3 outRgb = (s.rgb * s.a + d.rgb * d.a * (1.0 - s.a)) / outA;
        result = vec4(outRgb, outA);
        // Two images of the same transparency keep it through the whole fade.
        if (abs(dest.a - src.a) < 0.05)
            result.a = src.a;
        result *= v_colour;
    }
    // Tint black (skeleton slots with a dark colour): the texture's dark parts take it.
    if (dark_colour.a > 0.0)
    {
        vec4 tex = src;
        result = vec4(tex.rgb * v_colour.rgb + (1.0 - tex.rgb) * dark_colour.rgb, tex.a * v_colour.a);
    }
    if (texture_use_alpha_mask != 0)
        result = applyAlphaMask(result, vec2(v_uv.x, 1.0 - v_uv.y) * target_size);
    // For a blend mode that takes the colour multiplied by its alpha.
    if (premultiplied != 0)
        result.rgb *= result.a;
    FragColor = result;
}
)";

// A finished change without rule image or mask: the next frame alone, dropped where the full
// program's blend would fall to (almost) no coverage.
const char* const kPlainFragmentSource = R"(precision mediump float;
uniform sampler2D texture_next;
in vec2 v_uv_first;
in vec2 v_uv_next;
in vec2 v_uv;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    vec4 src = texture(texture_next, v_uv_next);
    if (src.a <= 0.01)
        discard;
    FragColor = v_colour * src;
}
)";

} // namespace

NShader_SpriteAnimationImpl::Plain::Plain(const std::string& vertexSource)
{
    if (BuildSpriteProgram(vertexSource, kPlainFragmentSource) != GL::ProgramBuild::Linked)
        return;
    // The matrix gets no starting value here, so whoever draws with this program sets it first: GL
    // starts uniforms at zero, which would send every corner to the same texel.
    textureMatrix_texture_next = uniformLocation("textureMatrix_texture_next");
    setUniform(uniformLocation("texture_next"), int32_t(kUnitNext));
}

NShader_SpriteAnimationImpl::NShader_SpriteAnimationImpl()
    : _vertexSource(kSpriteVertexSource),
      _fragmentSource(std::string(kSpriteFragmentHead) + MaskVariables::FragmentSource() + kSpriteFragmentMain)
{
    // On failure the locations stay -1 and _plain stays null; the owner finds out through
    // IsLinked.
    if (BuildSpriteProgram(_vertexSource, _fragmentSource) != GL::ProgramBuild::Linked)
        return;
    texture_first = uniformLocation("texture_first");
    texture_next = uniformLocation("texture_next");
    texture_alpha_transition = uniformLocation("texture_alpha_transition");
    texture_use_alpha_transition = uniformLocation("texture_use_alpha_transition");
    time_passed_fraction = uniformLocation("time_passed_fraction");
    dark_colour = uniformLocation("dark_colour");
    premultiplied = uniformLocation("premultiplied");
    textureMatrix_texture_first = uniformLocation("textureMatrix_texture_first");
    textureMatrix_texture_next = uniformLocation("textureMatrix_texture_next");
    // The mask uniforms are inherited and have no lookup by name above, so this call has to come
    // before the lines that set them.
    Query(*this, kUnitAlphaMask);

    // Samplers start at unit 0, so without these lines all four would read the same texture.
    setUniform(texture_first, int32_t(kUnitFirst));
    setUniform(texture_next, int32_t(kUnitNext));
    setUniform(texture_alpha_transition, int32_t(kUnitAlphaTransition));
    setUniform(texture_alpha_mask, int32_t(kUnitAlphaMask));
    setUniform(texture_use_alpha_mask, int32_t(0));
    // Identity leaves the coordinates as they are; a zero matrix would read one texel for the
    // entire sprite.
    setUniform(textureMatrix_texture_first, glm::mat3(1.0f));
    setUniform(textureMatrix_texture_next, glm::mat3(1.0f));
    setUniform(texture_use_alpha_transition, false);
    setUniform(dark_colour, glm::vec4(0.0f));
    setUniform(premultiplied, int32_t(0));
    _plain = std::make_unique<Plain>(_vertexSource);
}

NShader_SpriteAnimationImpl::~NShader_SpriteAnimationImpl() = default;

bool NShader_SpriteAnimationImpl::set_mask_variables(NObj& target, CMask& mask)
{
    // Without a mask nothing is set here: the plain program may draw instead, and touching
    // this program's uniforms would switch programs twice per sprite.
    _maskActive = false;
    if (!mask.mask_obj && mask.mask_name.empty())
        return true;
    const MaskVariables::Result result = MaskVariables::ApplyCommonSteps(*this, *this, mask);
    // Recorded before the later exits, so IsMaskActive can be true even when this call returns
    // false.
    _maskActive = result.outcome == MaskVariables::Outcome::Masked;
    // Unmasked answers true and the sprite is drawn uncut; an outcome other than these two keeps
    // it from being drawn.
    if (result.outcome != MaskVariables::Outcome::Masked)
        return result.outcome == MaskVariables::Outcome::Unmasked;
    if (MaskVariables::HidesTarget(mask, result))
        return false;

    const NState_Abstract& state = target.GetAbstractState();
    CTransform* transform = state.FindComponent<CTransform>();
    CSpriteAnimationCtrl* animation = state.FindComponent<CSpriteAnimationCtrl>();
    const std::optional<TextureInfo> frame = animation ? animation->GetCurrentTextureInfo_Optional() : std::nullopt;
    if (!transform || !frame)
        return false;
    const CRenderable* renderable = state.FindComponent<CRenderable>();
    const int32_t relationship = renderable ? renderable->_camera_relationship : 0;
    // The fragment stage turns v_uv into a place on the sprite with this size: (0.25, 0.25) on a
    // 200 x 100 frame becomes (50, 75), as y is flipped.
    setUniform(target_size, glm::vec2(float(frame->render_size.x), float(frame->render_size.y)));
    setUniform(target_wvp_matrix, CCameraMgr::GetInstance().GetTransformationProjectionMatrix(*transform, relationship));
    setUniform(inverse_mask_wvp_matrix, result.inverseMaskWvp);
    return true;
}

} // namespace krw
