#pragma once
// CCubeBuffer: draws a skybox: a cube of edge 2 around the object's origin, textured from
// its cube map by direction, tinted by the object's colour, in the skybox camera space
// (the camera's rotation without its position) whatever the object's own camera space.
// Always drawn with the default alpha blending; the draw is not counted among the frame's
// render calls.
//
// The skybox makes its buffer at its first draw; the GL objects (CCubeBufferImpl: the
// 36-vertex mesh and its program) come with the buffer's own first draw. Core thread.

#include "components/Component.h"
#include "foundation/Colour.h"
#include "render/gl/AbstractShaderProgram.h"

#include <glm/mat4x4.hpp>

#include <memory>
#include <string>

namespace krw {

class NObj;
class TextureCube;

namespace GL {
class CubeMapTexture;
class Mesh;
} // namespace GL

// The skybox program: the cube map sampled in the direction of each cube corner's
// position, times the colour.
class CubeBufferShaderImpl : public GL::AbstractShaderProgram
{
public:
    // A program the driver refuses ends the process.
    CubeBufferShaderImpl();
    ~CubeBufferShaderImpl() override;

    int32_t _colour_uniform = -1;
    int32_t _transformation_projection_matrix_uniform = -1;
    int32_t _skybox_sampler_uniform = -1;
    std::string _vertex_source;
    std::string _fragment_source;
};

class CCubeBufferImpl
{
public:
    CCubeBufferImpl();
    ~CCubeBufferImpl();

    // Draws the cube (colour 0 to 255; nothing at alpha 0) and asks for its debug outline.
    void Draw(const glm::mat4& transformationProjectionMatrix, GL::CubeMapTexture& cubemap,
              const CoreMath::Colour& colour);

    std::shared_ptr<GL::Mesh> _mesh;
    std::shared_ptr<CubeBufferShaderImpl> _shader;
};

class CCubeBuffer : public CComponent
{
public:
    CCubeBuffer();
    ~CCubeBuffer() override;

    // A cube buffer is never copied with an object.
    std::unique_ptr<CComponent> Clone() const override { return nullptr; }

    void Render(NObj& skybox, TextureCube& cube);

    const std::shared_ptr<CCubeBufferImpl>& GetImpl() const { return _impl; }

private:
    std::shared_ptr<CCubeBufferImpl> _impl;
};

} // namespace krw
