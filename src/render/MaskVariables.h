#pragma once
// The alpha-mask variables shared by the sprite, glyph and nine-slice programs: the part
// of set_mask_variables that is the same for all three (resolving the mask object, its
// texture, strength and matrix), and the GLSL function that applies the mask to a
// fragment. Each program adds only its own target size and matrix.
//
// The mask's picture is the current frame of its sprite-animation control; its matrix is
// the transformation-projection of its camera space.

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace krw {

class CComponentContainer;
class CMask;
class CTransform;

namespace GL {
class AbstractShaderProgram;
}

namespace MaskVariables {

// The uniform locations of the mask in one program and the texture unit of its image.
struct Locations
{
    int32_t texture_use_alpha_mask = -1;
    int32_t mask_size = -1;
    int32_t mask_alpha = -1;
    int32_t target_size = -1;
    int32_t target_wvp_matrix = -1;
    int32_t inverse_mask_wvp_matrix = -1;
    int32_t texture_alpha_mask = -1;
    int unit = 0;

    // Looks every location up by name in the linked program.
    void Query(const GL::AbstractShaderProgram& program, int maskUnit);
};

enum class Outcome : uint8_t
{
    // texture_use_alpha_mask is 0: draw without a mask.
    Unmasked,
    // Do not draw the target this frame.
    NotDrawn,
    // The mask's uniforms are set; the member sets the target's and the inverse matrix.
    Masked,
};

struct Result
{
    Outcome outcome = Outcome::NotDrawn;
    // Masked: the inverse of the mask's transformation-projection.
    glm::mat4 inverseMaskWvp{1.0f};
    // Masked: the mask's shown size (texture size x scale percent / 100).
    float shownWidth = 0.f;
    float shownHeight = 0.f;
    // Masked: the values given to mask_size and mask_alpha.
    glm::vec2 maskSize{0.f};
    float maskAlpha = 1.f;
};

// Steps 1 to 8 of set_mask_variables on the mask reference: an empty reference without a
// name is unmasked; a name is looked up among mask objects (a missing one is the failed
// check "result.is_valid_search && result.foundEntity", logged once at error level, and no
// drawing until it exists); a dead mask clears the reference and draws unmasked; otherwise
// texture_use_alpha_mask, the mask image on its unit, mask_size and mask_alpha are set.
Result ApplyCommonSteps(GL::AbstractShaderProgram& program, const Locations& locations, CMask& mask);

// Step 9 for the sprite and glyph members: a multiply mask of no area hides the target.
bool HidesTarget(const CMask& mask, const Result& result);

// GLSL of the mask step: uniforms and `vec4 applyAlphaMask(vec4 result, vec2 pixel)`,
// with `pixel` the fragment's position in the target in pixels.
const std::string& FragmentSource();

} // namespace MaskVariables

} // namespace krw
