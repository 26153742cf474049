/*
 * Gives sprite programs their common vertex stage and location lookup, and ends the process when a
 * program cannot be used. A subclass passes its sources to BuildSpriteProgram, and the code that
 * owns the program may then hand it to CheckProgramBuilt. Both fatal paths print through
 * PrintBeforeTheEnd before they leave.
 */
#include "render/ShaderSpriteImpl.h"

#include "foundation/Debugger.h"
#include "foundation/FailedCheck.h"
#include "foundation/LibraryOutput.h"
#include "render/gl/Texture2D.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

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
    // Built on the first call and kept until the process ends, so callers may hold the reference.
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
        // Locations are only defined for a linked program; after a failed first build both members
        // keep -1.
        _colourUniform = uniformLocation("colour");
        _transformationProjectionMatrixUniform = uniformLocation("transformationProjectionMatrix");
    }
    return result;
}

namespace {

// The text goes to the library error output. While a thread captures that output for the
// log, the capture is written later, which a process that ends now never reaches: then the
// text also goes to stderr.
void PrintBeforeTheEnd(const std::string& text, bool alreadyPrinted = false)
{
    std::ostream& error = LibraryOutput::Get(LibraryOutput::Stream::Error);
    if (!alreadyPrinted)
    {
        error << text << '\n';
        error.flush();
    }
    // Skipped when the error output is std::cerr itself, or the message would appear twice.
    if (&error != &std::cerr)
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
}

} // namespace

void CheckProgramBuilt(const GL::AbstractShaderProgram& program, const char* file, int line)
{
    // A linked program passes straight through, so the check costs next to nothing on the normal
    // path.
    if (program.IsLinked())
        return;
    const char* step = GL::ProgramBuildFailureText(program.BuildResult());
    if (program.BuildResult() == GL::ProgramBuild::VersionUnsupported)
    {
        // The build printed the version message: the library's fatal message, exit code 1.
        PrintBeforeTheEnd(step, true);
        // _Exit runs no destructors or exit handlers and need not flush stdio buffers, so pending
        // output is written out first.
        std::fflush(stdout);
        std::_Exit(1);
    }
    PrintBeforeTheEnd(fmt::format("Assertion {} failed at {}:{}", step, StripSourcePathPrefix(file), line));
    // Comes before the abort so that an attached debugger stops while the failed program can still
    // be inspected.
    DebugBreakIfAttached();
    std::abort();
}

void EndWithFatalMessage(const std::string& text)
{
    PrintBeforeTheEnd(text);
    std::fflush(stdout);
    std::_Exit(1);
}

} // namespace krw
