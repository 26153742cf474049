/*
 * Gathers textured quads of one kind and one texture into a single vertex list and draws them with
 * one indexed call. Add first sends the waiting quads when the new one cannot share their draw,
 * then appends it and registers a callback through which the GL layer can have the batch sent.
 * Both send methods end in Draw, which uploads the vertices, draws, and puts back the bindings it
 * changed. Programs, mesh and samplers are made on first need and belong to one context
 * generation; Add and the destructor abandon them when that has changed.
 */
#include "render/QuadBatch.h"

#include "render/RenderMgr.h"
#include "render/gl/AbstractShaderProgram.h"
#include "render/gl/Buffer.h"
#include "render/gl/Context.h"
#include "render/gl/Mesh.h"
#include "render/gl/PendingDraws.h"
#include "render/gl/Texture2D.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

namespace krw {

namespace {

// Per vertex: position 3, texture coordinates 2, matrix 16 (columns), texture matrix 9
// (columns), colour 4, second colour 4, colour stop 1.
constexpr size_t kQuadBatchVertexFloats = 39;
// 39 floats of 4 bytes make 156 bytes per vertex. The component list and the pushes in Add must
// add up to the same 39, or the attributes read each other's data.
constexpr int32_t kQuadBatchStride = int32_t(kQuadBatchVertexFloats * sizeof(float));

// The shared head of the three vertex stages: the per-object uniforms of the single
// draw become attributes of the same names' parts.
const char* const kQuadBatchVertexHead = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 textureCoordinates;
layout(location = 2) in vec4 matrixColumn0;
layout(location = 3) in vec4 matrixColumn1;
layout(location = 4) in vec4 matrixColumn2;
layout(location = 5) in vec4 matrixColumn3;
layout(location = 6) in vec3 textureMatrixColumn0;
layout(location = 7) in vec3 textureMatrixColumn1;
layout(location = 8) in vec3 textureMatrixColumn2;
layout(location = 9) in vec4 quadColour;
layout(location = 10) in vec4 quadColour1;
layout(location = 11) in float quadColour0Stop;
)";

// The plain sprite program's stages (one texture shown whole, tinted).
const char* const kQuadBatchSpriteVertex = R"(
out vec2 v_uv_next;
out vec4 v_colour;
void main()
{
    mat4 transformationProjectionMatrix = mat4(matrixColumn0, matrixColumn1, matrixColumn2, matrixColumn3);
    mat3 textureMatrix_texture_next = mat3(textureMatrixColumn0, textureMatrixColumn1, textureMatrixColumn2);
    gl_Position = transformationProjectionMatrix * vec4(position, 1.0);
    v_uv_next = (textureMatrix_texture_next * vec3(textureCoordinates, 1.0)).xy;
    v_colour = quadColour;
}
)";
// The alpha test looks at the texel before the tint, so fading a quad through its colour does not
// make it vanish at the threshold. Discarded fragments write neither colour nor depth.
const char* const kQuadBatchSpriteFragment = R"(precision mediump float;
uniform sampler2D texture_next;
in vec2 v_uv_next;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    vec4 src = texture(texture_next, v_uv_next);
    if (src.a <= 0.01)
        discard;
    FragColor = v_colour * src;
}
)";

// The glyph program's stages without the mask.
const char* const kQuadBatchGlyphVertex = R"(
out vec4 v_texCoords;
out vec4 v_colour;
flat out vec4 v_colour1;
flat out float v_colour0_stop;
void main()
{
    mat4 transformationProjectionMatrix = mat4(matrixColumn0, matrixColumn1, matrixColumn2, matrixColumn3);
    gl_Position = transformationProjectionMatrix * vec4(position.x, position.y, position.z, 1.0);
    v_texCoords = vec4(textureCoordinates.x, textureCoordinates.y, 0.0, 1.0);
    v_colour = quadColour;
    v_colour1 = quadColour1;
    v_colour0_stop = quadColour0Stop;
}
)";
// Up to the stop the fill is the first colour; past it the fill runs towards the second, reached
// at uv.y 1. With a stop of 0.5, uv.y 0.75 gives 0.25 / 0.5, an even mix. With a stop of 1 and
// uv.y within 0 to 1 the branch is not taken, so the division by zero is not reached.
const char* const kQuadBatchGlyphFragment = R"(precision mediump float;
uniform sampler2D font_tex;
in vec4 v_texCoords;
in vec4 v_colour;
flat in vec4 v_colour1;
flat in float v_colour0_stop;
out vec4 FragColor;
void main()
{
    vec2 uv = v_texCoords.xy;
    float coverage = texture(font_tex, uv).r;
    vec4 fill = v_colour;
    if (uv.y > v_colour0_stop)
        fill = mix(v_colour, v_colour1, (uv.y - v_colour0_stop) / (1.0 - v_colour0_stop));
    fill.a *= coverage;
    if (fill.a <= 0.0)
        discard;
    FragColor = fill;
}
)";

