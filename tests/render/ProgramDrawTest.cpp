/*
 * Runs the sprite animation and glyph programs on a tiny off-screen target and compares single
 * pixels with tables of expected colours. A case clears colour and depth, binds small textures,
 * sets the uniforms, draws the quad and reads the result back. Where a table expects no colour,
 * the fragment must have been discarded and the background must still be there. The transition
 * test also draws a second quad behind the first to see whether depth was written. That quad
 * paints over the target, so the pixel under test has to be read before it.
 */
#include "buffers/SquareColouredImpl.h"
#include "render/RenderFixture.h"
#include "render/ShaderGlyphImpl.h"
#include "render/ShaderSpriteAnimationImpl.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Matrix.h"
#include "render/gl/Mesh.h"
#include "render/gl/Renderbuffer.h"
#include "render/gl/Texture2D.h"

#include <GLES3/gl3.h>
#include <glm/gtc/matrix_transform.hpp>

#include <functional>
#include <optional>
#include <vector>

using namespace krw;
using namespace rendertest;

namespace {

// Draws the engine's programs over a 4 x 4 target: a full-viewport quad whose texture
// coordinates run from (0, 0) at the bottom left to (1, 1) at the top right.
class ProgramDrawTest : public RenderFixture
{
protected:
    ProgramDrawTest() : RenderFixture(16, 16) {}

    void SetUp() override
    {
        RenderFixture::SetUp();
        _target.setStorage(GL::TextureFormat::RGBA8, {4, 4});
        _depth.setStorage(GL::RenderbufferFormat::DepthComponent32F, {4, 4});
        _framebuffer.attachColorTexture(0, _target).attachDepthRenderbuffer(_depth);
        const std::vector<float> strip{-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, -1, 1, 0, 0, 1, 1, 1, 0, 1, 1};
        GL::Buffer vertices;
        vertices.setData(std::span<const float>(strip));
        _quad.addVertexBuffer(std::move(vertices), 20, {{0, 3, 0}, {1, 2, 12}}).setCount(4);
    }

    // Clears to the background and depth 1, with the depth test on (less-or-equal).
    void Clear()
    {
        // Dividing by 255 makes the 8-bit target hold 10, 20, 30 and 40, the values of
        // kBackground, and the unusual alpha helps to tell an untouched pixel from a drawn one.
        _framebuffer.clearColor(0, {10 / 255.f, 20 / 255.f, 30 / 255.f, 40 / 255.f}).clearDepth(1.f).bind();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        // With blending off the target keeps the program's output as it is, alpha included, so a
        // transparent fragment that was written differs from a discarded one.
        CRenderMgr::ApplyBlendMode(BlendModes::BlendNone);
    }

    // After a draw at depth 0.5: a white quad at depth 0.75 shows only where the draw left
    // no depth behind.
    bool DepthLeftUntouched(int x, int rowFromTop)
    {
        CSquareColouredImpl probe;
        // Clip z 0.5 becomes depth 0.5 * 0.5 + 0.5 = 0.75, while the tested quad at z 0 lands on
        // 0.5. Under less-or-equal, 0.75 passes against the cleared 1 and fails against 0.5. The
        // matrix stretches a unit square over the range -1 to 1, which covers the target.
        probe.Draw(Matrix4::translation({-1.f, -1.f, 0.5f}) * Matrix4::scaling({2.f, 2.f, 1.f}),
                   CoreMath::Colour(255, 255, 255, 255));
        return PixelFromTop(Read(), x, rowFromTop) == Rgba({255, 255, 255, 255});
    }

    GL::Image2D Read() { return _framebuffer.read({0, 0, 4, 4}); }

    // A texture of rows given bottom-up, nearest sampling.
    static std::shared_ptr<GL::Texture2D> MakeTexture(int w, int h, const std::vector<uint8_t>& rgba)
    {
        auto texture = std::make_shared<GL::Texture2D>();
        texture->setStorage(GL::TextureFormat::RGBA8, {w, h})
            .setSubImage({0, 0}, GL::Image2D(GL::PixelFormat::RGBA8Unorm, {w, h}, rgba, 4))
            .setMinificationFilter(GL::SamplerFilter::Nearest)
            .setMagnificationFilter(GL::SamplerFilter::Nearest)
            .setWrapping(GL::SamplerWrapping::ClampToEdge);
        return texture;
    }
    static std::shared_ptr<GL::Texture2D> Solid(Rgba c)
    {
        return MakeTexture(1, 1, {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])});
    }

    GL::Texture2D _target;
    GL::Renderbuffer _depth;
    GL::Framebuffer _framebuffer{CoreMath::RectI{0, 0, 4, 4}};
    GL::Mesh _quad{GL::MeshPrimitive::TriangleStrip};
};

const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kClearRed{255, 0, 0, 0};
const Rgba kClearBlue{0, 0, 255, 0};
const Rgba kBackground{10, 20, 30, 40};

