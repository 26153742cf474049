#pragma once
// NShader_SpriteAnimationImpl ("vn_NShader_SpriteAnimationImpl"): draws image sprites
// without an effect shader and skeletal vertex arrays. It shows one texture, or a timed
// change from the current texture to the next one (a cross-fade, or a hard wipe through
// the grey levels of a rule image), tinted by the object colour, optionally cut by an
// alpha mask.
//
// Texture units: 0 texture_first, 1 texture_next, 2 texture_alpha_transition,
// 3 texture_alpha_mask.

#include "render/MaskVariables.h"
#include "render/ShaderSpriteImpl.h"

#include <string>

namespace krw {

class CMask;
class NObj;

class NShader_SpriteAnimationImpl : public NShader_SpriteImpl
{
public:
    static constexpr int kUnitFirst = 0;
    static constexpr int kUnitNext = 1;
    static constexpr int kUnitAlphaTransition = 2;
    static constexpr int kUnitAlphaMask = 3;

    NShader_SpriteAnimationImpl();
    ~NShader_SpriteAnimationImpl() override;

    // Sets the mask uniforms for drawing `target` with its mask reference; false when the
    // target must not be drawn this frame.
    bool set_mask_variables(NObj& target, CMask& mask);

    int32_t texture_first = -1;
    int32_t texture_next = -1;
    int32_t texture_alpha_transition = -1;
    int32_t texture_use_alpha_transition = -1;
    int32_t time_passed_fraction = -1;
    int32_t textureMatrix_texture_first = -1;
    int32_t textureMatrix_texture_next = -1;
    int32_t texture_use_alpha_mask = -1;
    int32_t mask_size = -1;
    int32_t mask_alpha = -1;
    int32_t target_size = -1;
    int32_t target_wvp_matrix = -1;
    int32_t inverse_mask_wvp_matrix = -1;
    int32_t texture_alpha_mask = -1;

    const std::string& VertexSource() const { return _vertexSource; }
    const std::string& FragmentSource() const { return _fragmentSource; }

private:
    std::string _vertexSource;
    std::string _fragmentSource;
    MaskVariables::Locations _mask;
};

} // namespace krw
