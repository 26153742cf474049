/*
 * Builds a mask program from the given fragment source and looks up its uniform locations once, so
 * that later code only sets values.
 */
#include "render/effects/NShader_AlphaMaskImpl.h"

#include "render/gl/Texture2D.h"

namespace krw {

NShader_AlphaMaskImpl::NShader_AlphaMaskImpl(std::wstring name, const std::string& fragmentSource)
    : _name(std::move(name))
{
    // A failed build leaves all locations at their initial -1.
    if (BuildSpriteProgram(SharedVertexSource(), fragmentSource) != GL::ProgramBuild::Linked)
        return;
    mask_size = uniformLocation("mask_size");
    target_size = uniformLocation("target_size");
    mask_alpha = uniformLocation("mask_alpha");
    target_wvp_matrix = uniformLocation("target_wvp_matrix");
    inverse_mask_wvp_matrix = uniformLocation("inverse_mask_wvp_matrix");
    target_tex = uniformLocation("target_tex");
    mask_tex = uniformLocation("mask_tex");
    // A sampler's unit is stored in the program, so setting it once is enough.
    setUniform(target_tex, int32_t(kUnitTarget));
    setUniform(mask_tex, int32_t(kUnitMask));
}

NShader_AlphaMaskImpl::~NShader_AlphaMaskImpl() = default;

NShader_SpriteImpl& NShader_AlphaMaskImpl::bindTexture(GL::Texture2D& texture)
{
    // The mask's picture has to be bound to kUnitMask separately.
    texture.bind(kUnitTarget);
    return *this;
}

} // namespace krw
