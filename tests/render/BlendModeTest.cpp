/*
 * Checks blend modes at three levels: as values that are compared and looked up by name, as state
 * sent to GL, and as colours in drawn pixels. The value test runs without the GL fixture. The
 * cache tests subtract a counter read before the calls from one read after, so earlier
 * applications do not matter. The drawing tests clear a small texture to a known background, apply
 * a mode, draw one quad over it and read the pixels back.
 */
#include "buffers/SquareColouredImpl.h"
#include "render/BlendMode.h"
#include "render/RenderFixture.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Matrix.h"
#include "render/gl/Texture2D.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace krw;
using namespace rendertest;

namespace {

// FromName yields an optional: the lookup is case-sensitive, so "blendalpha" gives nullopt just as
// the empty name does, and callers must test the result before using it.
TEST(BlendModeValueTest, PresetsConstructorsAndEquality)
{
    EXPECT_EQ(BlendMode(), BlendModes::BlendAlpha);
    // The three-value constructor repeats its values for alpha, which makes it equal to the
    // six-value form with both halves alike.
    EXPECT_EQ(BlendMode(1, 1, 0x8006), BlendMode(1, 1, 0x8006, 1, 1, 0x8006));
    EXPECT_NE(BlendModes::BlendAdd, BlendModes::BlendScreen);
    const struct
    {
        const wchar_t* name;
        std::optional<BlendMode> mode;
    } cases[] = {
        {L"BlendAlpha", BlendMode(0x302, 0x303, 0x8006, 0x1, 0x303, 0x8006)},
        {L"BlendAdd", BlendMode(0x302, 0x1, 0x8006, 0x1, 0x1, 0x8006)},
        {L"BlendMultiply", BlendMode(0x306, 0x0, 0x8006, 0x306, 0x0, 0x8006)},
        {L"BlendNone", BlendMode(0x1, 0x0, 0x8006, 0x1, 0x0, 0x8006)},
        {L"BlendScreen", BlendMode(0x302, 0x1, 0x8006, 0x302, 0x303, 0x8006)},
        {L"blendalpha", std::nullopt},
        {L"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlendModes::FromName(c.name), c.mode) << std::wstring(c.name).size();
}

class BlendTest : public RenderFixture
{
protected:
    BlendTest() : RenderFixture(16, 16) {}
};

// How many times GL is told a blend state for a sequence of modes applied in a fresh
// context.
TEST_F(BlendTest, TheCacheReachesGLOnlyForAChange)
{
    // Differs from BlendAdd in one field, so a cache that compared just the colour half would
    // wrongly skip the second application.
    BlendMode alphaEquationOnly = BlendModes::BlendAdd;
    alphaEquationOnly.alphaEquation = 0x800A; // FUNC_SUBTRACT
    const struct
    {
        const char* what;
        std::vector<BlendMode> modes;
        uint64_t applications;
    } cases[] = {
        {"the first call applies even the initial mode", {BlendModes::BlendAlpha}, 1},
        {"the same mode twice", {BlendModes::BlendAdd, BlendModes::BlendAdd}, 1},
        {"alpha, add, alpha", {BlendModes::BlendAlpha, BlendModes::BlendAdd, BlendModes::BlendAlpha}, 3},
        {"only the alpha equation differs", {BlendModes::BlendAdd, alphaEquationOnly}, 2},
        {"a three-value mode equals its six-value form",
         {BlendMode(1, 1, 0x8006), BlendMode(1, 1, 0x8006, 1, 1, 0x8006)}, 1},
    };
    for (const auto& c : cases)
    {
        // Forgetting the cached mode makes the first call of a case count even when the previous
        // case ended on the same mode. The counter is read afterwards and compared as a
        // difference.
        CRenderMgr::ResetBlendModeCache();
        const uint64_t before = CRenderMgr::GetBlendModeApplications();
        for (const BlendMode& mode : c.modes)
            CRenderMgr::ApplyBlendMode(mode);
        EXPECT_EQ(CRenderMgr::GetBlendModeApplications() - before, c.applications) << c.what;
        GLint equationAlpha = 0;
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equationAlpha);
        // Reads GL itself, not the cache: a counted application that failed to pass on the alpha
        // equation would show up here.
        EXPECT_EQ(equationAlpha, c.modes.back().alphaEquation) << c.what;
        EXPECT_TRUE(glIsEnabled(GL_BLEND)) << c.what;
    }
}

TEST_F(BlendTest, ANewContextIsToldTheModeAgain)
{
    CRenderMgr::ApplyBlendMode(BlendModes::BlendAdd);
    const uint64_t before = CRenderMgr::GetBlendModeApplications();
    // The new context starts with GL's own defaults, so a mode remembered from the first context
    // would be wrong in it.
    krwtest::OffscreenGL second;
    ASSERT_TRUE(second.Ready());
    CRenderMgr::ApplyBlendMode(BlendModes::BlendAdd);
    EXPECT_EQ(CRenderMgr::GetBlendModeApplications(), before + 1);
    GLint source = 0;
    // GL's initial destination factor is zero, so reading one shows that BlendAdd reached the
    // second context.
    glGetIntegerv(GL_BLEND_DST_RGB, &source);
    EXPECT_EQ(source, GL_ONE);
}

// A 4 x 4 target and the coloured quad drawn over all of it.
class BlendDrawTest : public BlendTest
{
protected:
    void SetUp() override
    {
        BlendTest::SetUp();
        target.setStorage(GL::TextureFormat::RGBA8, {4, 4});
        framebuffer.attachColorTexture(0, target);
    }

    GL::Texture2D target;
    // Declared after the texture it attaches, so it is destroyed before it.
    GL::Framebuffer framebuffer{CoreMath::RectI{0, 0, 4, 4}};
    CSquareColouredImpl quad;
    // The unit square onto the whole viewport.
    const glm::mat4 fill = Matrix4::translation({-1.f, -1.f, 0.f}) * Matrix4::scaling({2.f, 2.f, 1.f});
};

// One quad of colour (200, 100, 50, 128) over the background (100, 150, 200, 200) in each
// preset; the target holds what the preset's factors give, within 1.
TEST_F(BlendDrawTest, EachPresetCombinesAsItsFactorsSay)
{
    // Channels scaled to 0..1, the range in which GL blends.
    const double s[4] = {200 / 255.0, 100 / 255.0, 50 / 255.0, 128 / 255.0};
    const double d[4] = {100 / 255.0, 150 / 255.0, 200 / 255.0, 200 / 255.0};
    using Formula = std::function<double(int channel)>;
    // An RGBA8 target cannot hold more than 1. BlendAdd needs this for alpha: 128 + 200 = 328 is
    // stored as 255.
    const auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const struct
    {
        const wchar_t* preset;
        Formula rgb;
        Formula alpha;
    } cases[] = {
        {L"BlendAlpha", [&](int i) { return s[i] * s[3] + d[i] * (1 - s[3]); },
         [&](int) { return s[3] + d[3] * (1 - s[3]); }},
        {L"BlendAdd", [&](int i) { return clamp(s[i] * s[3] + d[i]); }, [&](int) { return clamp(s[3] + d[3]); }},
        {L"BlendMultiply", [&](int i) { return s[i] * d[i]; }, [&](int) { return s[3] * d[3]; }},
        {L"BlendNone", [&](int i) { return s[i]; }, [&](int) { return s[3]; }},
        {L"BlendScreen", [&](int i) { return clamp(s[i] * s[3] + d[i]); },
         [&](int) { return s[3] * s[3] + d[3] * (1 - s[3]); }},
    };
    for (const auto& c : cases)
    {
        // Clearing is not blended, so the background is exact whatever mode the previous case left
        // behind.
        framebuffer.clearColor(0, glm::vec4(d[0], d[1], d[2], d[3])).bind();
        CRenderMgr::ApplyBlendMode(*BlendModes::FromName(c.preset));
        quad.Draw(fill, CoreMath::Colour(200, 100, 50, 128));
        const GL::Image2D read = framebuffer.read({0, 0, 4, 4});
        // For BlendAlpha, red is 200 * 128/255 + 100 * 127/255 = 150.2, expected as 150, and alpha
        // is 128 + 200 * 127/255 = 227.6, expected as 228.
        const Rgba expected{int(std::lround(c.rgb(0) * 255)), int(std::lround(c.rgb(1) * 255)),
                            int(std::lround(c.rgb(2) * 255)), int(std::lround(c.alpha(3) * 255))};
        EXPECT_TRUE(Near(PixelFromTop(read, 1, 1), expected))
            << std::wstring(c.preset).size() << " got " << PixelFromTop(read, 1, 1) << " expected " << expected;
    }
}

// The coloured quad writes its colour as given; a transparent one under alpha blending
// changes nothing.
TEST_F(BlendDrawTest, TheColouredQuadDrawsItsColour)
{
    const struct
    {
        BlendMode mode;
        CoreMath::Colour colour;
        Rgba expected;
    } cases[] = {
        {BlendModes::BlendNone, {255, 0, 0, 128}, {255, 0, 0, 128}},
        {BlendModes::BlendAlpha, {0, 0, 0, 0}, {51, 102, 153, 204}},
    };
    for (const auto& c : cases)
    {
        // These fractions times 255 are 51, 102, 153 and 204, whole numbers, which is why the
        // pixels below can be compared exactly.
        framebuffer.clearColor(0, {0.2f, 0.4f, 0.6f, 0.8f}).bind();
        CRenderMgr::ApplyBlendMode(c.mode);
        quad.Draw(fill, c.colour);
        const GL::Image2D read = framebuffer.read({0, 0, 4, 4});
        // Walks the 4 x 4 target row by row, i % 4 being the column and i / 4 the row, so a quad
        // that missed an edge would fail.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(PixelFromTop(read, i % 4, i / 4), c.expected) << i;
    }
}

} // namespace
