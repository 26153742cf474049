#pragma once
// NShader_NineCGImpl: the nine-slice program. The picture (unit 0, target_tex) is drawn at
// any size while its four corners keep their pixel size: per axis, the low and high bands
// map straight onto the picture's borders, and the middle band stretches (stretch_type 0)
// or repeats (1 or 2) the picture's middle. The alpha mask of the sprite program applies,
// with the mask image on unit 1. The nine-slice object builds one, sets the cut uniforms
// when its size or image changes, and calls set_mask_variables before each draw.

#include "render/MaskVariables.h"
#include "render/ShaderSpriteImpl.h"

#include <cstdint>
#include <string>

namespace krw {

class CMask;
class NObj;

class NShader_NineCGImpl : public NShader_SpriteImpl, public MaskVariables::Locations
{
public:
    static constexpr int kUnitTarget = 0;
    static constexpr int kUnitMask = 1;

    // A fragment stage the engine wrote that does not build ends the process.
    NShader_NineCGImpl();
    ~NShader_NineCGImpl() override;

    NShader_SpriteImpl& bindTexture(GL::Texture2D& texture) override;

    // The mask uniforms for drawing `target` with its mask reference: the common steps,
    // then the target's own matrix and frame size. A mask of no area still draws (no size
    // test); a named mask that is missing leaves the mask uniforms as they were.
    NShader_NineCGImpl& set_mask_variables(NObj& target, CMask& mask);

    std::wstring _name = L"NShader_NineCGImpl";
    int32_t stretch_type = -1;
    int32_t x_cuts_u = -1;
    int32_t y_cuts_v = -1;
    int32_t x_cuts_u_in_extended = -1;
    int32_t y_cuts_v_in_extended = -1;
    int32_t original_times_in_extended_u = -1;
    int32_t original_times_in_extended_v = -1;
    int32_t target_tex = -1;
};

} // namespace krw
