#include "core/CoreHelper.h"
#include "components/Collider.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "render/RenderMgrImpl.h"
#include "render/RendererStatus.h"
#include "render/ShaderSpriteImpl.h"
#include "render/gl/Context.h"
#include "render/gl/Matrix.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace krw {

namespace {

const CoreMath::Colour kColliderColour{255.f, 0.f, 255.f, 255.f};

bool InApplicationRunMode() { return CoreHelper::CoreVars().runMode == 1; }

GL::Mesh MakeLineMesh(const std::vector<float>& positions, const std::vector<uint16_t>& indices)
{
    GL::Mesh mesh(GL::MeshPrimitive::Lines);
    GL::Buffer vertices;
    vertices.setData(std::span<const float>(positions), GL::BufferUsage::StaticDraw);
    GL::Buffer elements(GL::BufferTarget::ElementArray);
    elements.setData(std::span<const uint16_t>(indices), GL::BufferUsage::StaticDraw);
    mesh.addVertexBuffer(std::move(vertices), 12, {{0, 3, 0}})
        .setIndexBuffer(std::move(elements), GL::MeshIndexType::UnsignedShort)
        .setCount(static_cast<int32_t>(indices.size()));
    return mesh;
}

// The cube (-1,-1,-1)-(1,1,1): vertex i has x = bit 0, y = bit 1, z = bit 2; each edge
// joins two vertices that differ in one bit.
GL::Mesh MakeWireCube()
{
    std::vector<float> positions;
    for (int i = 0; i < 8; ++i)
    {
        positions.push_back(i & 1 ? 1.f : -1.f);
        positions.push_back(i & 2 ? 1.f : -1.f);
        positions.push_back(i & 4 ? 1.f : -1.f);
    }
    std::vector<uint16_t> indices;
    for (uint16_t i = 0; i < 8; ++i)
        for (uint16_t bit : {1, 2, 4})
            if (!(i & bit))
            {
                indices.push_back(i);
                indices.push_back(uint16_t(i | bit));
            }
    return MakeLineMesh(positions, indices);
}

// Radius 1 around the origin: the two poles on y, rings - 1 circles of latitude with
// `segments` vertices each, joined around and from pole to pole along each meridian.
GL::Mesh MakeWireSphere(int rings, int segments)
{
    constexpr float kPi = 3.1415927f;
    std::vector<float> positions{0.f, -1.f, 0.f, 0.f, 1.f, 0.f};
    for (int ring = 1; ring < rings; ++ring)
    {
        const float latitude = -kPi / 2 + kPi * float(ring) / float(rings);
        for (int segment = 0; segment < segments; ++segment)
        {
            const float longitude = 2 * kPi * float(segment) / float(segments);
            positions.push_back(std::cos(latitude) * std::sin(longitude));
            positions.push_back(std::sin(latitude));
            positions.push_back(std::cos(latitude) * std::cos(longitude));
        }
    }
    const auto vertex = [segments](int ring, int segment) { return uint16_t(2 + (ring - 1) * segments + segment); };
    std::vector<uint16_t> indices;
    for (int ring = 1; ring < rings; ++ring)
        for (int segment = 0; segment < segments; ++segment)
        {
            indices.push_back(vertex(ring, segment));
            indices.push_back(vertex(ring, (segment + 1) % segments));
        }
    for (int segment = 0; segment < segments; ++segment)
    {
        indices.push_back(0);
        indices.push_back(vertex(1, segment));
        for (int ring = 1; ring + 1 < rings; ++ring)
        {
            indices.push_back(vertex(ring, segment));
            indices.push_back(vertex(ring + 1, segment));
        }
        indices.push_back(vertex(rings - 1, segment));
        indices.push_back(1);
    }
    return MakeLineMesh(positions, indices);
}

} // namespace

// One colour and a matrix: the outline drawer's program.
class LineProgram : public GL::AbstractShaderProgram
{
public:
    LineProgram()
    {
        if (BuildFromSources(R"(
layout(location = 0) in vec3 position;
uniform mat4 transformationProjectionMatrix;
void main()
{
    gl_Position = transformationProjectionMatrix * vec4(position, 1.0);
}
)",
                             R"(precision mediump float;
uniform vec4 colour;
out vec4 FragColor;
void main()
{
    FragColor = colour;
}
)") != GL::ProgramBuild::Linked)
            return;
        colour = uniformLocation("colour");
        transformationProjectionMatrix = uniformLocation("transformationProjectionMatrix");
    }

    int32_t colour = -1;
    int32_t transformationProjectionMatrix = -1;
};

CRenderMgr::CWireBufferImpl::CWireBufferImpl()
    : _box(std::make_shared<GL::Mesh>(MakeWireCube())), _sphere(std::make_shared<GL::Mesh>(MakeWireSphere(4, 8)))
{
}

CRenderMgr::CWireBufferImpl::~CWireBufferImpl() = default;

void CRenderMgr::CWireBufferImpl::Draw(const GL::Mesh& mesh, const glm::mat4& matrix, const CoreMath::Colour& colour)
{
    KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
    if (!GL::HasCurrentContext())
        return;
    if (!_program)
    {
        _program = std::make_unique<LineProgram>();
        KRW_CHECK_PROGRAM_BUILT(*_program);
    }
    _program->setUniform(_program->colour,
                         glm::vec4(colour.r / 255.f, colour.g / 255.f, colour.b / 255.f, colour.a / 255.f));
    _program->setUniform(_program->transformationProjectionMatrix, matrix);
    _program->draw(mesh);
    KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
}

CRenderMgr::CWireBufferImpl& CRenderMgr::WireBuffer()
{
    if (!_wire_buffer)
        _wire_buffer = std::make_shared<CWireBufferImpl>();
    return *_wire_buffer;
}

void CRenderMgr::RenderWireframe(const glm::mat4& matrix, const CoreMath::Colour& colour, bool force)
{
    if (!force && (InApplicationRunMode() || !CoreHelper::CoreVars().debugDrawOutlines))
        return;
    CWireBufferImpl& wire = WireBuffer();
    wire.Draw(*wire._box, matrix * Matrix4::scaling({0.5f, 0.5f, 0.5f}), colour);
}

void CRenderMgr::RenderColliderQuadWireframe(const glm::mat4& matrix)
{
    if (InApplicationRunMode() || !CoreHelper::CoreVars().debugDrawColliders)
        return;
    SetDepthTestForced(false);
    CWireBufferImpl& wire = WireBuffer();
    wire.Draw(*wire._box, matrix * Matrix4::scaling({0.5f, 0.5f, 0.5f}), kColliderColour);
    const bool useDepthTest = !CoreHelper::SysVars_Exists() || CoreHelper::SysVars().use_depth_test.getCurVal();
    SetDepthTest(useDepthTest);
}

void CRenderMgr::RenderColliderSphereWireframe(const glm::mat4& matrix)
{
    if (InApplicationRunMode() || !CoreHelper::CoreVars().debugDrawColliders)
        return;
    CWireBufferImpl& wire = WireBuffer();
    wire.Draw(*wire._sphere, matrix, kColliderColour);
}

void CRenderMgr::RenderColliderOutlines()
{
    if (!CoreHelper::CoreVars().debugDrawColliders)
        return;
    const CObjHelper::ObjList objects =
        CObjHelper::getObjsWithNTypes({NType::collider_rect, NType::tilemap_cg, NType::tilemap_char});
    for (const std::shared_ptr<NObj>& obj : objects)
    {
        CCollider* collider = obj->GetAbstractState().FindComponent<CCollider>();
        if (collider && collider->_data.active)
            collider->RenderDebug();
    }
}

} // namespace krw
