/*
 * Draws geometry in one flat colour, optionally multiplied by a texture whose coordinates may be
 * transformed. The flags given at construction become preprocessor defines, so each combination
 * compiles its own variant of the same two sources. The constructor then looks up the uniforms and
 * gives them neutral defaults, and the setters write to those locations and return the object for
 * chaining.
 */
#include "render/FlatGL3D.h"

#include "render/gl/Texture2D.h"

#include <string>

namespace krw {

namespace {

const char* const kVertexSource = R"(
layout(location = 0) in vec3 position;
uniform mat4 transformationProjectionMatrix;
#ifdef TEXTURED
layout(location = 1) in vec2 textureCoordinates;
out vec2 interpolatedTextureCoordinates;
#endif
#ifdef TEXTURE_TRANSFORMATION
uniform mat3 textureMatrix;
#endif
void main()
{
    gl_Position = transformationProjectionMatrix * vec4(position, 1.0);
#ifdef TEXTURED
#ifdef TEXTURE_TRANSFORMATION
    interpolatedTextureCoordinates = (textureMatrix * vec3(textureCoordinates, 1.0)).xy;
#else
    interpolatedTextureCoordinates = textureCoordinates;
#endif
#endif
}
)";

const char* const kFragmentSource = R"(
precision mediump float;
uniform vec4 colour;
#ifdef TEXTURED
uniform sampler2D textureData;
in vec2 interpolatedTextureCoordinates;
#endif
out vec4 FragColor;
void main()
{
#ifdef TEXTURED
    FragColor = colour * texture(textureData, interpolatedTextureCoordinates);
#else
    FragColor = colour;
#endif
}
)";

// The texture transformation counts only together with Textured; alone it adds no define, as there
// are no coordinates to transform.
std::string Defines(uint8_t flags)
{
    std::string defines;
    if (flags & FlatGL3D::Textured)
        defines += "#define TEXTURED\n";
    if ((flags & FlatGL3D::Textured) && (flags & FlatGL3D::TextureTransformation))
        defines += "#define TEXTURE_TRANSFORMATION\n";
    return defines;
}

} // namespace

FlatGL3D::FlatGL3D(uint8_t flags) : _flags(flags)
{
    const std::string defines = Defines(flags);
    // When the program does not link, no uniform is looked up or set.
    if (BuildFromSources(defines + kVertexSource, defines + kFragmentSource) != GL::ProgramBuild::Linked)
        return;
    _colourUniform = uniformLocation("colour");
    _transformationProjectionMatrixUniform = uniformLocation("transformationProjectionMatrix");
    if (flags & Textured)
    {
        // The sampler reads texture unit 0, the unit bindTexture binds to; the two must change
        // together.
        setUniform(uniformLocation("textureData"), int32_t(0));
        if (flags & TextureTransformation)
        {
            _textureMatrixUniform = uniformLocation("textureMatrix");
            setUniform(_textureMatrixUniform, glm::mat3(1.0f));
        }
    }
    // White and identity matrices, so a draw before any setter shows the texture unchanged.
    setUniform(_colourUniform, glm::vec4(1.0f));
    setUniform(_transformationProjectionMatrixUniform, glm::mat4(1.0f));
}

FlatGL3D::~FlatGL3D() = default;

FlatGL3D& FlatGL3D::setColor(const glm::vec4& colour)
{
    setUniform(_colourUniform, colour);
    return *this;
}

FlatGL3D& FlatGL3D::setTransformationProjectionMatrix(const glm::mat4& matrix)
{
    setUniform(_transformationProjectionMatrixUniform, matrix);
    return *this;
}

// The location is looked up only when both texture flags were given.
FlatGL3D& FlatGL3D::setTextureMatrix(const glm::mat3& matrix)
{
    setUniform(_textureMatrixUniform, matrix);
    return *this;
}

// Without Textured the shader has no sampler, so the call does nothing.
FlatGL3D& FlatGL3D::bindTexture(GL::Texture2D& texture)
{
    if (_flags & Textured)
        texture.bind(0);
    return *this;
}

} // namespace krw
