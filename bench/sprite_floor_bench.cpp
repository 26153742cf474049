// The sprite scene of sprite_scene_bench.cpp drawn with bare OpenGL ES calls, no engine in
// between: what the rasteriser itself costs for the scene, and what each piece of the
// engine's object pass adds to it. 1,000 or 10,000 alpha-blended 64 x 64 sprites of one
// disc texture (bilinear, one level), each turned by its own angle about its top left corner
// and moved one pixel to the right every frame, in a hidden 1280 x 720 window without vsync.
// The quads are turned on the processor and sent in one indexed draw from a fresh buffer
// store each frame; a frame is the clear, the draw, the swap and glFinish, 20 frames before
// the 300 timed ones, wall clock. The glFinish keeps the figures real: the swap of the hidden
// window waits for nothing, and without it the software rasteriser never draws a frame drawn
// straight into the window (configuration 0 then takes 2-3 ms a frame at 1,000 sprites, the
// processor's share alone).
//
// The second argument picks what the draw goes through, as bits:
//   1  a 1280 x 720 RGBA8 scene texture, copied to the window with glBlitFramebuffer;
//   2  a 32-bit float depth buffer with that target, cleared to one, tested LEQUAL, written;
//   4  a fragment program that drops texels of alpha 0.01 or less (discard);
//   8  the engine's batch vertex: 39 floats (the object's matrix, texture matrix and colours
//      per vertex, turned in the vertex program) in place of 20 bytes (place, texture
//      coordinates, colour bytes), 32-bit indices in place of 16-bit;
//  16 the scene texture in BGRA8 (GL_EXT_texture_format_BGRA8888) in place of RGBA8;
//  32 the sprite texture's minification filter with mipmaps (LINEAR_MIPMAP_LINEAR, one level);
//  64 with 4, clear texels made fully transparent (alpha 0, no colour) in place of dropped.
// 0 is the state the peer's scene draws with (straight into the window); 4 that state with
// only the sprite program's drop of clear texels added; 47 is the engine's general object
// pass, 13 its pass of one batch of quads that leaves the depth test out.
// Counter process_cpu_ms: the processor time of all the process's threads (the rasteriser's
// too) per frame, steadier than the wall clock on a shared machine.

#include <GLES3/gl3.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// GL_EXT_texture_format_BGRA8888's format.
constexpr GLenum kFloorBgra = 0x80E1;

constexpr int kFloorWidth = 1280;
constexpr int kFloorHeight = 720;
constexpr int kFloorSide = 64;

constexpr int kFloorSceneTarget = 1;
constexpr int kFloorDepth = 2;
constexpr int kFloorDiscard = 4;
constexpr int kFloorFatVertex = 8;
constexpr int kFloorBgraTarget = 16;
constexpr int kFloorMipmapFilter = 32;
constexpr int kFloorZeroInsteadOfDiscard = 64;

const char* const kFloorLeanVertexSource = R"(#version 300 es
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 textureCoordinates;
layout(location = 2) in vec4 colour;
uniform mat4 projection;
out vec2 v_uv;
out vec4 v_colour;
void main()
{
    gl_Position = projection * vec4(position, 0.0, 1.0);
    v_uv = textureCoordinates;
    v_colour = colour;
}
)";

const char* const kFloorFatVertexSource = R"(#version 300 es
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
out vec2 v_uv;
out vec4 v_colour;
void main()
{
    mat4 matrix = mat4(matrixColumn0, matrixColumn1, matrixColumn2, matrixColumn3);
    mat3 textureMatrix = mat3(textureMatrixColumn0, textureMatrixColumn1, textureMatrixColumn2);
    gl_Position = matrix * vec4(position, 1.0);
    v_uv = (textureMatrix * vec3(textureCoordinates, 1.0)).xy;
    v_colour = quadColour;
}
)";

const char* const kFloorFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D picture;
in vec2 v_uv;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    vec4 src = texture(picture, v_uv);
#if defined(DROP_CLEAR)
    if (src.a <= 0.01)
        discard;
    FragColor = v_colour * src;
#elif defined(ZERO_CLEAR)
    FragColor = src.a <= 0.01 ? vec4(0.0) : v_colour * src;
#else
    FragColor = v_colour * src;
#endif
}
)";

GLuint FloorShader(GLenum type, const std::string& source)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

GLuint FloorProgram(bool fat, bool discard, bool zero)
{
    std::string fragment = kFloorFragment;
    if (discard)
        fragment.insert(fragment.find('\n') + 1, zero ? "#define ZERO_CLEAR\n" : "#define DROP_CLEAR\n");
    const GLuint vs = FloorShader(GL_VERTEX_SHADER, fat ? kFloorFatVertexSource : kFloorLeanVertexSource);
    const GLuint fs = FloorShader(GL_FRAGMENT_SHADER, fragment);
    if (!vs || !fs)
        return 0;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    return ok ? program : 0;
}

double FloorProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

struct FloorSprite
{
    float x;
    float y;
    float angle;
};

