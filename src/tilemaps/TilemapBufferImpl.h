#pragma once
// CTilemapBufferImpl: the GL side of one tile map: a unit quad and a flat textured program
// with a texture matrix, both its own (not the shader manager's). Every tile of a layer is
// one draw of the quad with the tile's texture matrix and placement, skipped when the
// tile's centre lies well outside the view.
//
// The quad is a four-vertex strip of 20-byte vertices (position at location 0, texture
// coordinates at location 1) over the unit square, its local y 0 sampling the top edge
// (v = 1) of the texture rectangle, as textures keep their rows bottom-up.
//
// Made by the first draw of a layer of the map, with a current OpenGL ES 3.0 context. Core
// thread, inside the render pass.

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <memory>

namespace krw {

class FlatGL3D;

namespace GL {
class Mesh;
class Texture2D;
} // namespace GL

class CTilemapBufferImpl
{
public:
    CTilemapBufferImpl();
    ~CTilemapBufferImpl();
    CTilemapBufferImpl(const CTilemapBufferImpl&) = delete;
    CTilemapBufferImpl& operator=(const CTilemapBufferImpl&) = delete;

    // Colour (0 to 1 per channel) that multiplies every texel of the following draws.
    void SetColour(const glm::vec4& colour);
    // The tileset texture the following draws read.
    void BindTexture(GL::Texture2D& texture);
    // Draws one tile, counted as one render call, unless the centre of the quad (0.5, 0.5)
    // lands outside [-cullBound, cullBound] in normalised device coordinates on either
    // axis. True when it drew.
    bool Draw(const glm::mat3& textureMatrix, const glm::mat4& tileMatrix, float cullBound);

private:
    std::array<float, 20> _vertices;
    std::shared_ptr<GL::Mesh> _mesh;
    std::shared_ptr<FlatGL3D> _shader;
    // What the following draws use; the program takes them at its first draw after they
    // change (a tile drawn with the object pass's quads never needs them there).
    glm::vec4 _colour{1.f};
    bool _colourSet = true;
    GL::Texture2D* _texture = nullptr;
    bool _textureBound = false;
};

} // namespace krw
