#include "buffers/CubeBuffer.h"

#include "buffers/TextureCube.h"
#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "foundation/FailedCheck.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/RendererStatus.h"
#include "render/ShaderSpriteImpl.h"
#include "render/gl/Buffer.h"
#include "render/gl/CubeMapTexture.h"
#include "render/gl/Matrix.h"
#include "render/gl/Mesh.h"

#include <array>
#include <span>

namespace krw {

namespace {

const char* const kVertexSource = R"(
layout(location = 0) in vec3 position;
uniform mat4 transformationProjectionMatrix;
uniform vec4 colour;
out vec4 v_texCoords;
out vec4 v_colour;
void main()
{
    gl_Position = transformationProjectionMatrix * vec4(position, 1.0);
    v_texCoords = vec4(position, 1.0);
    v_colour = colour;
}
)";

const char* const kFragmentSource = R"(
precision mediump float;
uniform samplerCube skyboxSampler;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    FragColor = v_colour * texture(skyboxSampler, v_texCoords.xyz);
}
)";

// The cube is only ever seen from inside. Corner c sits at -1 or +1 on x, y and z as bits
// 0, 1 and 2 of c are clear or set. Each face lists its corners going round
// counter-clockwise as seen from the cube's centre: the triangles face inwards. No face
// culling is on when the skybox draws, so the winding does not change the picture.
constexpr std::array<std::array<int, 4>, 6> kFaceCorners{{
    {0, 2, 6, 4}, // x = -1
    {1, 5, 7, 3}, // x = +1
    {0, 4, 5, 1}, // y = -1
    {2, 3, 7, 6}, // y = +1
    {0, 1, 3, 2}, // z = -1
    {4, 6, 7, 5}, // z = +1
}};

// Two triangles per face, fanned from the face's first corner: 36 positions of three floats.
constexpr std::array<float, 108> MakeCube()
{
    std::array<float, 108> positions{};
    size_t next = 0;
    for (const std::array<int, 4>& face : kFaceCorners)
        for (const int corner : {face[0], face[1], face[2], face[0], face[2], face[3]})
            for (const int axisBit : {1, 2, 4})
                positions[next++] = (corner & axisBit) != 0 ? 1.0f : -1.0f;
    return positions;
}

constexpr std::array<float, 108> kCube = MakeCube();

} // namespace

CubeBufferShaderImpl::CubeBufferShaderImpl() : _vertex_source(kVertexSource), _fragment_source(kFragmentSource)
{
    BuildFromSources(_vertex_source, _fragment_source);
    KRW_CHECK_PROGRAM_BUILT(*this);
    _transformation_projection_matrix_uniform = uniformLocation("transformationProjectionMatrix");
    _colour_uniform = uniformLocation("colour");
    _skybox_sampler_uniform = uniformLocation("skyboxSampler");
    setUniform(_skybox_sampler_uniform, int32_t(0));
}

CubeBufferShaderImpl::~CubeBufferShaderImpl() = default;

CCubeBufferImpl::CCubeBufferImpl()
    : _mesh(std::make_shared<GL::Mesh>(GL::MeshPrimitive::Triangles)),
      _shader(std::make_shared<CubeBufferShaderImpl>())
{
    GL::Buffer vertices(GL::BufferTarget::Array);
    vertices.setData(std::span<const float>(kCube), GL::BufferUsage::StaticDraw);
    _mesh->addVertexBuffer(std::move(vertices), 12, {{0, 3, 0}}).setCount(36);
}

CCubeBufferImpl::~CCubeBufferImpl() = default;

void CCubeBufferImpl::Draw(const glm::mat4& transformationProjectionMatrix, GL::CubeMapTexture& cubemap,
                           const CoreMath::Colour& colour)
{
    CRenderMgr* render = CRenderMgr::Exists() ? &CRenderMgr::GetInstance() : nullptr;
    const glm::vec4 c(colour.r / 255.f, colour.g / 255.f, colour.b / 255.f, colour.a / 255.f);
    if (c.a > 0.0f)
    {
        KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
        CRenderMgr::ApplyBlendMode(BlendModes::BlendAlpha);
        _shader->setUniform(_shader->_colour_uniform, c);
        _shader->setUniform(_shader->_transformation_projection_matrix_uniform, transformationProjectionMatrix);
        cubemap.bind(0);
        _shader->draw(*_mesh);
        CRenderMgr::ApplyBlendMode(render ? render->GetDefaultBlendMode() : BlendModes::BlendAlpha);
        KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
    }
    if (render)
        render->RenderWireframe(transformationProjectionMatrix * Matrix4::scaling({2.0f, 2.0f, 2.0f}),
                                CoreMath::Colour(0.f, 0.f, 255.f, 255.f), false);
}

CCubeBuffer::CCubeBuffer() = default;

CCubeBuffer::~CCubeBuffer() { _impl.reset(); }

void CCubeBuffer::Render(NObj& skybox, TextureCube& cube)
{
    NState_Abstract& state = skybox.GetAbstractState();
    if (!_impl)
        _impl = std::make_shared<CCubeBufferImpl>();
    // Without a transform (reported by GetComponent) there is no place to draw at.
    CTransform* transform = state.GetComponent<CTransform>();
    if (!transform)
        return;
    const glm::mat4 matrix = CCameraMgr::GetInstance().GetTransformationProjectionMatrix(
        *transform, static_cast<int32_t>(CameraRelationship::system));
    const CColour* colourComponent = state.FindComponent<CColour>();
    const CoreMath::Colour colour =
        colourComponent ? colourComponent->GetColourWorld() : CoreMath::Colour(255.f, 255.f, 255.f, 255.f);
    std::shared_ptr<GL::CubeMapTexture> cubemap = cube.GetGLTexture();
    if (!cubemap)
        return;
    _impl->Draw(matrix, *cubemap, colour);
}

} // namespace krw
