#pragma once
// NShader_SpriteImpl: the GL program of a shader effect. The programs, their sources and
// uniforms come with the shader programs of the rendering core; until then the class is
// the handle an effect holds (empty: no program).

namespace krw {

class NShader_SpriteImpl
{
public:
    NShader_SpriteImpl() = default;
    virtual ~NShader_SpriteImpl();
    NShader_SpriteImpl(const NShader_SpriteImpl&) = delete;
    NShader_SpriteImpl& operator=(const NShader_SpriteImpl&) = delete;
};

} // namespace krw