class FloorScene
{
public:
    FloorScene(int count, int flags) : _flags(flags)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        _window = SDL_CreateWindow("floor", 0, 0, kFloorWidth, kFloorHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        _context = _window ? SDL_GL_CreateContext(_window) : nullptr;
        if (!_context)
            return;
        SDL_GL_MakeCurrent(_window, _context);
        SDL_GL_SetSwapInterval(0);
        _program = FloorProgram((flags & kFloorFatVertex) != 0, (flags & kFloorDiscard) != 0,
                                (flags & kFloorZeroInsteadOfDiscard) != 0);
        if (!_program)
            return;
        MakeTexture();
        MakeTargets();
        MakeSprites(count);
        glGenBuffers(2, _buffers);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
        if (flags & kFloorFatVertex)
        {
            std::vector<uint32_t> indices;
            for (uint32_t q = 0; q < uint32_t(count); ++q)
                indices.insert(indices.end(), {q * 4, q * 4 + 1, q * 4 + 2, q * 4 + 2, q * 4 + 1, q * 4 + 3});
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
        }
        else
        {
            std::vector<uint16_t> indices;
            for (uint32_t q = 0; q < uint32_t(count); ++q)
                indices.insert(indices.end(), {uint16_t(q * 4), uint16_t(q * 4 + 1), uint16_t(q * 4 + 2),
                                               uint16_t(q * 4 + 2), uint16_t(q * 4 + 1), uint16_t(q * 4 + 3)});
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
        glUseProgram(_program);
        glUniform1i(glGetUniformLocation(_program, "picture"), 0);
        // Window pixels (y downwards) to clip space.
        const std::array<float, 16> projection{2.f / kFloorWidth, 0, 0, 0, 0, -2.f / kFloorHeight, 0, 0,
                                               0,                 0, 1, 0, -1, 1,                    0, 1};
        _projection = projection;
        if (!(flags & kFloorFatVertex))
            glUniformMatrix4fv(glGetUniformLocation(_program, "projection"), 1, GL_FALSE, projection.data());
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glViewport(0, 0, kFloorWidth, kFloorHeight);
        _ready = glGetError() == GL_NO_ERROR &&
                 (!_framebuffer || glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    }

    ~FloorScene()
    {
        if (_context)
        {
            glDeleteBuffers(2, _buffers);
            glDeleteTextures(1, &_texture);
            glDeleteTextures(1, &_sceneTexture);
            glDeleteRenderbuffers(1, &_depth);
            glDeleteFramebuffers(1, &_framebuffer);
            glDeleteProgram(_program);
            SDL_GL_DeleteContext(_context);
        }
        if (_window)
            SDL_DestroyWindow(_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Ready() const { return _ready; }

    void Frame()
    {
        for (FloorSprite& sprite : _sprites)
        {
            sprite.x += 1.f;
            if (sprite.x > float(kFloorWidth))
                sprite.x -= float(kFloorWidth);
        }
        const bool target = (_flags & kFloorSceneTarget) != 0;
        const bool depth = target && (_flags & kFloorDepth) != 0;
        glBindFramebuffer(GL_FRAMEBUFFER, target ? _framebuffer : 0);
        glClearColor(0.f, 0.f, 0.f, 1.f);
        if (depth)
        {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glDepthMask(GL_TRUE);
            glClearDepthf(1.f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        else
            glClear(GL_COLOR_BUFFER_BIT);
        if (!_sprites.empty())
            DrawSprites();
        if (depth)
            glDisable(GL_DEPTH_TEST);
        if (target)
        {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, _framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, kFloorWidth, kFloorHeight, 0, 0, kFloorWidth, kFloorHeight, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
        }
        SDL_GL_SwapWindow(_window);
        glFinish();
    }

private:
    void MakeTexture()
    {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < kFloorSide; ++y)
            for (int x = 0; x < kFloorSide; ++x)
            {
                const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 32.f;
                const float alpha = d >= 1.f ? 0.f : 1.f - d * d;
                pixels.insert(pixels.end(),
                              {uint8_t(x * 4), uint8_t(y * 4), uint8_t(255 - x * 2), uint8_t(alpha * 255.f)});
            }
        glGenTextures(1, &_texture);
        glBindTexture(GL_TEXTURE_2D, _texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kFloorSide, kFloorSide);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFloorSide, kFloorSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        (_flags & kFloorMipmapFilter) ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    void MakeTargets()
    {
        if (!(_flags & kFloorSceneTarget))
            return;
        glGenTextures(1, &_sceneTexture);
        glBindTexture(GL_TEXTURE_2D, _sceneTexture);
        if (_flags & kFloorBgraTarget)
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(kFloorBgra), kFloorWidth, kFloorHeight, 0, kFloorBgra,
                         GL_UNSIGNED_BYTE, nullptr);
        else
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kFloorWidth, kFloorHeight);
        glGenFramebuffers(1, &_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _sceneTexture, 0);
        if (_flags & kFloorDepth)
        {
            glGenRenderbuffers(1, &_depth);
            glBindRenderbuffer(GL_RENDERBUFFER, _depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, kFloorWidth, kFloorHeight);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _depth);
        }
        glBindTexture(GL_TEXTURE_2D, _texture);
    }

    // The benchmark's sequence of places and angles.
    void MakeSprites(int count)
    {
        uint32_t seed = 12345;
        const auto next = [&seed](uint32_t range) {
            seed = seed * 1664525u + 1013904223u;
            return float((seed >> 8) % range);
        };
        for (int i = 0; i < count; ++i)
        {
            const float x = next(kFloorWidth);
            const float y = next(kFloorHeight);
            const float degrees = next(360);
            _sprites.push_back({x, y, degrees * 3.14159265f / 180.f});
        }
    }

    void DrawSprites()
    {
        const bool fat = (_flags & kFloorFatVertex) != 0;
        static constexpr std::array<std::array<float, 2>, 4> corners{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
        _vertices.clear();
        _bytes.clear();
        for (const FloorSprite& sprite : _sprites)
        {
            const float c = std::cos(sprite.angle);
            const float s = std::sin(sprite.angle);
            if (fat)
            {
                // Projection times the object's turn and place, column by column.
                const float side = float(kFloorSide);
                const std::array<float, 16> model{c * side, s * side, 0, 0, -s * side, c * side, 0, 0,
                                                  0,        0,        1, 0, sprite.x,  sprite.y, 0, 1};
                std::array<float, 16> matrix{};
                for (int col = 0; col < 4; ++col)
                    for (int row = 0; row < 4; ++row)
                        for (int k = 0; k < 4; ++k)
                            matrix[col * 4 + row] += _projection[k * 4 + row] * model[col * 4 + k];
                for (const auto& corner : corners)
                {
                    _vertices.insert(_vertices.end(), {corner[0], corner[1], 0.f, corner[0], corner[1]});
                    _vertices.insert(_vertices.end(), matrix.begin(), matrix.end());
                    _vertices.insert(_vertices.end(), {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
                }
            }
            else
                for (const auto& corner : corners)
                {
                    const float px = corner[0] * kFloorSide;
                    const float py = corner[1] * kFloorSide;
                    const std::array<float, 4> place{sprite.x + c * px - s * py, sprite.y + s * px + c * py,
                                                      corner[0], corner[1]};
                    const auto* raw = reinterpret_cast<const uint8_t*>(place.data());
                    _bytes.insert(_bytes.end(), raw, raw + sizeof(place));
                    _bytes.insert(_bytes.end(), {255, 255, 255, 255});
                }
        }
        glBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
        if (fat)
        {
            const GLsizeiptr size = GLsizeiptr(_vertices.size() * sizeof(float));
            glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STREAM_DRAW);
            glBufferSubData(GL_ARRAY_BUFFER, 0, size, _vertices.data());
            const std::array<int, 12> components{3, 2, 4, 4, 4, 4, 3, 3, 3, 4, 4, 1};
            size_t offset = 0;
            for (GLuint i = 0; i < components.size(); ++i)
            {
                glEnableVertexAttribArray(i);
                glVertexAttribPointer(i, components[i], GL_FLOAT, GL_FALSE, 39 * 4,
                                      reinterpret_cast<const void*>(offset * 4));
                offset += size_t(components[i]);
            }
            glDrawElements(GL_TRIANGLES, GLsizei(_sprites.size() * 6), GL_UNSIGNED_INT, nullptr);
        }
        else
        {
            const GLsizeiptr size = GLsizeiptr(_bytes.size());
            glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STREAM_DRAW);
            glBufferSubData(GL_ARRAY_BUFFER, 0, size, _bytes.data());
            for (GLuint i = 0; i < 3; ++i)
                glEnableVertexAttribArray(i);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, nullptr);
            glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(8));
            glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<const void*>(16));
            glDrawElements(GL_TRIANGLES, GLsizei(_sprites.size() * 6), GL_UNSIGNED_SHORT, nullptr);
        }
    }

    int _flags = 0;
    SDL_Window* _window = nullptr;
    SDL_GLContext _context = nullptr;
    GLuint _program = 0;
    GLuint _texture = 0;
    GLuint _sceneTexture = 0;
    GLuint _depth = 0;
    GLuint _framebuffer = 0;
    GLuint _buffers[2] = {0, 0};
    std::array<float, 16> _projection{};
    std::vector<FloorSprite> _sprites;
    std::vector<float> _vertices;
    std::vector<uint8_t> _bytes;
    bool _ready = false;
};

void BM_SpriteFloor(benchmark::State& state)
{
    FloorScene scene(int(state.range(0)), int(state.range(1)));
    if (!scene.Ready())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    for (int i = 0; i < 20; ++i)
        scene.Frame();
    const double cpuBefore = FloorProcessCpuMs();
    for (auto _ : state)
        scene.Frame();
    state.counters["process_cpu_ms"] = (FloorProcessCpuMs() - cpuBefore) / double(state.iterations());
}
BENCHMARK(BM_SpriteFloor)
    ->ArgsProduct({{0, 1000, 10000}, {0, 1, 3, 4, 5, 7, 13, 15, 32, 47, 69}})
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
