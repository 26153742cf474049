#pragma once
// NShader_AlphaMaskImpl: the alpha-mask program ("vn_alphaMask" or "vn_alphaMask_inverse").
// Each fragment of the target (unit 0, target_tex) is carried through the target's and the
// mask's transformation-projections into the mask's image (unit 1, mask_tex): the target
// shows only where the mask is opaque, or (inverse) only where it is not.

#include "render/ShaderSpriteImpl.h"

#include <cstdint>
#include <string>

namespace krw {

class NShader_AlphaMaskImpl : public NShader_SpriteImpl
{
public:
    static constexpr int kUnitTarget = 0;
    static constexpr int kUnitMask = 1;

    NShader_AlphaMaskImpl(std::wstring name, const std::string& fragmentSource);
    ~NShader_AlphaMaskImpl() override;

    NShader_SpriteImpl& bindTexture(GL::Texture2D& texture) override;

    std::wstring _name;
    int32_t mask_size = -1;
    int32_t mask_alpha = -1;
    int32_t target_size = -1;
    int32_t target_wvp_matrix = -1;
    int32_t inverse_mask_wvp_matrix = -1;
    int32_t target_tex = -1;
    int32_t mask_tex = -1;
};

} // namespace krw
