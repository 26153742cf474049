#pragma once
// NShader_FlowCGImpl: the flowing-image drawing of one object. The picture (unit 0,
// target_tex) scrolls endlessly inside its quad: uv_offset is added to the texture
// coordinates and each is wrapped to its fractional part, so the picture repeats without a
// seam in either direction.
//
// The GL program (Program) is compiled and linked once and shared by every flowing image;
// each object keeps its own NShader_FlowCGImpl with its offset, and ApplyUniforms puts the
// offset into the shared program right before its draw.

#include "render/ShaderSpriteImpl.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace krw {

class NShader_FlowCGImpl
{
public:
    class Program : public NShader_SpriteImpl
    {
    public:
        // A fragment stage the engine wrote that does not build ends the process.
        Program();
        ~Program() override;

        NShader_SpriteImpl& bindTexture(GL::Texture2D& texture) override;

        int32_t uv_offset = -1;
        int32_t target_tex = -1;
    };

    // Takes the shared program (built on the first ask).
    NShader_FlowCGImpl();
    ~NShader_FlowCGImpl();

    static std::shared_ptr<Program> SharedProgram();

    // Puts this object's offset into the shared program.
    void ApplyUniforms();
    Program& GetProgram() { return *_program; }

    std::wstring _name = L"NShader_FlowCGImpl";
    // The value of the uniform uv_offset.
    glm::vec2 uv_offset{0.f, 0.f};

private:
    std::shared_ptr<Program> _program;
};

} // namespace krw
