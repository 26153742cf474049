/*
 * Links the shared sprite vertex stage to the given fragment source and fixes each sampler to its
 * texture unit once, at construction, so bindTexture has only to put the source picture on its
 * unit.
 */
#include "render/effects/NShader_ImageTransitionImpl.h"

#include "render/gl/Texture2D.h"

namespace krw {

NShader_ImageTransitionImpl::NShader_ImageTransitionImpl(std::wstring name, const std::string& fragmentSource)
    : _name(std::move(name))
{
    // After a failed build the constructor stops here and every location keeps its -1.
    if (BuildSpriteProgram(SharedVertexSource(), fragmentSource) != GL::ProgramBuild::Linked)
        return;
    texture_original = uniformLocation("texture_original");
    var0 = uniformLocation("var0");
    time_passed_fraction = uniformLocation("time_passed_fraction");
    setUniform(texture_original, int32_t(kUnitSource));
    setUniform(var0, int32_t(kUnitDest));
    if (_name == L"vn_imageTransition_alpha")
    {
        var1 = uniformLocation("var1");
        setUniform(var1, int32_t(kUnitRule));
    }
}

NShader_ImageTransitionImpl::~NShader_ImageTransitionImpl() = default;

NShader_SpriteImpl& NShader_ImageTransitionImpl::bindTexture(GL::Texture2D& texture)
{
    texture.bind(kUnitSource);
    return *this;
}

} // namespace krw
