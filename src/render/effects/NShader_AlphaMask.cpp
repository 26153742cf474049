/*
 * Cuts a target sprite by the picture of a mask object, keeping either the part under the mask or
 * the part around it. Create checks the target and picks one of two program names, and CreateImpl
 * fetches the program shared under that name. Update finds a mask known only by name and answers
 * true once the mask is no longer alive. Update and PrepareForDraw both go through ApplyValues,
 * which reads the current frames, colours and matrices of the two objects and sends them to the
 * program.
 */
#include "render/effects/NShader_AlphaMask.h"

#include "buffers/Texture.h"
#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "render/CameraMgr.h"
#include "render/effects/EffectSupport.h"
#include "render/effects/NShader_AlphaMaskImpl.h"
#include "render/gl/Matrix.h"
#include "render/gl/Texture2D.h"

#include <fmt/xchar.h>

namespace krw {

namespace {

// Follows a fragment from the target to the mask. On a 200 x 100 target, uv (0.25, 0.25) is the
// local point (50, 75), as y is flipped. The target's matrix takes it to the screen, and the
// inverse of the mask's matrix brings it into the mask's own units. A result of (50, 20) on a 100
// x 100 mask gives (0.5, 0.2), flipped back to (0.5, 0.8). Both main parts below are appended to
// this text.
const char* const kMaskFragmentHead = R"(precision mediump float;
uniform vec2 mask_size;
uniform vec2 target_size;
uniform mat4 target_wvp_matrix;
uniform mat4 inverse_mask_wvp_matrix;
uniform sampler2D target_tex;
uniform sampler2D mask_tex;
uniform float mask_alpha;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
// The fragment's place in the mask's picture (0 to 1 inside it).
vec2 maskCoordinates(vec2 uv)
{
    vec2 local = vec2(uv.x, 1.0 - uv.y) * target_size;
    vec4 p = target_wvp_matrix * vec4(local, 0.0, 1.0);
    p.x /= p.w;
    p.y /= p.w;
    p.z = 0.0;
    p.w = 1.0;
    vec4 m = inverse_mask_wvp_matrix * p;
    vec2 coords = m.xy / mask_size;
    coords.y = 1.0 - coords.y;
    return coords;
}
bool outside(vec2 c)
{
    return c.x < 0.0 || c.x > 1.0 || c.y < 0.0 || c.y > 1.0;
}
)";

// Keeps the target under the mask. A target alpha of 0.8 with a mask texel of 0.5 and mask_alpha
// 0.5 gives 0.8 * 0.25 = 0.2; outside the mask's picture the target vanishes.
const char* const kNormalMain = R"(uniform float mask_clip_w;
void main()
{
    vec2 uv = v_texCoords.xy;
    vec2 c = maskCoordinates(uv);
    vec4 t = v_colour * texture(target_tex, uv);
    if (outside(c))
    {
        FragColor = vec4(1.0, 1.0, 1.0, 0.0);
        return;
    }
    vec4 k = texture(mask_tex, c);
    t.a *= k.a * mask_alpha;
    FragColor = t;
}
)";

// The reverse: the same numbers give 0.8 * (1 - 0.25) = 0.6, and outside the mask's picture the
// target keeps its 0.8.
const char* const kInverseMain = R"(
void main()
{
    vec2 uv = v_texCoords.xy;
    vec2 c = maskCoordinates(uv);
    vec4 t = v_colour * texture(target_tex, uv);
    if (!outside(c))
    {
        vec4 k = texture(mask_tex, c);
        t.a *= 1.0 - k.a * mask_alpha;
    }
    FragColor = t;
}
)";

// Maps channels from 0..255 to the 0..1 the shader works in: 51 becomes 0.2.
glm::vec4 Unit(const CoreMath::Colour& colour)
{
    return {colour.r / 255.f, colour.g / 255.f, colour.b / 255.f, colour.a / 255.f};
}

} // namespace

NShader_AlphaMask::NShader_AlphaMask(std::wstring name) : NShader(std::move(name)) {}

NShader_AlphaMask::~NShader_AlphaMask() = default;

std::shared_ptr<NShader_AlphaMask> NShader_AlphaMask::Create(NObj* target, std::shared_ptr<NObj> mask,
                                                             const int32_t& apply_type)
{
    if (target == nullptr)
    {
        KRW_FAILED_CHECK("target", "");
        return nullptr;
    }
    if (!mask)
    {
        KRW_FAILED_CHECK("mask", "");
        return nullptr;
    }
    NState_Abstract& state = target->GetAbstractState(NStateGetMethod::GET);
    // ApplyValues needs the target's frame and transform, so a target that could not be drawn
    // through the mask is refused here with a log line and an empty pointer.
    if (!state.HasComponent<CSpriteAnimationCtrl>() || !state.HasComponent<CRenderable>() ||
        !state.HasComponent<CColour>() || !state.HasComponent<CTransform>())
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"NShader_AlphaMask cannot apply to target: {}", target->GetName())));
        return nullptr;
    }
    // Zero selects the normal program; every other value selects the inverse one.
    auto effect = std::make_shared<NShader_AlphaMask>(apply_type == 0 ? kNormal : kInverse);
    effect->SetTarget(target);
    // The name is read before the pointer is moved on the next line; the other way round, mask
    // would already be empty.
    effect->mask_name = mask->GetName();
    effect->mask_obj = std::move(mask);
    effect->apply_type = apply_type;
    effect->CreateImpl();
    return effect;
}

bool NShader_AlphaMask::IsProgramName(const std::wstring& name) { return name == kNormal || name == kInverse; }

