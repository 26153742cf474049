/*
 * Builds one fade program and keeps its uniform locations for the fades that share it.
 */
#include "render/effects/NShader_FadeAlphaTexImpl.h"

#include "render/gl/Texture2D.h"

namespace krw {

NShader_FadeAlphaTexImpl::NShader_FadeAlphaTexImpl(std::wstring name, const std::string& fragmentSource)
    : _name(std::move(name))
{
    // Without a linked program the locations stay at -1.
    if (BuildSpriteProgram(SharedVertexSource(), fragmentSource) != GL::ProgramBuild::Linked)
        return;
    texture_original = uniformLocation("texture_original");
    var0 = uniformLocation("var0");
    g_min = uniformLocation("g_min");
    g_max = uniformLocation("g_max");
    // The units are fixed, so draws need only bind textures to them.
    setUniform(texture_original, int32_t(kUnitOriginal));
    setUniform(var0, int32_t(kUnitRule));
}

NShader_FadeAlphaTexImpl::~NShader_FadeAlphaTexImpl() = default;

NShader_SpriteImpl& NShader_FadeAlphaTexImpl::bindTexture(GL::Texture2D& texture)
{
    // The rule image is bound by NShader_FadeAlphaTex::UpdateShaderVars.
    texture.bind(kUnitOriginal);
    return *this;
}

} // namespace krw
