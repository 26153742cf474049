#pragma once
// NShader_SpriteImpl: the base of every GPU program the engine writes itself (sprite,
// glyph, the effects' programs, the movie program). Each subclass builds its stages in its
// constructor and then fills the two locations every drawing buffer sets: the draw colour
// `colour` (vec4, 0 to 1) and `transformationProjectionMatrix` (mat4).
//
// GLSL conventions of the family: GLSL ES 3.00; each fragment source starts with
// "precision mediump float;"; attribute location 0 the position (vec3), location 1 the
// texture coordinates (vec2); one fragment output `FragColor`.
//
// A program that did not build answers IsLinked() false; the owner decides what that
// means (BuildOrReport below holds the two policies).

#include "render/gl/AbstractShaderProgram.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace krw {

namespace GL {
class Texture2D;
}

class NShader_SpriteImpl : public GL::AbstractShaderProgram
{
public:
    NShader_SpriteImpl();
    ~NShader_SpriteImpl() override;

    // Binds the program's main texture. The base binds nothing (and breaks into an
    // attached debugger): it is for programs that read their main texture elsewhere;
    // overrides bind to unit 0.
    virtual NShader_SpriteImpl& bindTexture(GL::Texture2D& texture);

    // The shared vertex stage: gl_Position = transformationProjectionMatrix x (position, 1);
    // v_texCoords = (u, v, 0, 1); v_colour = colour.
    static const std::string& SharedVertexSource();

    int32_t _colourUniform = -1;
    int32_t _transformationProjectionMatrixUniform = -1;

protected:
    // Builds from the two sources and, when linked, looks up the two common locations.
    // A fragment source without version line is a game's own file, compiled as written.
    GL::ProgramBuild BuildSpriteProgram(const std::string& vertexSource, const std::string& fragmentSource,
                                        bool fragmentVersionLine = true);
};

// One of the engine's own programs that did not build: its sources are fixed, so only a
// faulty driver gets here, and the process stops. Below OpenGL ES 3.0 the build has printed
// "GL: required version 300 is not supported" and the exit code is 1; a failed compile or
// link prints "Assertion GL::Shader::compile({ vert, frag }) failed at <file>:<line>" (or
// "link()"), with the program's own source position, and aborts.
void CheckProgramBuilt(const GL::AbstractShaderProgram& program, const char* file, int line);
#define KRW_CHECK_PROGRAM_BUILT(program) ::krw::CheckProgramBuilt((program), __FILE__, __LINE__)

// A program used against its own preconditions (a setter its flags do not allow, a count
// that does not fit): the fatal message on the library error output (and stderr), then the
// end of the process with exit code 1.
[[noreturn]] void EndWithFatalMessage(const std::string& text);

} // namespace krw
