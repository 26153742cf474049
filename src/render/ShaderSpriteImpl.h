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

// What happens when one of the engine's fixed programs does not build. The failed step
// ("GL::Shader::compile({ vert, frag })" or "link()") and the driver's info log are on the
// library error output already.
enum class ProgramFailurePolicy : uint8_t
{
    // Start-up: a failed check naming the step; the caller reports failure (the shader
    // manager's Init returns false and the start fails).
    Report,
    // A program built after start-up (the coloured quad, the line program): the fatal
    // message and the end of the process with exit code 1.
    EndProcess,
};

// True when the program is linked; otherwise applies the policy (and returns false).
bool CheckProgramBuilt(const GL::AbstractShaderProgram& program, ProgramFailurePolicy policy, const char* programName);

// A program used against its own preconditions (a setter its flags do not allow, a count
// that does not fit): a broken invariant of the engine. The message as a failed check (log
// and fatal box), then the end of the process with exit code 1.
[[noreturn]] void ReportBrokenProgramUse(std::string_view message, const char* file, int32_t line,
                                         const char* function);
// The fatal text on the library error output and stderr, then exit code 1.
[[noreturn]] void ExitAfterFatalMessage(const std::string& text);

} // namespace krw
