/*
 * Owns one GL program name, builds it from two sources, and draws and sets uniforms through it.
 * The constructor only reserves the name; a derived class then calls BuildFromSources, whose
 * result in _build decides whether locations can be looked up and meshes drawn. Locations that
 * were not found are -1, and the setters skip them, so callers need not test for optional
 * uniforms. Drawing and setting both send the pending draws before they touch GL state, and both
 * leave this program current.
 */
#include "render/gl/AbstractShaderProgram.h"

#include "foundation/LibraryOutput.h"
#include "render/gl/Context.h"
#include "render/gl/Mesh.h"
#include "render/gl/PendingDraws.h"
#include "render/gl/Shader.h"

#include <GLES3/gl3.h>
#include <fmt/format.h>
#include <glm/gtc/type_ptr.hpp>

#include <utility>

namespace krw::GL {

// LinkFailed leaves the switch for the final return, which also gives a value outside the enum a
// valid string.
const char* ProgramBuildFailureText(ProgramBuild result)
{
    switch (result)
    {
    case ProgramBuild::Linked: return "";
    case ProgramBuild::VersionUnsupported: return "GL: required version 300 is not supported";
    case ProgramBuild::CompileFailed: return "GL::Shader::compile({ vert, frag })";
    case ProgramBuild::LinkFailed: break;
    }
    return "link()";
}

AbstractShaderProgram::AbstractShaderProgram()
{
    KRW_GL_ASSERT_OWNING_THREAD();
    // Without a context the name stays 0, the value the other methods test before they work on the
    // program.
    if (HasCurrentContext())
        _id = glCreateProgram();
}

AbstractShaderProgram::~AbstractShaderProgram() { Release(); }

// The source is left with name 0 and an unlinked state, so its destructor deletes nothing and its
// lookups return -1.
AbstractShaderProgram::AbstractShaderProgram(AbstractShaderProgram&& other) noexcept
    : _id(std::exchange(other._id, 0)), _build(std::exchange(other._build, ProgramBuild::VersionUnsupported))
{
}

AbstractShaderProgram& AbstractShaderProgram::operator=(AbstractShaderProgram&& other) noexcept
{
    if (this != &other)
    {
        // The program held so far has to be deleted before its name is overwritten, or nothing
        // could free it.
        Release();
        _id = std::exchange(other._id, 0);
        _build = std::exchange(other._build, ProgramBuild::VersionUnsupported);
    }
    return *this;
}

void AbstractShaderProgram::Release()
{
    // Clearing the name first makes a second Release do nothing.
    const GLuint name = std::exchange(_id, 0);
    if (name == 0)
        return;
    KRW_GL_ASSERT_OWNING_THREAD();
    if (HasCurrentContext())
        glDeleteProgram(name);
}

ProgramBuild AbstractShaderProgram::BuildFromSources(const std::string& vertexSource, const std::string& fragmentSource,
                                                     bool fragmentVersionLine)
{
    const std::optional<Version> version = CurrentVersion();
    // The order matters: version is dereferenced only once it is known to hold a value.
    if (_id == 0 || !version || version->major < 3)
    {
        LibraryOutput::PrintLine(LibraryOutput::Stream::Error, ProgramBuildFailureText(ProgramBuild::VersionUnsupported));
        // Each exit assigns _build and returns the same value, so IsLinked agrees with what the
        // caller was told.
        return _build = ProgramBuild::VersionUnsupported;
    }
    Shader vert(Shader::Type::Vertex);
    Shader frag(Shader::Type::Fragment);
    vert.addSource(vertexSource);
    frag.setVersionLine(fragmentVersionLine).addSource(fragmentSource);
    if (!Shader::compile({&vert, &frag}))
        return _build = ProgramBuild::CompileFailed;

    glAttachShader(_id, vert.id());
    glAttachShader(_id, frag.id());
    glLinkProgram(_id);
    GLint status = GL_FALSE;
    glGetProgramiv(_id, GL_LINK_STATUS, &status);
    // GL keeps a deleted shader alive while it is attached to a program. Detaching lets both
    // stages be freed, and a linked program no longer needs them. The link status has been read by
    // now, so this serves the failed case too.
    glDetachShader(_id, vert.id());
    glDetachShader(_id, frag.id());
    if (status != GL_TRUE)
    {
        GLint logLength = 0;
        glGetProgramiv(_id, GL_INFO_LOG_LENGTH, &logLength);
        std::string log;
        // The length counts the closing null, so 1 means an empty log. A length of 21 reads into
        // 21 bytes and is then trimmed to 20 characters.
        if (logLength > 1)
        {
            log.resize(size_t(logLength));
            glGetProgramInfoLog(_id, logLength, nullptr, log.data());
            log.resize(size_t(logLength - 1));
        }
        LibraryOutput::PrintLine(LibraryOutput::Stream::Error,
                                 fmt::format("GL::AbstractShaderProgram::link(): linking failed with the following "
                                             "message:\n{}",
                                             log));
        return _build = ProgramBuild::LinkFailed;
    }
    return _build = ProgramBuild::Linked;
}

void AbstractShaderProgram::use() const
{
    // With name 0 nothing is sent, and glUseProgram(0) leaves no program current.
    if (_id != 0)
        SendPendingDraws();
    glUseProgram(_id);
}

void AbstractShaderProgram::draw(const Mesh& mesh)
{
    if (_id == 0 || !IsLinked())
        return;
    // Pending draws go out first so that they come before this mesh and are not issued after the
    // program has changed.
    SendPendingDraws();
    glUseProgram(_id);
    mesh.draw();
}

int32_t AbstractShaderProgram::uniformLocation(const char* name) const
{
    // Asking an unlinked program for a location is a GL error, hence the check before the call.
    if (_id == 0 || !IsLinked())
        return -1;
    return glGetUniformLocation(_id, name);
}

bool AbstractShaderProgram::isSampler2DUniform(const char* name) const
{
    if (_id == 0 || !IsLinked())
        return false;
    GLuint index = GL_INVALID_INDEX;
    // This yields a uniform index, which is a different number from its location; the type query
    // below accepts only the index.
    glGetUniformIndices(_id, 1, &name, &index);
    if (index == GL_INVALID_INDEX)
        return false;
    GLint type = 0;
    glGetActiveUniformsiv(_id, 1, &index, GL_UNIFORM_TYPE, &type);
    return type == GL_SAMPLER_2D;
}

// The overloads share one pattern. A missing program or negative location is skipped, then pending
// draws are sent before the write so that they do not pick up the new value. The program must be
// current because glUniform calls write to the current one.
void AbstractShaderProgram::setUniform(int32_t location, float value)
{
    if (_id == 0 || location < 0)
        return;
    SendPendingDraws();
    glUseProgram(_id);
    glUniform1f(location, value);
}

// Samplers and booleans pass through here as well: a sampler takes its unit number as an integer,
// and the bool overload forwards 0 or 1.
void AbstractShaderProgram::setUniform(int32_t location, int32_t value)
{
    if (_id == 0 || location < 0)
        return;
    SendPendingDraws();
    glUseProgram(_id);
    glUniform1i(location, value);
}

void AbstractShaderProgram::setUniform(int32_t location, const glm::vec2& value)
{
    if (_id == 0 || location < 0)
        return;
    SendPendingDraws();
    glUseProgram(_id);
    glUniform2fv(location, 1, glm::value_ptr(value));
}

void AbstractShaderProgram::setUniform(int32_t location, const glm::vec3& value)
{
    if (_id == 0 || location < 0)
        return;
    SendPendingDraws();
    glUseProgram(_id);
    glUniform3fv(location, 1, glm::value_ptr(value));
}

void AbstractShaderProgram::setUniform(int32_t location, const glm::vec4& value)
{
    if (_id == 0 || location < 0)
        return;
    SendPendingDraws();
    glUseProgram(_id);
    glUniform4fv(location, 1, glm::value_ptr(value));
}

void AbstractShaderProgram::setUniform(int32_t location, const glm::mat3& value)
{
    if (_id == 0 || location < 0)
        return;
    SendPendingDraws();
    glUseProgram(_id);
    // No transpose is requested, because glm stores matrices column by column, as GL reads them.
    glUniformMatrix3fv(location, 1, GL_FALSE, glm::value_ptr(value));
}

void AbstractShaderProgram::setUniform(int32_t location, const glm::mat4& value)
{
    if (_id == 0 || location < 0)
        return;
    SendPendingDraws();
    glUseProgram(_id);
    glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(value));
}

