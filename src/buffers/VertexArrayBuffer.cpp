#include "buffers/VertexArrayBuffer.h"

#include "buffers/VertexArrayBufferImpl.h"
#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "render/CameraMgr.h"
#include "render/gl/Buffer.h"
#include "render/gl/Mesh.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <span>

namespace krw {

namespace {

// The uploaded vertex: position (z = 0) and texture coordinates, 20 bytes.
struct UploadVertex
{
    float x, y, z;
    float u, v;
};
static_assert(sizeof(UploadVertex) == 20);

} // namespace

CVertexArrayBuffer::CVertexArrayBuffer() = default;

CVertexArrayBuffer::~CVertexArrayBuffer() { _impl.reset(); }

void CVertexArrayBuffer::Render(NObj& obj, const std::vector<VertexArrayVertex>& vertices,
                                const std::vector<uint16_t>& indices, const VertexArrayCommand& command)
{
    NState_Abstract& state = obj.GetAbstractState();
    if (!_impl)
        _impl = std::make_shared<CVertexArrayBufferImpl>();
    // Without a transform (reported by GetComponent) there is no place to draw at.
    CTransform* transform = state.GetComponent<CTransform>();
    if (!transform)
        return;
    const CRenderable* renderable = state.FindComponent<CRenderable>();
    const glm::mat4 matrix = CCameraMgr::GetInstance().GetTransformationProjectionMatrix(
        *transform, renderable ? renderable->_camera_relationship : 0);
    const CColour* colourComponent = state.FindComponent<CColour>();
    CoreMath::Colour colour =
        colourComponent ? colourComponent->GetColourWorld() : CoreMath::Colour(255.f, 255.f, 255.f, 255.f);
    colour.r *= command.tint[0];
    colour.g *= command.tint[1];
    colour.b *= command.tint[2];
    colour.a *= command.tint[3];
    if (command.texture == nullptr)
        return;
    // An index past the vertices would make the draw read outside the vertex buffer.
    if (std::any_of(indices.begin(), indices.end(), [&vertices](uint16_t i) { return i >= vertices.size(); }))
    {
        if (!_badIndexLogged)
        {
            _badIndexLogged = true;
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"[CVertexArrayBuffer::Render] {}: a render command names a vertex "
                                              L"past its {} vertices; not drawn",
                                              obj.GetName(), vertices.size())));
        }
        return;
    }

    std::vector<UploadVertex> upload(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        upload[i] = {vertices[i].x, vertices[i].y, 0.0f, vertices[i].u, vertices[i].v};
    // The mesh and its two buffers are made once and given each command's contents: making
    // and deleting GL objects for every command costs the software rasteriser far more than
    // the upload.
    if (!_impl->_mesh || _impl->_mesh->bufferCount() != 2)
    {
        auto mesh = std::make_shared<GL::Mesh>(GL::MeshPrimitive::Triangles);
        mesh->addVertexBuffer(GL::Buffer(GL::BufferTarget::Array), int32_t(sizeof(UploadVertex)),
                              {{0, 3, 0}, {1, 2, 12}})
            .setIndexBuffer(GL::Buffer(GL::BufferTarget::ElementArray), GL::MeshIndexType::UnsignedShort);
        _impl->_mesh = std::move(mesh);
    }
    GL::Mesh& mesh = *_impl->_mesh;
    mesh.buffer(0).setData(std::span<const UploadVertex>(upload), GL::BufferUsage::DynamicDraw);
    mesh.buffer(1).setData(std::span<const uint16_t>(indices), GL::BufferUsage::DynamicDraw);
    mesh.setCount(int32_t(indices.size()));
    _impl->Render(state, matrix, colour, command);
}

} // namespace krw
