#include "render/ShaderSpriteImpl.h"

#include "foundation/Debugger.h"
#include "foundation/FailedCheck.h"
#include "foundation/LibraryOutput.h"
#include "render/gl/Texture2D.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

namespace krw {

NShader_SpriteImpl::NShader_SpriteImpl() = default;

NShader_SpriteImpl::~NShader_SpriteImpl() = default;

NShader_SpriteImpl& NShader_SpriteImpl::bindTexture(GL::Texture2D&)
{
    DebugBreakIfFalse(false);
    return *this;
}

const std::string& NShader_SpriteImpl::SharedVertexSource()
{
    static const std::string s_source = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 textureCoordinates;
uniform mat4 transformationProjectionMatrix;
uniform vec4 colour;
out vec4 v_texCoords;
out vec4 v_colour;
void main()
{
    gl_Position = transformationProjectionMatrix * vec4(position.x, position.y, position.z, 1.0);
    v_texCoords = vec4(textureCoordinates.x, textureCoordinates.y, 0.0, 1.0);
    v_colour = colour;
}
)";
    return s_source;
}

GL::ProgramBuild NShader_SpriteImpl::BuildSpriteProgram(const std::string& vertexSource,
                                                         const std::string& fragmentSource, bool fragmentVersionLine)
{
    const GL::ProgramBuild result = BuildFromSources(vertexSource, fragmentSource, fragmentVersionLine);
    if (result == GL::ProgramBuild::Linked)
    {
        _colourUniform = uniformLocation("colour");
        _transformationProjectionMatrixUniform = uniformLocation("transformationProjectionMatrix");
    }
    return result;
}

bool CheckProgramBuilt(const GL::AbstractShaderProgram& program, ProgramFailurePolicy policy, const char* programName)
{
    if (program.IsLinked())
        return true;
    const char* step = GL::ProgramBuildFailureText(program.BuildResult());
    const std::string info = fmt::format("program: {}", programName);
    ReportFailedCheck(step, __FILE__, __LINE__, "CheckProgramBuilt", info);
    if (policy == ProgramFailurePolicy::Report)
        return false;
    // The fixed sources are part of the engine: a driver that refuses them cannot draw
    // the game. End with the fatal message (already shown and logged above) and a failing
    // exit code, not an abort and its crash report.
    ExitAfterFatalMessage(fmt::format("{} failed ({}); exiting application", step, programName));
}

void ReportBrokenProgramUse(std::string_view message, const char* file, int32_t line, const char* function)
{
    ReportFailedCheck(message, file, line, function);
    ExitAfterFatalMessage(fmt::format("{}; exiting application", message));
}

void ExitAfterFatalMessage(const std::string& text)
{
    LibraryOutput::PrintLine(LibraryOutput::Stream::Error, text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    std::_Exit(1);
}

} // namespace krw
