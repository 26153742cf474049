#include "audio/video/Shader_VideoBuffer.h"

#include <glm/vec2.hpp>

#include <string>

namespace krw {

namespace {

// The planes and their conversion to RGB, which both programs share. Cb and Cr lie in one
// two-channel texture, which reads as grey with alpha: Cb in red (and green and blue), Cr
// in alpha. Both filter with the same weights at the same place, so one sample gives what
// one sample from each plane's own texture would.
constexpr const char* kPlanesSource = R"(precision mediump float;
in vec2 v_uv;
uniform vec4 colour;
out vec4 FragColor;
uniform sampler2D y_tex;
uniform sampler2D chroma_tex;

vec4 planesColour(vec2 uv)
{
    float y = texture(y_tex, uv).r;
    vec2 cc = texture(chroma_tex, uv).ra;
    float cb = cc.r;
    float cr = cc.g;
    return vec4(1.16438 * y + 1.59603 * cr - 0.87079,
                1.16438 * y - 0.39176 * cb - 0.81297 * cr + 0.52959,
                1.16438 * y + 2.01723 * cb - 1.08139,
                1.0);
}
)";

// The conversion alone, and the conversion with the key. A software rasteriser runs both
// sides of a branch for every pixel whatever the uniform says, so the key's thirteen
// samples and its powers would cost every movie frame; a movie without a key draws with
// the program that has none, whose pixels are the keyed program's with the key off.
const std::string& FragmentSource(bool keyed)
{
    static const std::string s_plain = std::string(kPlanesSource) + R"(
void main()
{
    FragColor = planesColour(v_uv) * colour;
}
)";
    static const std::string s_keyed = std::string(kPlanesSource) + R"(
uniform bool chromakey_use;
uniform bool chromakey_debug;
uniform vec2 video_size;
uniform vec2 keyCC;
uniform float similarity;
uniform float smoothness;
uniform float spill;

float chromaDistance(vec2 uv)
{
    return distance(texture(chroma_tex, uv).ra, keyCC);
}

// clamp(base / width, 0, 1) ^ 1.5, so a negative width gives 0. A width of exactly 0 would
// divide by zero, which GLSL leaves undefined: it is the hard edge the limit gives (base is
// above 0 here).
float ramp(float base, float width)
{
    if (width == 0.0)
        return 1.0;
    return pow(clamp(base / width, 0.0, 1.0), 1.5);
}

void main()
{
    vec2 uv = v_uv;
    vec4 result = planesColour(uv);
    if (chromakey_use)
    {
        if (chromakey_debug)
        {
            float d = chromaDistance(uv);
            result = vec4(d, d, d, 1.0);
        }
        else
        {
            vec2 p = vec2(1.0 / video_size.x, 1.0 / video_size.y);
            vec2 h = p / 2.0;
            vec2 q0 = vec2(p.x, h.y);
            vec2 q1 = vec2(h.x, -p.y);
            float d0 = chromaDistance(uv - q0);
            float d1 = chromaDistance(uv + q0);
            float d2 = chromaDistance(uv - q1);
            float d3 = chromaDistance(uv + q1);
            float dc = chromaDistance(uv);
            if (d0 <= similarity || d1 <= similarity || d2 <= similarity || d3 <= similarity || dc <= similarity)
                discard;
            float D = ((d0 + d1 + d2 + d3) * 2.0 + dc) / 9.0;
            float base = D - similarity;
            result.a = ramp(base, smoothness);
            float s = ramp(base, spill);
            float g = clamp(dot(result.rgb, vec3(0.2126, 0.7152, 0.0722)), 0.0, 1.0);
            result.rgb = vec3(g) + (result.rgb - vec3(g)) * s;
        }
    }
    FragColor = result * colour;
}
)";
    return keyed ? s_keyed : s_plain;
}

// The sprite programs' vertex stage without what a picture drawn whole in one colour
// does not need per pixel: the colour is the fragment stage's own uniform (a value
// interpolated between four equal corners is that value), and only u and v are passed on.
// The rasteriser interpolates fewer values for every pixel of the picture.
constexpr const char* kMovieVertexSource = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 textureCoordinates;
uniform mat4 transformationProjectionMatrix;
out vec2 v_uv;
void main()
{
    gl_Position = transformationProjectionMatrix * vec4(position.x, position.y, position.z, 1.0);
    v_uv = textureCoordinates;
}
)";

} // namespace

Shader_VideoBuffer::Shader_VideoBuffer(bool keyed) : _keyed(keyed)
{
    if (BuildSpriteProgram(kMovieVertexSource, FragmentSource(keyed)) != GL::ProgramBuild::Linked)
        return;
    _yTexUniform = uniformLocation("y_tex");
    _chromaTexUniform = uniformLocation("chroma_tex");
    _chromakeyUseUniform = uniformLocation("chromakey_use");
    _chromakeyDebugUniform = uniformLocation("chromakey_debug");
    _videoSizeUniform = uniformLocation("video_size");
    _keyCCUniform = uniformLocation("keyCC");
    _similarityUniform = uniformLocation("similarity");
    _smoothnessUniform = uniformLocation("smoothness");
    _spillUniform = uniformLocation("spill");
    setUniform(_chromakeyUseUniform, int32_t(0));
    setUniform(_yTexUniform, int32_t(0));
    setUniform(_chromaTexUniform, int32_t(1));
}

Shader_VideoBuffer::~Shader_VideoBuffer() = default;

void Shader_VideoBuffer::KeyChroma(float r, float g, float b, float& cb, float& cr)
{
    const double rd = r, gd = g, bd = b;
    cb = float(-0.1687 * rd - 0.3313 * gd + 0.5 * bd + 0.5);
    cr = float(0.5 * rd - 0.4187 * gd - 0.0813 * bd + 0.5);
}

Shader_VideoBuffer& Shader_VideoBuffer::SetChromaKey(bool use, int32_t width, int32_t height, float r, float g,
                                                     float b, float similarity, float smoothness, float spill,
                                                     bool debug)
{
    if (!_keyed)
        return *this;
    float cb = 0.0f;
    float cr = 0.0f;
    KeyChroma(r, g, b, cb, cr);
    setUniform(_chromakeyUseUniform, use);
    setUniform(_videoSizeUniform, glm::vec2(float(width), float(height)));
    setUniform(_keyCCUniform, glm::vec2(cb, cr));
    setUniform(_similarityUniform, similarity);
    setUniform(_smoothnessUniform, smoothness);
    setUniform(_spillUniform, spill);
    setUniform(_chromakeyDebugUniform, debug);
    return *this;
}

} // namespace krw
