#pragma once
// AbstractShaderProgram: the base of every GPU program. A program class compiles its two
// stages and links them in its constructor (BuildFromSources), then looks its uniform
// locations up by name: OpenGL ES 3.0 has no explicit uniform locations, so a location is
// always asked of the linked program. A program that did not build has IsLinked() false
// and its failure on the library error output; what that means is the owner's decision.
//
// Setting a uniform makes the program current (ES 3.0 has no glProgramUniform). Core
// thread; name 0 without a current context.

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/ext/vector_uint2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <span>
#include <string>

namespace krw::GL {

class Mesh;

// How building a program from its sources ended.
enum class ProgramBuild : uint8_t
{
    Linked,
    // The context is below OpenGL ES 3.0 (or missing): nothing was compiled.
    VersionUnsupported,
    // A stage did not compile ("GL::Shader::compile({ vert, frag })").
    CompileFailed,
    // The stages compiled but did not link ("link()").
    LinkFailed,
};

// The expression the failed step is reported under.
const char* ProgramBuildFailureText(ProgramBuild result);

class AbstractShaderProgram
{
public:
    AbstractShaderProgram();
    virtual ~AbstractShaderProgram();
    AbstractShaderProgram(AbstractShaderProgram&& other) noexcept;
    AbstractShaderProgram& operator=(AbstractShaderProgram&& other) noexcept;
    AbstractShaderProgram(const AbstractShaderProgram&) = delete;
    AbstractShaderProgram& operator=(const AbstractShaderProgram&) = delete;

    uint32_t id() const { return _id; }
    bool IsLinked() const { return _build == ProgramBuild::Linked; }
    ProgramBuild BuildResult() const { return _build; }

    // Makes the program current.
    void use() const;
    // Draws the mesh with this program.
    void draw(const Mesh& mesh);

    // -1 when the program has no active uniform of that name.
    int32_t uniformLocation(const char* name) const;
    // Whether the program has an active uniform of that name that is a 2D sampler.
    bool isSampler2DUniform(const char* name) const;

    void setUniform(int32_t location, float value);
    void setUniform(int32_t location, int32_t value);
    void setUniform(int32_t location, bool value) { setUniform(location, int32_t(value ? 1 : 0)); }
    void setUniform(int32_t location, const glm::vec2& value);
    void setUniform(int32_t location, const glm::vec3& value);
    void setUniform(int32_t location, const glm::vec4& value);
    void setUniform(int32_t location, const glm::mat3& value);
    void setUniform(int32_t location, const glm::mat4& value);
    void setUniform(int32_t location, uint32_t value);
    void setUniform(int32_t location, const glm::uvec2& value);
    // Consecutive elements of an array uniform, from the element at the location on.
    void setUniform(int32_t location, std::span<const glm::vec4> values);
    void setUniform(int32_t location, std::span<const glm::mat4> values);

protected:
    // Checks the context for ES 3.0, compiles both stages ("#version 300 es" first, for the
    // fragment stage only while fragmentVersionLine holds) and links them; the stage
    // objects go once linked. The result is kept (IsLinked).
    ProgramBuild BuildFromSources(const std::string& vertexSource, const std::string& fragmentSource,
                                  bool fragmentVersionLine = true);

private:
    void Release();

    uint32_t _id = 0;
    ProgramBuild _build = ProgramBuild::VersionUnsupported;
};

} // namespace krw::GL
