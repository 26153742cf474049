#pragma once
// CQuadBatch: textured quads of the object pass drawn together. Consecutive image sprites
// without effect, glyphs without mask and map tiles that share their program and texture
// under the same blend mode and depth test go to GL as one draw call, in the order they
// were added, with the very arithmetic of their own programs: each vertex carries the
// object's matrix, texture matrix and colours as attributes where the single draw sets
// them as uniforms, so every pixel comes out as it would from one draw per object.
//
// The render manager holds one and opens it for the object pass only. Added quads wait
// until a quad of another kind or texture, a changed blend mode or depth test, or any
// other GL call that would see or change what they draw (GL::SendPendingDraws) sends them;
// the end of the pass sends the rest. Core thread.

#include "render/gl/Texture2D.h"

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace krw {

namespace GL {
class AbstractShaderProgram;
class Mesh;
} // namespace GL

class CQuadBatch
{
public:
    // Which drawing a quad stands for: the plain sprite program (one texture shown whole,
    // tinted), the glyph program (coverage in red, two-colour fill) or the textured flat
    // program with texture matrix (tiles).
    enum class Kind : uint8_t
    {
        Sprite,
        Glyph,
        Tile,
    };

    // One quad: the four strip vertices (x, y, z, u, v each) of the object's own mesh and
    // the values its program would take as uniforms. colour1 and colour0Stop: glyphs only.
    struct Quad
    {
        const std::array<float, 20>* vertices = nullptr;
        glm::mat4 matrix{1.f};
        glm::mat3 textureMatrix{1.f};
        glm::vec4 colour{1.f};
        glm::vec4 colour1{1.f};
        float colour0Stop = 1.f;
    };

    CQuadBatch();
    ~CQuadBatch();
    CQuadBatch(const CQuadBatch&) = delete;
    CQuadBatch& operator=(const CQuadBatch&) = delete;

    // Takes the quad for a later draw; false (nothing taken) when the kind's program did
    // not build, and the caller draws the quad itself.
    bool Add(Kind kind, const GL::Texture2D& texture, const Quad& quad);
    // Draws the quads taken so far, in one call.
    void Send();
    // The same with the depth test left out, for a caller that knows every fragment passes
    // it and no later draw reads the depths written.
    void SendWithoutDepthTest();
    bool HasQuads() const { return _quads > 0; }
    // Whether every quad taken so far lies flat at one depth (no turn out of the screen's
    // plane, no perspective) and none lies farther than the one taken before it.
    bool IsFlatAndNearing() const { return _flatAndNearing; }

private:
    void Draw(bool depthTest);
    GL::AbstractShaderProgram* Program(Kind kind);
    uint32_t Sampler(const GL::TextureSampling& sampling);
    void Release();

    std::array<std::unique_ptr<GL::AbstractShaderProgram>, 3> _programs;
    std::array<bool, 3> _built{};
    std::unique_ptr<GL::Mesh> _mesh;
    size_t _indexedQuads = 0;
    std::vector<float> _vertices;
    size_t _quads = 0;
    Kind _kind = Kind::Sprite;
    uint32_t _texture = 0;
    // A texture of one level samples alike with or without its mipmap filter; the draw
    // reads it through a sampler object of the plain filter, which the rasteriser runs
    // without working out a level for every pixel.
    bool _plainSampler = false;
    GL::TextureSampling _sampling;
    std::vector<std::pair<GL::TextureSampling, uint32_t>> _samplers;
    bool _flatAndNearing = true;
    float _lastDepth = 0.f;
    uint64_t _contextGeneration = 0;
};

} // namespace krw
