#pragma once
// FlatGL3D: the engine's flat program: every fragment in one colour, or (Textured) that
// colour times a texture, optionally (TextureTransformation) with a 3 x 3 texture matrix
// applied to the coordinates first. The shader manager registers the untextured one as
// "vn_magnum_flat3d" and the textured one as "vn_magnum_FlatGL3D_tex"; the screen quad
// blits the scene target with a textured one of its own.
//
// Vertex attributes: location 0 the position (3 floats), location 1 the texture
// coordinates (2 floats, Textured only). The texture is read from unit 0.

#include "render/gl/AbstractShaderProgram.h"

#include <cstdint>

namespace krw {

namespace GL {
class Texture2D;
}

class FlatGL3D : public GL::AbstractShaderProgram
{
public:
    enum Flag : uint8_t
    {
        Textured = 1,
        TextureTransformation = 2,
    };

    explicit FlatGL3D(uint8_t flags = 0);
    ~FlatGL3D() override;

    uint8_t flags() const { return _flags; }

    FlatGL3D& setColor(const glm::vec4& colour);
    FlatGL3D& setTransformationProjectionMatrix(const glm::mat4& matrix);
    // TextureTransformation only.
    FlatGL3D& setTextureMatrix(const glm::mat3& matrix);
    // Textured only: binds the texture to unit 0.
    FlatGL3D& bindTexture(GL::Texture2D& texture);

private:
    uint8_t _flags;
    int32_t _colourUniform = -1;
    int32_t _transformationProjectionMatrixUniform = -1;
    int32_t _textureMatrixUniform = -1;
};

} // namespace krw
