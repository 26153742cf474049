#pragma once
// NShader_NineCGImpl: the nine-slice drawing of one object. The picture (unit 0,
// target_tex) is drawn at any size while its four corners keep their pixel size: per axis,
// the low and high bands map straight onto the picture's borders, and the middle band
// stretches (stretch_type 0) or repeats (1 or 2) the picture's middle. The alpha mask of
// the sprite program applies, with the mask image on unit 1.
//
// The GL program (Program) is compiled and linked once and shared by every nine-slice
// object; each object keeps its own NShader_NineCGImpl with its cut values, and Apply
// puts them, and the mask of its target, into the shared program right before its draw.

#include "render/MaskVariables.h"
#include "render/ShaderSpriteImpl.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace krw {

class CMask;
class NObj;

class NShader_NineCGImpl
{
public:
    static constexpr int kUnitTarget = 0;
    static constexpr int kUnitMask = 1;

    // The mask uniforms one object last gave the program (the mask image stays on its unit).
    struct MaskValues
    {
        int32_t texture_use_alpha_mask = 0;
        glm::vec2 mask_size{0.f};
        float mask_alpha = 1.f;
        glm::vec2 target_size{0.f};
        glm::mat4 target_wvp_matrix{1.f};
        glm::mat4 inverse_mask_wvp_matrix{1.f};
    };

    // The program itself with its uniform locations.
    class Program : public NShader_SpriteImpl, public MaskVariables::Locations
    {
    public:
        // A fragment stage the engine wrote that does not build ends the process.
        Program();
        ~Program() override;

        NShader_SpriteImpl& bindTexture(GL::Texture2D& texture) override;

        // The mask uniforms for drawing `target` with its mask reference: the common
        // steps, then the target's own matrix and frame size, also kept in `values`. A mask
        // of no area still draws (no size test). False when no new mask values could be
        // set (a named mask that is missing, a mask or target without a picture).
        bool set_mask_variables(NObj& target, CMask& mask, MaskValues& values);
        // Gives the program mask values kept from an earlier draw.
        void SetMaskValues(const MaskValues& values);

        int32_t stretch_type = -1;
        int32_t x_cuts_u = -1;
        int32_t y_cuts_v = -1;
        int32_t x_cuts_u_in_extended = -1;
        int32_t y_cuts_v_in_extended = -1;
        int32_t original_times_in_extended_u = -1;
        int32_t original_times_in_extended_v = -1;
        int32_t target_tex = -1;
    };

    // Takes the shared program (built on the first ask).
    NShader_NineCGImpl();
    ~NShader_NineCGImpl();

    // The program every nine-slice object draws with.
    static std::shared_ptr<Program> SharedProgram();

    // Puts this object's values into the shared program.
    void ApplyUniforms();
    // The mask uniforms of the target, set on the shared program. When no new ones can be
    // set (false), the program gets this object's previous ones back, as if it had a
    // program of its own: another object's mask never reaches this one.
    bool set_mask_variables(NObj& target, CMask& mask);
    Program& GetProgram() { return *_program; }

    std::wstring _name = L"NShader_NineCGImpl";
    // The values of the uniforms of the same names.
    int32_t stretch_type = 0;
    glm::vec2 x_cuts_u{0.f, 1.f};
    glm::vec2 y_cuts_v{0.f, 1.f};
    glm::vec2 x_cuts_u_in_extended{0.f, 1.f};
    glm::vec2 y_cuts_v_in_extended{0.f, 1.f};
    float original_times_in_extended_u = 1.f;
    float original_times_in_extended_v = 1.f;

private:
    std::shared_ptr<Program> _program;
    MaskValues _mask_values;
};

} // namespace krw
