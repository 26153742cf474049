#pragma once
// NShader_FadeAlphaTexImpl: the fade program ("vn_fadein_alpha" or "vn_fadeout_alpha"). The
// picture on unit 0 (texture_original) appears (fade in) or vanishes (fade out) where the
// red channel of the rule image on unit 1 (var0) lies below a threshold band
// [g_min, g_max]; a band of no width gives a hard edge.

#include "render/ShaderSpriteImpl.h"

#include <cstdint>
#include <string>

namespace krw {

class NShader_FadeAlphaTexImpl : public NShader_SpriteImpl
{
public:
    static constexpr int kUnitOriginal = 0;
    static constexpr int kUnitRule = 1;

    NShader_FadeAlphaTexImpl(std::wstring name, const std::string& fragmentSource);
    ~NShader_FadeAlphaTexImpl() override;

    NShader_SpriteImpl& bindTexture(GL::Texture2D& texture) override;

    std::wstring _name;
    int32_t g_min = -1;
    int32_t g_max = -1;
    int32_t texture_original = -1;
    int32_t var0 = -1;
};

} // namespace krw
