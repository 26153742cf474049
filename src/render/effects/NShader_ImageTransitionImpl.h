#pragma once
// NShader_ImageTransitionImpl: the image transition programs. "vn_imageTransition" blends
// the destination (unit 1, var0) over the fading source (unit 0, texture_original);
// "vn_imageTransition_alpha" switches each pixel to the destination once the red channel
// of the rule image (unit 2, var1) is at most the time fraction.

#include "render/ShaderSpriteImpl.h"

#include <cstdint>
#include <string>

namespace krw {

class NShader_ImageTransitionImpl : public NShader_SpriteImpl
{
public:
    static constexpr int kUnitSource = 0;
    static constexpr int kUnitDest = 1;
    static constexpr int kUnitRule = 2;

    NShader_ImageTransitionImpl(std::wstring name, const std::string& fragmentSource);
    ~NShader_ImageTransitionImpl() override;

    NShader_SpriteImpl& bindTexture(GL::Texture2D& texture) override;

    std::wstring _name;
    int32_t time_passed_fraction = -1;
    int32_t texture_original = -1;
    int32_t var0 = -1;
    int32_t var1 = -1;
};

} // namespace krw
