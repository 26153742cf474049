#pragma once
// NShader_FlowCGImpl: the flowing-image program. The picture (unit 0, target_tex) scrolls
// endlessly inside its quad: uv_offset is added to the texture coordinates and each is
// wrapped to its fractional part, so the picture repeats without a seam in either
// direction. The flowing-image object builds one and sets uv_offset before each draw.

#include "render/ShaderSpriteImpl.h"

#include <cstdint>
#include <string>

namespace krw {

class NShader_FlowCGImpl : public NShader_SpriteImpl
{
public:
    // A fragment stage the engine wrote that does not build ends the process.
    NShader_FlowCGImpl();
    ~NShader_FlowCGImpl() override;

    NShader_SpriteImpl& bindTexture(GL::Texture2D& texture) override;

    std::wstring _name = L"NShader_FlowCGImpl";
    int32_t uv_offset = -1;
    int32_t target_tex = -1;
};

} // namespace krw