// The textured flat program with texture matrix.
const char* const kQuadBatchTileVertex = R"(
out vec2 interpolatedTextureCoordinates;
flat out vec4 v_colour;
void main()
{
    mat4 transformationProjectionMatrix = mat4(matrixColumn0, matrixColumn1, matrixColumn2, matrixColumn3);
    mat3 textureMatrix = mat3(textureMatrixColumn0, textureMatrixColumn1, textureMatrixColumn2);
    gl_Position = transformationProjectionMatrix * vec4(position, 1.0);
    interpolatedTextureCoordinates = (textureMatrix * vec3(textureCoordinates, 1.0)).xy;
    v_colour = quadColour;
}
)";
// Nothing is discarded here: a fully transparent texel still writes depth when depth writes are
// on.
const char* const kQuadBatchTileFragment = R"(
precision mediump float;
uniform sampler2D textureData;
in vec2 interpolatedTextureCoordinates;
flat in vec4 v_colour;
out vec4 FragColor;
void main()
{
    FragColor = v_colour * texture(textureData, interpolatedTextureCoordinates);
}
)";

class QuadBatchProgram : public GL::AbstractShaderProgram
{
public:
    QuadBatchProgram(const char* vertex, const char* fragment, const char* sampler)
    {
        // After a failed build the object still exists but is not linked, which Program turns into
        // null.
        if (BuildFromSources(std::string(kQuadBatchVertexHead) + vertex, fragment) != GL::ProgramBuild::Linked)
            return;
        // Unit 0 is where Draw binds the texture. The value stays with the program, so setting it
        // once is enough.
        setUniform(uniformLocation(sampler), int32_t(0));
    }
};

// The batch with quads waiting, or null. The sender callback takes no arguments, so this is how it
// finds the batch; Add sets it, Draw and the destructor clear it.
CQuadBatch* g_sendingQuadBatch = nullptr;

// The filter a mipmap minification filter comes to on a texture of one level: the level
// chosen is level 0 whatever the scale, and two choices of it blend to itself.
int32_t QuadBatchOneLevelMinification(int32_t minification)
{
    switch (minification)
    {
    case GL_NEAREST_MIPMAP_NEAREST:
    case GL_NEAREST_MIPMAP_LINEAR: return GL_NEAREST;
    case GL_LINEAR_MIPMAP_NEAREST:
    case GL_LINEAR_MIPMAP_LINEAR: return GL_LINEAR;
    default: return minification;
    }
}

void SendHeldQuads()
{
    if (g_sendingQuadBatch)
        g_sendingQuadBatch->Send();
}

} // namespace

CQuadBatch::CQuadBatch() = default;

CQuadBatch::~CQuadBatch()
{
    // The callback must not reach a destroyed batch. Quads still waiting are not drawn.
    if (g_sendingQuadBatch == this)
    {
        GL::SetPendingDrawSender(nullptr);
        g_sendingQuadBatch = nullptr;
    }
    // Names of a context that is gone are not deleted in the current one.
    if (_contextGeneration != GL::ContextGeneration())
        Release();
    else if (GL::HasCurrentContext())
        for (const auto& [sampling, sampler] : _samplers)
            glDeleteSamplers(1, &sampler);
}

// Giving up the pointers skips the destructors, so none of them can delete a name that the new
// context may have handed out again. Clearing _built and _indexedQuads makes the programs and the
// index data be made anew.
void CQuadBatch::Release()
{
    for (std::unique_ptr<GL::AbstractShaderProgram>& program : _programs)
        static_cast<void>(program.release());
    static_cast<void>(_mesh.release());
    _built = {};
    _indexedQuads = 0;
    _samplers.clear();
}

uint32_t CQuadBatch::Sampler(const GL::TextureSampling& sampling)
{
    // One sampler object per distinct setting, found by a linear search and kept for as long as
    // the context generation lasts.
    for (const auto& [made, sampler] : _samplers)
        if (made == sampling)
            return sampler;
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, sampling.minification);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, sampling.magnification);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, sampling.wrapS);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, sampling.wrapT);
    _samplers.emplace_back(sampling, sampler);
    return sampler;
}

