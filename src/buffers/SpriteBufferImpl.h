#pragma once
// CSpriteBufferImpl: the sprite quad and the draw of one sprite through it. The quad is a
// four-vertex strip of the given size with its y axis pointing down the screen (y = 0 is
// the top edge) and its top edge sampling v = 1, the bottom-up row order of textures. Every
// sprite shares the unit quad of CBufferMgr and scales it to its frame's pixel size.
//
// Render draws the object's current frame in one of three ways:
//   - no program: the built-in sprite program with the object's mask, its frame-to-frame
//     blend and the transition's rule image;
//   - one program: that program over the whole texture;
//   - a chain: the last program first, on the sprite's own texture into one target of
//     the render resource of the texture's size, each earlier one on the previous target
//     into the other, and program 0 from target 1 into the scene.
// The object's blend mode is in force for every pass; the default comes back afterwards.
//
// Core thread, inside the render pass.

#include "foundation/Colour.h"

#include <glm/mat4x4.hpp>

#include <array>
#include <memory>
#include <vector>

namespace krw {

class CComponentContainer;
class NShader;
class NShader_SpriteImpl;
struct TextureInfo;

namespace GL {
class Mesh;
}

class CSpriteBufferImpl
{
public:
    CSpriteBufferImpl(float width, float height, bool flipU, bool flipV);
    ~CSpriteBufferImpl();
    CSpriteBufferImpl(const CSpriteBufferImpl&) = delete;
    CSpriteBufferImpl& operator=(const CSpriteBufferImpl&) = delete;

    // Draws the state's current frame with the matrix that places the unit quad (already
    // scaled to the frame's pixel size), the colour (0 to 255) and the programs. Alpha 0
    // draws nothing; a frame without an image or a GPU texture draws nothing and says
    // nothing (its load failure was reported where it failed). Unless the state lacks its
    // picture or its mask (a failed check), the outline goes to the debug wireframe.
    // `effects`, when given, are the effects the programs belong to (one each): each sets
    // its values and binds its textures just before its program draws, and an effect that
    // answers false keeps the object from being drawn this frame.
    void Render(CComponentContainer& state, const glm::mat4& matrix, const CoreMath::Colour& colour,
                const std::vector<NShader_SpriteImpl*>& programs, const std::vector<NShader*>& effects = {});

    // x, y, z, u, v of the four strip vertices of a quad of that size.
    static std::array<float, 20> Vertices(float width, float height, bool flipU, bool flipV);
    // A strip mesh of four vertices in the sprite layout: position (3 floats) at location
    // 0, texture coordinates (2 floats) at location 1, 20 bytes a vertex.
    static std::shared_ptr<GL::Mesh> MakeQuadMesh(const std::array<float, 20>& vertices);
    // The texture matrix of a frame: quad coordinates (u, v) to the frame's rectangle.
    static glm::mat3 TextureMatrix(const TextureInfo& info);

    float GetWidth() const { return _width; }
    float GetHeight() const { return _height; }
    GL::Mesh& GetMesh() { return *_mesh; }

private:
    float _width;
    float _height;
    bool _flipU;
    bool _flipV;
    std::array<float, 20> _vertices;
    std::shared_ptr<GL::Mesh> _mesh;
};

} // namespace krw
