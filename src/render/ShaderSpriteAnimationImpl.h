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

#include <memory>
#include <string>

namespace krw {

class CMask;
class NObj;

class NShader_SpriteAnimationImpl : public NShader_SpriteImpl, public MaskVariables::Locations
{
public:
    static constexpr int kUnitFirst = 0;
    static constexpr int kUnitNext = 1;
    static constexpr int kUnitAlphaTransition = 2;
    static constexpr int kUnitAlphaMask = 3;

    NShader_SpriteAnimationImpl();
    ~NShader_SpriteAnimationImpl() override;

    // Sets the mask uniforms for drawing `target` with its mask reference; false when the
    // target must not be drawn this frame. Without a mask reference it sets nothing: before
    // this program draws such a target, texture_use_alpha_mask is set to 0.
    bool set_mask_variables(NObj& target, CMask& mask);

    int32_t texture_first = -1;
    int32_t texture_next = -1;
    int32_t texture_alpha_transition = -1;
    int32_t texture_use_alpha_transition = -1;
    int32_t time_passed_fraction = -1;
    // Alpha 0: none; else the colour a texture's dark parts take (skeleton slots).
    int32_t dark_colour = -1;
    // 0: straight colours in and out; 1: a straight texture, the colour drawn multiplied by
    // its alpha; 2: the texture's colours and the colour drawn multiplied by alpha (both
    // for blend modes that take premultiplied colours).
    int32_t premultiplied = -1;
    int32_t textureMatrix_texture_first = -1;
    int32_t textureMatrix_texture_next = -1;

    const std::string& VertexSource() const { return _vertexSource; }
    const std::string& FragmentSource() const { return _fragmentSource; }

    // Whether the last set_mask_variables left a mask in force.
    bool IsMaskActive() const { return _maskActive; }

    // The same drawing for the commonest case, one texture shown whole (no change in
    // progress, no rule image, no mask), compiled on its own: a software rasteriser runs
    // every branch of a program, so the full program would read all four textures for
    // each pixel of every sprite. Texture unit kUnitNext, its texture matrix, colour and
    // transformation-projection; what it draws equals the full program's result there.
    class Plain : public NShader_SpriteImpl
    {
    public:
        explicit Plain(const std::string& vertexSource);
        int32_t textureMatrix_texture_next = -1;
    };
    // Null when it failed to build (the full program then draws).
    Plain* GetPlain() { return _plain && _plain->IsLinked() ? _plain.get() : nullptr; }

private:
    std::string _vertexSource;
    std::string _fragmentSource;
    bool _maskActive = false;
    std::unique_ptr<Plain> _plain;
};

} // namespace krw