GL::AbstractShaderProgram* CQuadBatch::Program(Kind kind)
{
    const size_t index = size_t(kind);
    // Built on first use: a game without text or maps never compiles their batch programs.
    if (!_built[index])
    {
        // Marked before building, so a program that fails to link is tried once per context
        // generation and not again for each quad.
        _built[index] = true;
        switch (kind)
        {
        case Kind::Sprite:
            _programs[index] =
                std::make_unique<QuadBatchProgram>(kQuadBatchSpriteVertex, kQuadBatchSpriteFragment, "texture_next");
            break;
        case Kind::Glyph:
            _programs[index] =
                std::make_unique<QuadBatchProgram>(kQuadBatchGlyphVertex, kQuadBatchGlyphFragment, "font_tex");
            break;
        case Kind::Tile:
            _programs[index] =
                std::make_unique<QuadBatchProgram>(kQuadBatchTileVertex, kQuadBatchTileFragment, "textureData");
            break;
        }
    }
    GL::AbstractShaderProgram* program = _programs[index].get();
    return program && program->IsLinked() ? program : nullptr;
}

// False means the quad was not taken. Quads that waited may have been sent by then, as the program
// is checked after the send.
bool CQuadBatch::Add(Kind kind, const GL::Texture2D& texture, const Quad& quad)
{
    if (!quad.vertices || texture.id() == 0 || !GL::HasCurrentContext())
        return false;
    // Waiting quads refer to a texture name of the old context, so they are dropped, not drawn.
    // The vertex list has to be emptied with the count, since Draw uploads the whole list.
    if (_contextGeneration != GL::ContextGeneration())
    {
        if (_quads > 0)
            _quads = 0;
        Release();
        _vertices.clear();
        _contextGeneration = GL::ContextGeneration();
    }
    // One draw has one program, one texture and one set of state. A deferred state change also
    // splits the batch, because the quads already waiting were added before it.
    if (_quads > 0 && (kind != _kind || texture.id() != _texture || CRenderMgr::HasDeferredDrawState()))
        Send();
    if (!Program(kind))
        return false;
    // A blend mode or depth test asked for while quads waited is in force from here on.
    CRenderMgr::ApplyDeferredDrawState();
    if (!_mesh)
    {
        _mesh = std::make_unique<GL::Mesh>(GL::MeshPrimitive::Triangles);
        std::array<GL::VertexAttribute, 12> attributes{};
        // In the order of the locations in kQuadBatchVertexHead. The offsets are running sums:
        // location 2 starts after 3 + 2 floats, at byte 20, and location 11 after 38, at byte 152.
        const std::array<int32_t, 12> components{3, 2, 4, 4, 4, 4, 3, 3, 3, 4, 4, 1};
        size_t offset = 0;
        for (size_t i = 0; i < attributes.size(); ++i)
        {
            attributes[i] = {uint32_t(i), components[i], offset * sizeof(float)};
            offset += size_t(components[i]);
        }
        // Draw reaches the vertices as buffer 0 and the indices as buffer 1.
        _mesh->addVertexBufferAttributes(GL::Buffer(GL::BufferTarget::Array), kQuadBatchStride, attributes);
        _mesh->setIndexBuffer(GL::Buffer(GL::BufferTarget::ElementArray), GL::MeshIndexType::UnsignedInt);
    }

    const std::array<float, 20>& corners = *quad.vertices;
    // Its depth in clip space: with corners at z 0 and a matrix whose z and w rows take
    // nothing from x and y and whose w is one, every fragment gets the matrix's z offset
    // exactly, whatever order GL adds the products in.
    const glm::mat4& m = quad.matrix;
    // Each corner is five floats, so 2, 7, 12 and 17 are the z values. glm indexes by column
    // first: m[0][2] and m[1][2] are what x and y add to z, m[0][3] and m[1][3] what they add to
    // w. The z column is multiplied by zero but must still be finite, because infinity times zero
    // is NaN.
    const bool flat = corners[2] == 0.f && corners[7] == 0.f && corners[12] == 0.f && corners[17] == 0.f &&
                      m[0][2] == 0.f && m[1][2] == 0.f && m[0][3] == 0.f && m[1][3] == 0.f && m[3][3] == 1.f &&
                      std::isfinite(m[2][2]) && std::isfinite(m[2][3]) && std::isfinite(m[3][2]) &&
                      std::all_of(corners.begin(), corners.end(), [](float v) { return std::isfinite(v); });
    // The first quad sets what the batch is measured by: its own depth, so the comparison below
    // holds for it, and the texture's sampling. A sampler is needed only when a one-level texture
    // has a mipmap filter, such as GL_LINEAR_MIPMAP_LINEAR, which becomes GL_LINEAR.
    if (_quads == 0)
    {
        _flatAndNearing = true;
        _lastDepth = m[3][2];
        _sampling = texture.sampling();
        const int32_t plain = QuadBatchOneLevelMinification(_sampling.minification);
        _plainSampler = texture.levels() == 1 && plain != _sampling.minification;
        _sampling.minification = plain;
    }
    // Stays true while each quad is flat and no deeper than the one before. Depths 0.5, 0.3, 0.3
    // keep it; a following 0.4 clears it until the next batch starts.
    _flatAndNearing = _flatAndNearing && flat && m[3][2] <= _lastDepth;
    _lastDepth = m[3][2];
    _kind = kind;
    _texture = texture.id();
    // Values that belong to the whole quad are repeated at its four corners, 156 floats in all.
    // The pushes must follow the attribute order.
    for (size_t corner = 0; corner < 4; ++corner)
    {
        const float* from = corners.data() + corner * 5;
        _vertices.insert(_vertices.end(), from, from + 5);
        for (int c = 0; c < 4; ++c)
            _vertices.insert(_vertices.end(), {quad.matrix[c][0], quad.matrix[c][1], quad.matrix[c][2], quad.matrix[c][3]});
        for (int c = 0; c < 3; ++c)
            _vertices.insert(_vertices.end(),
                             {quad.textureMatrix[c][0], quad.textureMatrix[c][1], quad.textureMatrix[c][2]});
        _vertices.insert(_vertices.end(), {quad.colour.r, quad.colour.g, quad.colour.b, quad.colour.a, quad.colour1.r,
                                           quad.colour1.g, quad.colour1.b, quad.colour1.a, quad.colour0Stop});
    }
    ++_quads;
    g_sendingQuadBatch = this;
    GL::SetPendingDrawSender(&SendHeldQuads);
    return true;
}