std::string NShader_AlphaMask::GetShaderFile(const std::wstring& name)
{
    if (name == kNormal)
        return EffectSupport::JoinSource(kMaskFragmentHead, kNormalMain);
    if (name == kInverse)
        return EffectSupport::JoinSource(kMaskFragmentHead, kInverseMain);
    KRW_FAILED_CHECK("false", "");
    return {};
}

bool NShader_AlphaMask::CreateImpl()
{
    if (!IsProgramName(_name))
    {
        // Called only for the failed check it reports on an unknown name; the empty text it
        // returns is dropped.
        GetShaderFile(_name);
        return false;
    }
    const std::wstring name = _name;
    // The factory holds name by reference, so it must run within this call and not be stored.
    _impl = EffectSupport::SharedProgram(name, [&name]() -> std::shared_ptr<NShader_SpriteImpl> {
        auto program = std::make_shared<NShader_AlphaMaskImpl>(name, GetShaderFile(name));
        // A failed build ends the process here, so the factory hands back linked programs only.
        KRW_CHECK_PROGRAM_BUILT(*program);
        return program;
    });
    return true;
}

bool NShader_AlphaMask::Update(float dt)
{
    if (!NShader::Update(dt))
        return false;
    // The search runs only while no mask object is held; once found, the object is kept and the
    // name is not looked up again.
    if (!mask_obj && !mask_name.empty())
    {
        const std::optional<std::shared_ptr<NObj>> found =
            CObjHelper::getObjWithName_andOfType(mask_name, {NType::mask}, true, false);
        // A search that could not be made and one that found nothing are treated alike.
        if (!found || !*found)
        {
            // A restored effect whose mask is not there (yet): said once, looked for again.
            KRW_FRAME_DATA_CHECK_FAILED("result.is_valid_search && result.foundEntity", NHelper::toUtf8(mask_name));
            return false;
        }
        mask_obj = *found;
    }
    // A restored effect with no mask name has no mask to test for life: it ends here
    // (reading the run state of a mask that is not there crashed).
    if (!mask_obj || !mask_obj->IsAlive())
        return true;
    UpdateShaderVars();
    return false;
}

void NShader_AlphaMask::UpdateShaderVars() { ApplyValues(); }

// Sends the values again just before the draw, because another effect of the same name may have
// overwritten the shared program's uniforms since Update. False means that something needed is
// missing.
bool NShader_AlphaMask::PrepareForDraw() { return ApplyValues(); }

// Gathers and checks everything before the first uniform is set, so an early false leaves the
// shared program as it was.
bool NShader_AlphaMask::ApplyValues()
{
    // The cast relies on these two program names being filled with this type, as CreateImpl does;
    // a different type stored under the same key would break it.
    auto* program = static_cast<NShader_AlphaMaskImpl*>(_impl.get());
    if (_target == nullptr || !mask_obj || !program || !CCameraMgr::Exists())
        return false;
    NState_Abstract& targetState = _target->GetAbstractState();
    NState_Abstract& maskState = mask_obj->GetAbstractState();
    CSpriteAnimationCtrl* targetAnimation = targetState.FindComponent<CSpriteAnimationCtrl>();
    CSpriteAnimationCtrl* maskAnimation = maskState.FindComponent<CSpriteAnimationCtrl>();
    CTransform* targetTransform = targetState.FindComponent<CTransform>();
    CTransform* maskTransform = maskState.FindComponent<CTransform>();
    if (!targetAnimation || !maskAnimation || !targetTransform || !maskTransform)
        return false;
    const std::optional<TextureInfo> targetInfo = targetAnimation->GetCurrentTextureInfo_Optional();
    const std::optional<TextureInfo> maskInfo = maskAnimation->GetCurrentTextureInfo_Optional();
    if (!targetInfo || !targetInfo->texture || !maskInfo || !maskInfo->texture)
        return false;
    GL::Texture2D* targetGl = targetInfo->texture->GetGLTexture();
    GL::Texture2D* maskGl = maskInfo->texture->GetGLTexture();
    if (!targetGl || !maskGl)
        return false;

    const CColour* targetColour = targetState.FindComponent<CColour>();
    const CColour* maskColour = maskState.FindComponent<CColour>();
    const CRenderable* targetRenderable = targetState.FindComponent<CRenderable>();
    const CRenderable* maskRenderable = maskState.FindComponent<CRenderable>();
    CCameraMgr& cameras = CCameraMgr::GetInstance();
    const glm::mat4 targetMatrix = cameras.GetTransformationProjectionMatrix(
        *targetTransform, targetRenderable ? targetRenderable->_camera_relationship : 0);
    const glm::mat4 maskMatrix = cameras.GetTransformationProjectionMatrix(
        *maskTransform, maskRenderable ? maskRenderable->_camera_relationship : 0);

    if (targetColour)
        program->setUniform(program->_colourUniform, Unit(targetColour->GetColourWorld()));
    // Mask and target are read in the same pass, so each needs a texture unit of its own.
    maskGl->bind(NShader_AlphaMaskImpl::kUnitMask);
    program->setUniform(program->mask_size, glm::vec2(float(maskInfo->render_size.x), float(maskInfo->render_size.y)));
    // Only the alpha of the mask's colour counts: fading the mask object from 255 to 0 takes its
    // effect from full to none in the inverse program, and hides the target in the normal one.
    program->setUniform(program->mask_alpha, maskColour ? maskColour->GetColourWorld().a / 255.f : 1.f);
    program->bindTexture(*targetGl);
    program->setUniform(program->target_size,
                        glm::vec2(float(targetInfo->render_size.x), float(targetInfo->render_size.y)));
    program->setUniform(program->target_wvp_matrix, targetMatrix);
    // Inverted here once per call, so the shader only multiplies for each fragment.
    program->setUniform(program->inverse_mask_wvp_matrix, Matrix4::inverted(maskMatrix));
    return true;
}

} // namespace krw