TEST_F(ProgramDrawTest, SpriteTransitionsTable)
{
    NShader_SpriteAnimationImpl sprite;
    ASSERT_TRUE(sprite.IsLinked());
    // glm takes columns, so this maps u to 0.5 * u + 0.5 and leaves v alone. Pixel 1 has its
    // centre at u = 0.375, which becomes 0.6875 and falls on the second, green texel of the
    // two-texel sheet.
    const glm::mat3 rightHalf = glm::mat3(glm::vec3(0.5f, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0.5f, 0, 1));
    // The half-way fade expects 85 and 170, one and two thirds of 255, so it is not a plain
    // average. Laying blue at 0.5 over red at 0.5 leaves 0.5 and 0.25, and dividing by their sum
    // 0.75 gives those same shares. In the wipe the next image shows where rule red / 255 is at
    // most the fraction: 255 passes at 1 but not at 0.5.
    const struct
    {
        // In the labels "dest" is the first texture and "src" or "next" the second: fraction 0
        // shows the first alone and fraction 1 the next.
        const char* what;
        Rgba first;
        Rgba next;
        float fraction;
        std::optional<uint8_t> ruleRed; // the alpha-rule wipe with a rule of this red
        std::optional<Rgba> expected;   // none: discarded
        bool sheet = false;             // first texture: a two-frame sheet, its right frame chosen
    } cases[] = {
        {"cross-fade at 0 shows dest only", kRed, kBlue, 0.f, {}, kRed},
        {"cross-fade at 1 shows src only", kRed, kBlue, 1.f, {}, kBlue},
        {"two opaque images stay opaque", kRed, kBlue, 0.5f, {}, Rgba{85, 0, 170, 255}},
        {"transparent in both is discarded", kClearRed, kClearBlue, 0.5f, {}, std::nullopt},
        {"rule red equal to the fraction shows next", kRed, kBlue, 1.f, uint8_t(255), kBlue},
        {"rule red 0 at fraction 0 shows next", kRed, kBlue, 0.f, uint8_t(0), kBlue},
        {"rule red above the fraction shows dest", kRed, kBlue, 0.5f, uint8_t(255), kRed},
        {"the wipe does not discard", kClearRed, kClearBlue, 1.f, uint8_t(0), kClearBlue},
        {"a texture matrix selects one frame of a sheet", kRed, kBlue, 0.f, {}, Rgba{0, 255, 0, 255}, true},
    };
    for (const auto& c : cases)
    {
        Clear();
        const auto first = c.sheet ? MakeTexture(2, 1, {255, 0, 0, 255, 0, 255, 0, 255}) : Solid(c.first);
        const auto next = Solid(c.next);
        // Bound in the cross-fade cases too, where the flag set from has_value() turns the wipe
        // off. A rule red of 0 is therefore not the same as no rule.
        const auto rule = Solid({c.ruleRed.value_or(0), 0, 0, 255});
        first->bind(NShader_SpriteAnimationImpl::kUnitFirst);
        next->bind(NShader_SpriteAnimationImpl::kUnitNext);
        rule->bind(NShader_SpriteAnimationImpl::kUnitAlphaTransition);
        sprite.setUniform(sprite._colourUniform, glm::vec4(1.f));
        sprite.setUniform(sprite._transformationProjectionMatrixUniform, glm::mat4(1.f));
        sprite.setUniform(sprite.time_passed_fraction, c.fraction);
        sprite.setUniform(sprite.texture_use_alpha_transition, c.ruleRed.has_value());
        sprite.setUniform(sprite.textureMatrix_texture_first, c.sheet ? rightHalf : glm::mat3(1.f));
        sprite.setUniform(sprite.texture_use_alpha_mask, int32_t(0));
        sprite.draw(_quad);
        const Rgba got = PixelFromTop(Read(), 1, 1);
        if (c.expected)
        {
            EXPECT_TRUE(Near(got, *c.expected, 2)) << c.what << ": " << got;
            EXPECT_FALSE(DepthLeftUntouched(1, 1)) << c.what << ": depth written";
        }
        else
        {
            EXPECT_EQ(got, kBackground) << c.what;
            EXPECT_TRUE(DepthLeftUntouched(1, 1)) << c.what << ": no depth written";
        }
    }
}

