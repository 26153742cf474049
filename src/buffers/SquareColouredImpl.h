#pragma once
// CSquareColouredImpl: a rectangle in one flat colour: the unit square (0,0)-(1,1) as a
// four-vertex strip, placed by a transformation-projection matrix, with a small program of
// its own built on the first draw. The render manager draws one under the scene blit.
// Blending, depth and the bound framebuffer are whatever the caller set. Core thread.

#include "foundation/Colour.h"

#include <glm/mat4x4.hpp>

#include <memory>

namespace krw {

namespace GL {
class Mesh;
}

class CSquareColouredImplShader;

class CSquareColouredImpl
{
public:
    CSquareColouredImpl();
    ~CSquareColouredImpl();
    CSquareColouredImpl(const CSquareColouredImpl&) = delete;
    CSquareColouredImpl& operator=(const CSquareColouredImpl&) = delete;

    // Colour on the 0 to 255 scale. The first draw builds the program; a driver that
    // refuses it ends the process with the fatal message.
    void Draw(const glm::mat4& transformationProjection, const CoreMath::Colour& colour);

private:
    std::shared_ptr<GL::Mesh> _mesh;
    std::shared_ptr<CSquareColouredImplShader> _program;
};

} // namespace krw