void CQuadBatch::Send() { Draw(true); }

void CQuadBatch::SendWithoutDepthTest() { Draw(false); }

void CQuadBatch::Draw(bool depthTest)
{
    // Unregistered before any GL work, so that the draw below cannot call back into this batch.
    if (g_sendingQuadBatch == this)
    {
        GL::SetPendingDrawSender(nullptr);
        g_sendingQuadBatch = nullptr;
    }
    if (_quads == 0)
        return;
    // Zeroed before drawing: a nested send finds nothing waiting and returns.
    const size_t quads = _quads;
    _quads = 0;
    GL::AbstractShaderProgram* program = Program(_kind);
    if (program && _mesh && GL::HasCurrentContext() && _contextGeneration == GL::ContextGeneration())
    {
        // Each quad as its strip would be cut: (0, 1, 2) and (2, 1, 3).
        if (_indexedQuads < quads)
        {
            // The pattern depends only on the quad's position, so indices made for ten quads also
            // serve four, which use the first 24. They are rewritten only for a larger batch. Quad
            // 1 gives 4, 5, 6 and 6, 5, 7.
            std::vector<uint32_t> indices;
            indices.reserve(quads * 6);
            for (uint32_t q = 0; q < uint32_t(quads); ++q)
            {
                const uint32_t v = q * 4;
                indices.insert(indices.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
            }
            _mesh->buffer(1).setData(std::span<const uint32_t>(indices), GL::BufferUsage::StaticDraw);
            _indexedQuads = quads;
        }
        // A fresh store for every send: refilling the one the previous send's draw reads
        // would wait for that draw to be rasterised.
        const std::span<const std::byte> bytes = std::as_bytes(std::span<const float>(_vertices));
        _mesh->buffer(0).allocate(bytes.size(), GL::BufferUsage::StreamDraw).setSubData(0, bytes);
        // The quads may be sent from inside another drawer's setup (its program made
        // current, its texture bound): what this draw changes is put back.
        GLint previousProgram = 0;
        GLint previousUnit = GL_TEXTURE0;
        GLint previousTexture = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
        // The texture binding query answers for the active unit, so unit 0 is selected first,
        // after the caller's unit has been noted.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
        program->use();
        glBindTexture(GL_TEXTURE_2D, _texture);
        // A bound sampler object overrides the texture's own parameters, which stay untouched.
        // Binding 0 after the draw brings them back into force for the next user of the unit.
        if (_plainSampler)
            glBindSampler(0, Sampler(_sampling));
        _mesh->setCount(int32_t(quads * 6));
        // With the test disabled GL writes no depth either. It is enabled afterwards without
        // asking for its earlier state, so this path is for callers that have it on.
        if (!depthTest)
            glDisable(GL_DEPTH_TEST);
        _mesh->draw();
        if (!depthTest)
            glEnable(GL_DEPTH_TEST);
        if (_plainSampler)
            glBindSampler(0, 0);
        // The texture goes back while unit 0 is still active, and only then the caller's unit.
        glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
        glActiveTexture(GLenum(previousUnit));
        glUseProgram(GLuint(previousProgram));
    }
    // Reached even when nothing could be drawn, so the list matches the zero count. The storage is
    // kept for the next batch.
    _vertices.clear();
    // State asked for while the quads waited takes effect only now that they have been dealt with.
    CRenderMgr::ApplyDeferredDrawState();
}

} // namespace krw