// A uint uniform needs the unsigned call; GL rejects glUniform1i for it.
void AbstractShaderProgram::setUniform(int32_t location, uint32_t value)
{
    if (_id == 0 || location < 0)
        return;
    SendPendingDraws();
    glUseProgram(_id);
    glUniform1ui(location, value);
}

void AbstractShaderProgram::setUniform(int32_t location, const glm::uvec2& value)
{
    if (_id == 0 || location < 0)
        return;
    SendPendingDraws();
    glUseProgram(_id);
    glUniform2uiv(location, 1, glm::value_ptr(value));
}

void AbstractShaderProgram::setUniform(int32_t location, std::span<const glm::vec4> values)
{
    // The empty test protects values[0] below, which is undefined on an empty span.
    if (_id == 0 || location < 0 || values.empty())
        return;
    SendPendingDraws();
    glUseProgram(_id);
    // The count is in array elements, not floats: three vectors pass 3 and GL reads 12 floats.
    glUniform4fv(location, static_cast<GLsizei>(values.size()), glm::value_ptr(values[0]));
}

void AbstractShaderProgram::setUniform(int32_t location, std::span<const glm::mat4> values)
{
    if (_id == 0 || location < 0 || values.empty())
        return;
    SendPendingDraws();
    glUseProgram(_id);
    // Two matrices pass a count of 2, and GL reads 32 consecutive floats.
    glUniformMatrix4fv(location, static_cast<GLsizei>(values.size()), GL_FALSE, glm::value_ptr(values[0]));
}

} // namespace krw::GL
