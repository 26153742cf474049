#pragma once
// VideoBuffer::BufferImpl: the quad of a video buffer and the draw of one movie picture
// through it. The quad is a four-vertex strip from (0, 0) to (width, height) with its own
// Shader_VideoBuffer programs (one without the key, one with it once a key is used); a
// movie's quad has texture v running with y, so the first row of each plane lies at y = 0.
//
// Draw converts the two plane textures with the movie's chroma key straight into the scene, or,
// while the object has shader effects, into a render resource of the picture's size first,
// from where the effects draw it as they draw a sprite's picture (the last effect first,
// the first one into the scene). The object's blend mode is in force; the default comes
// back afterwards. Alpha 0 or below draws nothing but the debug outline.
//
// Without a GL context nothing is built and nothing is drawn.

#include "audio/video/VideoBuffer.h"

#include <glm/mat4x4.hpp>

#include <memory>
#include <vector>

namespace krw {

class NShader;
class Shader_VideoBuffer;
namespace GL {
class Mesh;
}

class VideoBuffer::BufferImpl
{
public:
    BufferImpl(float width, float height, bool flip_x, bool flip_y);
    ~BufferImpl();
    BufferImpl(const BufferImpl&) = delete;
    BufferImpl& operator=(const BufferImpl&) = delete;

    // Draws the picture of that size from the plane textures (Y; Cb and Cr side by side)
    // under the matrix, with
    // the colour (0 to 1) and the effects of the object (each prepares its own values just
    // before its program draws; one that declines keeps the movie from being drawn).
    void Draw(sMovie& state, const glm::mat4& matrix, CoreMath::Vector2<uint32_t> size, Texture& y, Texture& chroma,
              const glm::vec4& colour, const std::vector<NShader*>& effects);

    // The program without the key; null without a GL context at construction.
    Shader_VideoBuffer* GetShader() const { return _shader.get(); }

private:
    // The program without the key, or with it (built on first use) while the movie keys.
    Shader_VideoBuffer* ProgramFor(const sMovie& state);
    // The plain conversion under the matrix into whatever is bound.
    bool DrawPicture(sMovie& state, const glm::mat4& matrix, CoreMath::Vector2<uint32_t> size, Texture& y,
                     Texture& chroma, const glm::vec4& colour);
    void DrawThroughEffects(sMovie& state, const glm::mat4& matrix, CoreMath::Vector2<uint32_t> size, Texture& y,
                            Texture& chroma, const glm::vec4& colour, const std::vector<NShader*>& effects);

    float _width;
    float _height;
    bool _flip_x;
    bool _flip_y;
    std::shared_ptr<GL::Mesh> _mesh;
    std::unique_ptr<Shader_VideoBuffer> _shader;
    std::unique_ptr<Shader_VideoBuffer> _keyed_shader;
};

} // namespace krw
