/*
 * Builds a sprite program around a caller's fragment source and fetches the fixed uniform
 * locations once, while other uniforms are looked up by name on first request and then cached.
 */
#include "render/effects/NShader_UserCustomImpl.h"

#include "render/gl/Texture2D.h"

namespace krw {

NShader_UserCustomImpl::NShader_UserCustomImpl(std::wstring name, const std::string& fragmentSource)
    : _name(std::move(name))
{
    // After a failed build the locations keep their -1 defaults, which setUniform ignores.
    if (BuildSpriteProgram(SharedVertexSource(), fragmentSource, false) != GL::ProgramBuild::Linked)
        return;
    texture_original = uniformLocation("texture_original");
    time_passed_fraction = uniformLocation("time_passed_fraction");
    time_passed_ms = uniformLocation("time_passed_ms");
    time_passed_delta_ms = uniformLocation("time_passed_delta_ms");
    // A sampler uniform holds a texture unit number; 0 matches the unit bindTexture binds to, and
    // the program keeps the value.
    setUniform(texture_original, int32_t(0));
}

NShader_UserCustomImpl::~NShader_UserCustomImpl() = default;

NShader_SpriteImpl& NShader_UserCustomImpl::bindTexture(GL::Texture2D& texture)
{
    texture.bind(0);
    return *this;
}

NShader_UserCustomImpl::VarUniform NShader_UserCustomImpl::GetVarUniform(const std::string& name)
{
    if (auto found = _var_locations.find(name); found != _var_locations.end())
        return found->second;
    VarUniform uniform;
    uniform.location = uniformLocation(name.c_str());
    if (uniform.location < 0)
        return uniform;
    uniform.sampler = isSampler2DUniform(name.c_str());
    _var_locations.emplace(name, uniform);
    return uniform;
}

} // namespace krw
