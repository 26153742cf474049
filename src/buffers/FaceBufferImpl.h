#pragma once
// CFaceBufferImpl: the glyph quad every character of every textbox is drawn through. The
// unit square as a four-vertex strip in the sprite quad's vertex layout (position at
// location 0, texture coordinates at location 1), except that v grows with y here: the
// glyph's top row (y = 0) samples v = 0. Shared through CBufferMgr. Core thread.

#include <array>
#include <memory>

namespace krw {

namespace GL {
class Mesh;
}

class CFaceBufferImpl
{
public:
    CFaceBufferImpl();
    ~CFaceBufferImpl();
    CFaceBufferImpl(const CFaceBufferImpl&) = delete;
    CFaceBufferImpl& operator=(const CFaceBufferImpl&) = delete;

    // x, y, z, u, v of the four strip vertices.
    static const std::array<float, 20>& Vertices();

    GL::Mesh& GetMesh() { return *_mesh; }

private:
    std::shared_ptr<GL::Mesh> _mesh;
};

} // namespace krw
