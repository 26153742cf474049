#include "buffers/FaceBufferImpl.h"

#include "buffers/SpriteBufferImpl.h"
#include "render/gl/Mesh.h"

namespace krw {

const std::array<float, 20>& CFaceBufferImpl::Vertices()
{
    static const std::array<float, 20> s_vertices{
        0, 0, 0, 0, 0, //
        0, 1, 0, 0, 1, //
        1, 0, 0, 1, 0, //
        1, 1, 0, 1, 1, //
    };
    return s_vertices;
}

CFaceBufferImpl::CFaceBufferImpl() : _mesh(CSpriteBufferImpl::MakeQuadMesh(Vertices())) {}

CFaceBufferImpl::~CFaceBufferImpl() = default;

} // namespace krw
