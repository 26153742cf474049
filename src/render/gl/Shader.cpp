/*
 * Builds one shader stage: source pieces gather in order, are joined behind an optional version
 * line, and reach the driver as a single string when compile runs. The driver's log stays readable
 * until the next compile clears it. Name 0, from construction without a context or from a move,
 * makes compile fail and the release do nothing.
 */
#include "render/gl/Shader.h"

#include "foundation/LibraryOutput.h"
#include "render/gl/Context.h"

#include <GLES3/gl3.h>
#include <fmt/format.h>

#include <utility>

namespace krw::GL {

Shader::Shader(Type type) : _type(type)
{
    KRW_GL_ASSERT_OWNING_THREAD();
    if (HasCurrentContext())
        _id = glCreateShader(static_cast<GLenum>(type));
}

Shader::~Shader() { Release(); }

Shader::Shader(Shader&& other) noexcept
    : _id(std::exchange(other._id, 0)), _type(other._type), _sources(std::move(other._sources)),
      _infoLog(std::move(other._infoLog)), _versionLine(other._versionLine)
{
}

Shader& Shader::operator=(Shader&& other) noexcept
{
    if (this != &other)
    {
        Release();
        _id = std::exchange(other._id, 0);
        _type = other._type;
        _sources = std::move(other._sources);
        _infoLog = std::move(other._infoLog);
        _versionLine = other._versionLine;
    }
    return *this;
}

void Shader::Release()
{
    const GLuint name = std::exchange(_id, 0);
    if (name == 0)
        return;
    KRW_GL_ASSERT_OWNING_THREAD();
    if (HasCurrentContext())
        glDeleteShader(name);
}

Shader& Shader::addSource(std::string source)
{
    // Compiling does not empty this list, so a piece added afterwards joins the earlier ones in
    // the next compile.
    _sources.push_back(std::move(source));
    return *this;
}

Shader& Shader::setVersionLine(bool withVersionLine)
{
    _versionLine = withVersionLine;
    return *this;
}

std::string Shader::FullSource() const
{
    std::string text = _versionLine ? kVersionLine : "";
    for (const std::string& source : _sources)
        text += source;
    return text;
}

bool Shader::compile()
{
    _infoLog.clear();
    if (_id == 0)
    {
        _infoLog = "no GL context";
        return false;
    }
    const std::string text = FullSource();
    const char* pointer = text.c_str();
    const GLint length = static_cast<GLint>(text.size());
    glShaderSource(_id, 1, &pointer, &length);
    glCompileShader(_id);

    GLint status = GL_FALSE;
    glGetShaderiv(_id, GL_COMPILE_STATUS, &status);
    GLint logLength = 0;
    glGetShaderiv(_id, GL_INFO_LOG_LENGTH, &logLength);
    // GL counts the terminating null in the log length, so 1 means an empty log. For a length of
    // 11 the string grows to 11 to take the null, then shrinks to the 10 characters of text. This
    // runs after a success too, which keeps warnings.
    if (logLength > 1)
    {
        _infoLog.resize(size_t(logLength));
        glGetShaderInfoLog(_id, logLength, nullptr, _infoLog.data());
        _infoLog.resize(size_t(logLength - 1));
    }
    if (status == GL_TRUE)
        return true;
    LibraryOutput::PrintLine(LibraryOutput::Stream::Error,
                             fmt::format("GL::Shader::compile(): compilation of {} shader failed with the following "
                                         "message:\n{}",
                                         _type == Type::Vertex ? "vertex" : "fragment", _infoLog));
    return false;
}

bool Shader::compile(std::initializer_list<Shader*> shaders)
{
    bool all = true;
    // compile() stands left of && so that an earlier failure cannot short-circuit it. An empty
    // list gives true.
    for (Shader* shader : shaders)
        all = shader->compile() && all;
    return all;
}

} // namespace krw::GL
