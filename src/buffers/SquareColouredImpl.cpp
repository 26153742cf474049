/*
 * Draws a square of one colour, placed by the caller's matrix. The constructor makes the mesh, a
 * unit square from (0, 0) to (1, 1), while the shader program waits for the first Draw that finds
 * a current GL context and is then kept for later draws.
 */
#include "buffers/SquareColouredImpl.h"

#include "render/ShaderSpriteImpl.h"
#include "render/gl/AbstractShaderProgram.h"
#include "render/gl/Context.h"
#include "render/gl/Mesh.h"

#include <array>
#include <string>

namespace krw {

class CSquareColouredImplShader : public GL::AbstractShaderProgram
{
public:
    CSquareColouredImplShader()
        : _vertexSource(R"(
layout(location = 0) in vec3 position;
uniform mat4 transformationProjectionMatrix;
uniform vec4 colour;
out vec4 v_colour;
void main()
{
    gl_Position = transformationProjectionMatrix * vec4(position.x, position.y, position.z, 1.0);
    v_colour = colour;
}
)"),
          _fragmentSource(R"(precision mediump float;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    FragColor = v_colour;
}
)")
    {
        // Unless the program links, both locations keep their initial -1.
        if (BuildFromSources(_vertexSource, _fragmentSource) != GL::ProgramBuild::Linked)
            return;
        _transformationProjectionMatrixUniform = uniformLocation("transformationProjectionMatrix");
        _colourUniform = uniformLocation("colour");
    }

    int32_t _colourUniform = -1;
    int32_t _transformationProjectionMatrixUniform = -1;

private:
    std::string _vertexSource;
    std::string _fragmentSource;
};

CSquareColouredImpl::CSquareColouredImpl() : _mesh(std::make_shared<GL::Mesh>(GL::MeshPrimitive::TriangleStrip))
{
    // Corners in strip order, with three floats and so 12 bytes a vertex; there are no texture
    // coordinates.
    constexpr std::array<float, 12> kVertices{0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0};
    GL::Buffer vertices;
    vertices.setData(std::span<const float>(kVertices), GL::BufferUsage::StaticDraw);
    _mesh->addVertexBuffer(std::move(vertices), 12, {{0, 3, 0}}).setCount(4);
}

CSquareColouredImpl::~CSquareColouredImpl() = default;

void CSquareColouredImpl::Draw(const glm::mat4& transformationProjection, const CoreMath::Colour& colour)
{
    // Leaving before the program is made lets a later call with a context still build it.
    if (!GL::HasCurrentContext())
        return;
    if (!_program)
    {
        // The pointer is stored before the check, so a failed build is not repeated on each draw.
        _program = std::make_shared<CSquareColouredImplShader>();
        KRW_CHECK_PROGRAM_BUILT(*_program);
    }
    // Channels come in as 0 to 255 and the shader takes 0 to 1, so 51 becomes 0.2.
    _program->setUniform(_program->_colourUniform,
                         glm::vec4(colour.r / 255.f, colour.g / 255.f, colour.b / 255.f, colour.a / 255.f));
    _program->setUniform(_program->_transformationProjectionMatrixUniform, transformationProjection);
    _program->draw(*_mesh);
}

} // namespace krw
