#pragma once
// CVertexArrayBufferImpl: the GPU side of a vertex-array buffer: one mesh whose buffers
// every command loads anew, and its draw through the sprite program.

#include "foundation/Colour.h"

#include <glm/mat4x4.hpp>

#include <memory>

namespace krw {

class NState_Abstract;
struct VertexArrayCommand;

namespace GL {
class Mesh;
}

class CVertexArrayBufferImpl
{
public:
    // An empty triangles mesh.
    CVertexArrayBufferImpl();
    ~CVertexArrayBufferImpl();

    // Draws the mesh with the command's texture and blend mode, tinted by the colour (0 to
    // 255), under the alpha mask of the state; then asks for the debug outline. A state
    // without a mask component is a failed check and nothing at all.
    void Render(NState_Abstract& state, const glm::mat4& transformationProjectionMatrix,
                const CoreMath::Colour& colour, const VertexArrayCommand& command);

    std::shared_ptr<GL::Mesh> _mesh;
};

} // namespace krw
