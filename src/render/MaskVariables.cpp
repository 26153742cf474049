/*
 * Resolves a mask reference to a live mask object and hands its picture, strength and matrix to a
 * shader program, along with the GLSL that uses them. A program calls Query once it is linked,
 * then ApplyCommonSteps before each masked draw, and acts on the returned outcome. For Masked it
 * still has to write its own target_size, target_wvp_matrix and inverse_mask_wvp_matrix, the last
 * from the result. The lookup and the death of a mask are written back into the CMask, so later
 * frames start from that state.
 */
#include "render/MaskVariables.h"

#include "buffers/Texture.h"
#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "render/CameraMgr.h"
#include "render/gl/AbstractShaderProgram.h"
#include "render/gl/Matrix.h"
#include "render/gl/Texture2D.h"

#include <fmt/format.h>

namespace krw::MaskVariables {

// Only records locations and the unit. Neither this nor ApplyCommonSteps writes the sampler
// uniform, so the program has to point texture_alpha_mask at maskUnit itself.
void Locations::Query(const GL::AbstractShaderProgram& program, int maskUnit)
{
    texture_use_alpha_mask = program.uniformLocation("texture_use_alpha_mask");
    mask_size = program.uniformLocation("mask_size");
    mask_alpha = program.uniformLocation("mask_alpha");
    target_size = program.uniformLocation("target_size");
    target_wvp_matrix = program.uniformLocation("target_wvp_matrix");
    inverse_mask_wvp_matrix = program.uniformLocation("inverse_mask_wvp_matrix");
    texture_alpha_mask = program.uniformLocation("texture_alpha_mask");
    unit = maskUnit;
}

Result ApplyCommonSteps(GL::AbstractShaderProgram& program, const Locations& locations, CMask& mask)
{
    Result result;
    if (!mask.mask_obj)
    {
        if (mask.mask_name.empty())
        {
            // Uniforms keep their value between draws, so the 0 must be written or the last masked
            // target's mode would still apply.
            program.setUniform(locations.texture_use_alpha_mask, int32_t(0));
            result.outcome = Outcome::Unmasked;
            return result;
        }
        const std::optional<std::shared_ptr<NObj>> found =
            CObjHelper::getObjWithName_andOfType(mask.mask_name, {NType::mask}, true);
        if (!found || !*found)
        {
            // A script may name a mask it creates later: one line, and the target waits
            // undrawn, looking again every frame.
            ReportFrameDataCheck("result.is_valid_search && result.foundEntity", __FILE__, __LINE__, "set_mask_variables");
            // The outcome is still its default, NotDrawn, and mask_obj stays empty, so the next
            // call searches again.
            return result;
        }
        mask.mask_obj = *found;
    }

    NObj& maskObj = *mask.mask_obj;
    if (!maskObj.IsAlive())
    {
        // The name goes too, or the next call would look it up again. maskObj may dangle after the
        // reset and must not be used.
        mask.mask_obj.reset();
        mask.mask_name.clear();
        program.setUniform(locations.texture_use_alpha_mask, int32_t(0));
        result.outcome = Outcome::Unmasked;
        return result;
    }

    // The + 1 keeps 0 free for "no mask": type 0 becomes 1, the multiplying branch, and other
    // types take the cutting-out branch. The early returns below leave this non-zero, so a
    // NotDrawn target must really be skipped.
    program.setUniform(locations.texture_use_alpha_mask, int32_t(mask.apply_type + 1));

    const NState_Abstract& state = maskObj.GetAbstractState();
    CSpriteAnimationCtrl* animation = state.FindComponent<CSpriteAnimationCtrl>();
    const std::optional<TextureInfo> info = animation ? animation->GetCurrentTextureInfo_Optional() : std::nullopt;
    GL::Texture2D* glTexture = info && info->texture ? info->texture->GetGLTexture() : nullptr;
    if (!glTexture)
    {
        ReportFrameDataCheck("val.has_value()", __FILE__, __LINE__, "GetCurrentTextureInfo");
        return result;
    }
    CTransform* transform = state.FindComponent<CTransform>();
    if (!transform)
    {
        ReportFrameDataCheck("false", __FILE__, __LINE__, "GetComponent");
        return result;
    }
    const CRenderable* renderable = state.FindComponent<CRenderable>();
    const int32_t relationship = renderable ? renderable->_camera_relationship : 0;
    // The shader takes a target pixel to clip space and then through this inverse into the mask's
    // own pixels.
    result.inverseMaskWvp =
        Matrix4::inverted(CCameraMgr::GetInstance().GetTransformationProjectionMatrix(*transform, relationship));

    glTexture->bind(locations.unit);
    const CoreMath::Vector2<int> size = info->texture->GetSize();
    result.maskSize = glm::vec2(float(size.x), float(size.y));
    program.setUniform(locations.mask_size, result.maskSize);
    const CColour* colour = state.FindComponent<CColour>();
    result.maskAlpha = colour ? colour->GetColourWorld().a / 255.f : 1.f;
    program.setUniform(locations.mask_alpha, result.maskAlpha);

    const CoreMath::Vector3<float> scale = transform->GetScalePercent();
    // A 200 pixel wide texture at 50 percent shows 100 wide; mask_size stays at 200, since the
    // matrix already carries the scale.
    result.shownWidth = float(size.x) * scale.x / 100.f;
    result.shownHeight = float(size.y) * scale.y / 100.f;
    result.outcome = Outcome::Masked;
    return result;
}

// Ask only after a Masked outcome: the shown size is 0 by default, so an unmasked result could
// also answer true.
bool HidesTarget(const CMask& mask, const Result& result)
{
    return mask.apply_type == CMask::kApplyNormal && (result.shownWidth <= 0.f || result.shownHeight <= 0.f);
}

// A mask point (50, 25) in a 200 x 100 mask becomes (0.25, 0.25), then (0.25, 0.75) after the y
// flip. Outside 0 to 1 mode 1 returns a transparent fragment, while the other mode leaves it
// alone.
const std::string& FragmentSource()
{
    static const std::string s_source = R"(
uniform int texture_use_alpha_mask;
uniform sampler2D texture_alpha_mask;
uniform vec2 mask_size;
uniform float mask_alpha;
uniform vec2 target_size;
uniform mat4 target_wvp_matrix;
uniform mat4 inverse_mask_wvp_matrix;

vec4 applyAlphaMask(vec4 result, vec2 pixel)
{
    vec4 p = target_wvp_matrix * vec4(pixel, 0.0, 1.0);
    p.xy /= p.w;
    p.z = 0.0;
    p.w = 1.0;
    vec4 q = inverse_mask_wvp_matrix * p;
    vec2 maskCoords = q.xy / mask_size;
    maskCoords.y = 1.0 - maskCoords.y;
    vec4 m = texture(texture_alpha_mask, maskCoords);
    bool outside = maskCoords.x < 0.0 || maskCoords.x > 1.0 || maskCoords.y < 0.0 || maskCoords.y > 1.0;
    if (texture_use_alpha_mask == 1)
    {
        if (outside)
            return vec4(1.0, 1.0, 1.0, 0.0);
        result.a *= m.a * mask_alpha;
    }
    else if (!outside)
    {
        result.a *= 1.0 - m.a * mask_alpha;
    }
    return result;
}
)";
    return s_source;
}

} // namespace krw::MaskVariables
