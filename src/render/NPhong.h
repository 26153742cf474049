#pragma once
// NPhong: the program 3D models are drawn with. Ambient colour or texture, per-fragment
// diffuse light from up to LIGHT_COUNT point or directional lights (no specular term, no
// fall-off with distance), optional diffuse and normal textures, optional skinning by
// joint matrices, an alpha mask, an object id output, two-sided lighting and a final
// model colour that multiplies everything.
//
// Vertex inputs at the generic locations: position 0, texture coordinates 1, colour 2,
// tangent 3, instanced object id 4, normal 5, joint ids 6, weights 7, instanced matrix 8,
// secondary joint ids 10, secondary weights 11, instanced normal matrix 12, instanced
// texture offset 15. Outputs: colour 0, object id 1. Samplers: ambient 0, diffuse 1,
// specular 2, normal 3.
//
// The model buffer builds its own instances with the flags, light count and joint counts
// it needs; the shader manager does not hold them. Using a setter the program was not
// built for, or handing it a count that does not fit, is a broken engine invariant: the
// message and the end of the process. So is a program the driver refuses.
//
// Core thread only.

#include "render/gl/AbstractShaderProgram.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace krw {

namespace GL {
class Texture2D;
}

class NPhong : public GL::AbstractShaderProgram
{
public:
    enum class Flag : uint32_t
    {
        AmbientTexture = 0x1,
        DiffuseTexture = 0x2,
        SpecularTexture = 0x4,
        AlphaMask = 0x8,
        NormalTexture = 0x10,
        VertexColor = 0x20,
        TextureTransformation = 0x40,
        ObjectId = 0x80,
        InstancedObjectId = 0x180,
        InstancedTransformation = 0x200,
        InstancedTextureOffset = 0x440,
        DynamicPerVertexJointCount = 0x40000,
    };
    using Flags = uint32_t;

    static constexpr Flags None = 0;
    friend constexpr Flags operator|(Flag a, Flag b) { return uint32_t(a) | uint32_t(b); }
    friend constexpr Flags operator|(Flags a, Flag b) { return a | uint32_t(b); }
    // Whether every bit of the flag is in the set.
    static constexpr bool Has(Flags flags, Flag flag) { return (flags & uint32_t(flag)) == uint32_t(flag); }

    // "Shaders::NPhong::Flag::DiffuseTexture"; a set joins the names with "|", the empty
    // set is "Shaders::NPhong::Flags{}".
    static std::string FlagName(Flag flag);
    static std::string FlagsName(Flags flags);

    NPhong(Flags flags, uint32_t lightCount, uint32_t jointCount = 0, uint32_t perVertexJointCount = 0,
           uint32_t secondaryPerVertexJointCount = 0);
    ~NPhong() override;
    NPhong(NPhong&&) noexcept = default;
    NPhong& operator=(NPhong&&) noexcept = default;

    Flags flags() const { return _flags; }
    uint32_t lightCount() const { return _lightCount; }
    uint32_t jointCount() const { return _jointCount; }
    uint32_t perVertexJointCount() const { return _perVertexJointCount; }
    uint32_t secondaryPerVertexJointCount() const { return _secondaryPerVertexJointCount; }

    // The two stages as compiled (defines, then the program's source).
    const std::string& VertexSource() const { return _vertexSource; }
    const std::string& FragmentSource() const { return _fragmentSource; }

    NPhong& setAmbientColor(const glm::vec4& colour);
    NPhong& setTransformationMatrix(const glm::mat4& matrix);
    NPhong& setProjectionMatrix(const glm::mat4& matrix);
    // Nothing without lights.
    NPhong& setNormalMatrix(const glm::mat3& matrix);
    NPhong& setDiffuseColor(const glm::vec4& colour);
    // There is no specular term: the colour is accepted and dropped.
    NPhong& setSpecularColor(const glm::vec4& colour);
    NPhong& setDoubleSided(bool doubleSided);
    NPhong& setModelColour(const glm::vec4& colour);
    NPhong& setTextureMatrix(const glm::mat3& matrix);
    NPhong& setAlphaMask(float mask);
    NPhong& setObjectId(uint32_t id);

    // Exactly lightCount() entries (nothing is sent for a program without lights).
    NPhong& setLightPositions(std::span<const glm::vec4> positions);
    NPhong& setLightPositions(std::initializer_list<glm::vec4> positions);
    NPhong& setLightColors(std::span<const glm::vec4> colours);
    NPhong& setLightColors(std::initializer_list<glm::vec4> colours);
    NPhong& setLightPosition(uint32_t id, const glm::vec4& position);
    NPhong& setLightColor(uint32_t id, const glm::vec4& colour);

    // At most jointCount() matrices, from the first joint on (nothing is sent for a program
    // without joints).
    NPhong& setJointMatrices(std::span<const glm::mat4> matrices);
    NPhong& setJointMatrices(std::initializer_list<glm::mat4> matrices);
    NPhong& setJointMatrix(uint32_t id, const glm::mat4& matrix);
    NPhong& setPerInstanceJointCount(uint32_t count);
    NPhong& setPerVertexJointCount(uint32_t count, uint32_t secondaryCount = 0);

    NPhong& bindAmbientTexture(GL::Texture2D& texture);
    NPhong& bindDiffuseTexture(GL::Texture2D& texture);
    NPhong& bindSpecularTexture(GL::Texture2D& texture);
    NPhong& bindNormalTexture(GL::Texture2D& texture);
    // Any of the four may be null; each goes to its unit when the program has it.
    NPhong& bindTextures(GL::Texture2D* ambient, GL::Texture2D* diffuse, GL::Texture2D* specular,
                         GL::Texture2D* normal);

private:
    Flags _flags;
    uint32_t _lightCount;
    // Where each uniform is; the starting values are replaced by the linked program's
    // answers for every uniform the configuration uses.
    int32_t _transformationMatrixUniform = 0;
    int32_t _projectionMatrixUniform = 1;
    int32_t _normalMatrixUniform = 2;
    int32_t _textureMatrixUniform = 3;
    int32_t _ambientColorUniform = 4;
    int32_t _diffuseColorUniform = 5;
    int32_t _alphaMaskUniform = 8;
    int32_t _objectIdUniform = 9;
    int32_t _lightPositionsUniform = 10;
    int32_t _lightColorsUniform;
    int32_t _jointMatricesUniform = -1;
    int32_t _perInstanceJointCountUniform = -1;
    int32_t _perVertexJointCountUniform = -1;
    int32_t _doubleSidedUniform = -1;
    int32_t _modelColourUniform = 90;
    uint32_t _jointCount;
    uint32_t _perVertexJointCount;
    uint32_t _secondaryPerVertexJointCount;
    std::string _vertexSource;
    std::string _fragmentSource;
};

} // namespace krw
