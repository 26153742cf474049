#pragma once
// The render manager's own GL objects: the screen quad that blits a full-screen texture
// and the wireframe drawer. Only the render manager's sources and its tests include this.

#include "render/FlatGL3D.h"
#include "render/RenderMgr.h"
#include "render/gl/Mesh.h"

#include <memory>

namespace krw {

// Six vertices of 20 bytes (position 3 floats at location 0, texture coordinates 2 floats
// at location 1) covering (0,0)-(W,H) of the application resolution, y downwards, so the
// top row samples v = 1, the top of a GL texture.
class CRenderMgr::BufferImpl
{
public:
    // A textured flat program that does not build stops the process.
    explicit BufferImpl(CoreMath::Vector2<int> size);

    CoreMath::Vector2<int> Size() const { return _size; }

    // The letterboxed blit of `texture` into `viewport` (the window's drawable area): the
    // game area is filled with the backing colour first (none: the window already shows
    // it there), then the texture is drawn with
    // `program` (a post shader's) or the quad's own textured flat program. The texture's
    // filtering is set on every blit: nearest at scale 1, else linear while the default
    // image quality is high. `opaque`: every texel has alpha one, and the quad's own
    // program draws it without blending (the same pixels as alpha blending).
    void Draw(const CoreMath::Colour* backing, CSquareColouredImpl& quad, GL::Texture2D& texture,
              const CoreMath::RectI& viewport, NShader_SpriteImpl* program, bool highQuality, bool opaque = false);
    // Whether the blit covers every pixel of `viewport`: no bars, the scene scaled to it.
    bool Fills(const CoreMath::RectI& viewport) const;
    // Draws `texture` over the whole scene target at a layer, seen by the scene camera
    // (a layer above the camera's own is taken as the camera's), with `program` or the
    // quad's own textured program. The depth test and blend mode in force apply.
    void DrawAtLayer(GL::Texture2D& texture, float layer, NShader_SpriteImpl* program);

private:
    CoreMath::Vector2<int> _size;
    GL::Mesh _mesh;
    FlatGL3D _program;
};

class LineProgram;

// Line outlines in one colour: a wire cube of side 2 centred at the origin (8 vertices,
// 12 edges) and a UV sphere of radius 1 (4 rings, 8 segments). The line program is built
// on the first draw.
class CRenderMgr::CWireBufferImpl
{
public:
    CWireBufferImpl();
    ~CWireBufferImpl();

    // Colour on the 0 to 255 scale.
    void Draw(const GL::Mesh& mesh, const glm::mat4& matrix, const CoreMath::Colour& colour);

    std::shared_ptr<GL::Mesh> _box;
    std::shared_ptr<GL::Mesh> _sphere;

private:
    std::unique_ptr<LineProgram> _program;
};

} // namespace krw