// The mask step through the uniforms: a target covering the 4 x 4 viewport, a mask over
// its left half (mask image 2 x 4 target pixels, opaque).
TEST_F(ProgramDrawTest, SpriteMasksThroughTheUniforms)
{
    NShader_SpriteAnimationImpl sprite;
    ASSERT_TRUE(sprite.IsLinked());
    // Target pixels (0..4, y downwards) to clip space.
    const glm::mat4 targetWvp =
        Matrix4::orthographicProjection({4.f, -4.f}, -1.f, 1.f) * Matrix4::translation({-2.f, -2.f, 0.f});
    // Multiply writes white with alpha 0 outside the mask, and inverse keeps the red but drops its
    // alpha to 0 inside it. Neither discards, or the background colour would show instead.
    const struct
    {
        const char* what;
        int32_t mode;
        int leftAlpha;
        Rgba right;
    } cases[] = {
        {"multiply: outside the mask vanishes", 1, 255, {255, 255, 255, 0}},
        {"inverse: outside the mask stays", 2, 0, kRed},
    };
    const auto red = Solid(kRed);
    const auto mask = Solid({255, 255, 255, 255});
    for (const auto& c : cases)
    {
        Clear();
        red->bind(NShader_SpriteAnimationImpl::kUnitFirst);
        red->bind(NShader_SpriteAnimationImpl::kUnitNext);
        mask->bind(NShader_SpriteAnimationImpl::kUnitAlphaMask);
        sprite.setUniform(sprite._colourUniform, glm::vec4(1.f));
        sprite.setUniform(sprite._transformationProjectionMatrixUniform, glm::mat4(1.f));
        sprite.setUniform(sprite.time_passed_fraction, 0.f);
        sprite.setUniform(sprite.texture_use_alpha_transition, false);
        sprite.setUniform(sprite.textureMatrix_texture_first, glm::mat3(1.f));
        sprite.setUniform(sprite.texture_use_alpha_mask, c.mode);
        sprite.setUniform(sprite.target_size, glm::vec2(4.f, 4.f));
        sprite.setUniform(sprite.target_wvp_matrix, targetWvp);
        // The mask shares the target's matrix, so the inverse leads from clip space back to mask
        // pixels with the same top left origin. Column 1 has its centre at clip x -0.25, which is
        // pixel 1.5 and inside the width of 2; column 2 is at 2.5 and outside.
        sprite.setUniform(sprite.inverse_mask_wvp_matrix, Matrix4::inverted(targetWvp));
        sprite.setUniform(sprite.mask_size, glm::vec2(2.f, 4.f));
        sprite.setUniform(sprite.mask_alpha, 1.f);
        sprite.draw(_quad);
        const GL::Image2D read = Read();
        for (int row = 0; row < 4; ++row)
        {
            EXPECT_EQ(PixelFromTop(read, 1, row), (Rgba{255, 0, 0, c.leftAlpha})) << c.what << " row " << row;
            EXPECT_EQ(PixelFromTop(read, 2, row), c.right) << c.what << " row " << row;
        }
    }
}

TEST_F(ProgramDrawTest, GlyphFillTable)
{
    NShader_GlyphImpl glyph;
    ASSERT_TRUE(glyph.IsLinked());
    // Row centres from the bottom sit at v = 0.125, 0.375, 0.625, 0.875.
    const auto gradient = [](int rowFromBottom) {
        const double v = (rowFromBottom + 0.5) / 4.0;
        // Red fades out and blue comes in going up: the bottom row has v = 0.125 and gives 223, 0,
        // 32, while the top row has 0.875 and gives 32, 0, 223.
        return Rgba{int(std::lround(255 * (1 - v))), 0, int(std::lround(255 * v)), 255};
    };
    const struct
    {
        const char* what;
        float stop;
        uint8_t coverage;
        std::function<std::optional<Rgba>(int)> expected; // by row from the bottom; none: discarded
    } cases[] = {
        {"stop 1 fills with the vertex colour", 1.f, 255, [](int) { return std::optional<Rgba>(kRed); }},
        {"stop 0 spans the gradient over the whole height", 0.f, 255,
         [&](int row) { return std::optional<Rgba>(gradient(row)); }},
        {"coverage multiplies the alpha", 1.f, 128, [](int) { return std::optional<Rgba>(Rgba{255, 0, 0, 128}); }},
        {"no coverage is discarded", 1.f, 0, [](int) { return std::optional<Rgba>(); }},
    };
    for (const auto& c : cases)
    {
        Clear();
        // A one-texel font gives the whole quad the same coverage, so differences between rows can
        // come from the gradient alone.
        GL::Texture2D font;
        font.setStorage(GL::TextureFormat::R8, {1, 1})
            .setSubImage({0, 0}, GL::Image2D(GL::PixelFormat::R8Unorm, {1, 1}, {c.coverage}, 1))
            .setMinificationFilter(GL::SamplerFilter::Nearest)
            .setMagnificationFilter(GL::SamplerFilter::Nearest);
        font.bind(NShader_GlyphImpl::kUnitFont);
        glyph.setUniform(glyph._colourUniform, glm::vec4(1.f, 0.f, 0.f, 1.f));
        glyph.setUniform(glyph._transformationProjectionMatrixUniform, glm::mat4(1.f));
        glyph.setUniform(glyph.colour0_stop, c.stop);
        glyph.setUniform(glyph.colour1, glm::vec4(0.f, 0.f, 1.f, 1.f));
        glyph.draw(_quad);
        const GL::Image2D read = Read();
        for (int row = 0; row < 4; ++row)
        {
            // PixelAt counts rows from the bottom, which matches the argument of expected, so
            // PixelFromTop is not used here.
            const uint8_t* p = read.PixelAt(1, row);
            const Rgba got{p[0], p[1], p[2], p[3]};
            const std::optional<Rgba> expected = c.expected(row);
            EXPECT_TRUE(Near(got, expected.value_or(kBackground), 2))
                << c.what << " row " << row << ": " << got << " expected " << expected.value_or(kBackground);
        }
    }
}

} // namespace
