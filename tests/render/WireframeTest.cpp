/*
 * Draws wireframes through the render manager into an offscreen target and reads the pixels back
 * to see which settings let an outline appear. Each drawing test sets the core variables, clears
 * and binds the target, draws, then probes single pixels or counts the drawn ones. The run mode
 * outranks the debug flags, and a forced outline outranks both. A separate test without any
 * drawing covers the parse hold, which gameplay mode masks.
 */
#include "render/RenderFixture.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Matrix.h"
#include "render/gl/Texture2D.h"
#include "support/ScopedCoreVars.h"

#include <GLES3/gl3.h>

using namespace krw;
using namespace rendertest;

namespace {

// Outlines drawn into a 32 x 32 target; the unit box scaled by 1.6 has its edges at
// columns and rows 3 and 28.
class WireframeTest : public RenderFixture
{
protected:
    WireframeTest() : RenderFixture(16, 16) {}

    void SetUp() override
    {
        RenderFixture::SetUp();
        CRenderMgr::CreateInstance();
        _target.setStorage(GL::TextureFormat::RGBA8, {32, 32});
        _framebuffer.attachColorTexture(0, _target);
    }

    // How many pixels of the target are not the black background.
    int DrawnPixels()
    {
        const GL::Image2D read = _framebuffer.read({0, 0, 32, 32});
        // Told by alpha alone: the background is cleared to alpha 0, so even an opaque black line
        // would count.
        int drawn = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                drawn += read.PixelAt(x, y)[3] != 0 ? 1 : 0;
        return drawn;
    }
    Rgba At(int x, int y) { return PixelFromTop(_framebuffer.read({0, 0, 32, 32}), x, y); }
    // Binding is part of clearing, so the outline drawn next lands in this target.
    void Clear() { _framebuffer.clearColor(0, {0, 0, 0, 0}).bind(); }

    // Half of 1.6 reaches 0.8 in clip space: (1 - 0.8) x 16 = 3.2 and (1 + 0.8) x 16 = 28.8, hence
    // pixels 3 and 28.
    const glm::mat4 _box = Matrix4::scaling({1.6f, 1.6f, 1.6f});
    GL::Texture2D _target;
    GL::Framebuffer _framebuffer{CoreMath::RectI{0, 0, 32, 32}};
};

TEST_F(WireframeTest, AForcedOutlineDrawsInItsColourWhateverTheFlags)
{
    // Switched off, so that only the forcing argument can make the outline appear.
    CoreHelper::CoreVars().debugDrawOutlines = false;
    Clear();
    Render().RenderWireframe(_box, CoreMath::Colour(0, 255, 0, 255), true);
    EXPECT_EQ(At(3, 16), Rgba({0, 255, 0, 255}));
    EXPECT_EQ(At(28, 16), Rgba({0, 255, 0, 255}));
    EXPECT_EQ(At(16, 3), Rgba({0, 255, 0, 255}));
    EXPECT_EQ(At(16, 16), Rgba({0, 0, 0, 0})) << "an outline, not a fill";
}

TEST_F(WireframeTest, InTheApplicationRunModeOnlyForcedOutlinesDraw)
{
    const struct
    {
        const char* what;
        std::function<void(CRenderMgr&)> draw;
    } cases[] = {
        {"unforced outline", [this](CRenderMgr& r) { r.RenderWireframe(_box, CoreMath::Colour(0, 255, 0, 255), false); }},
        {"collider quad", [this](CRenderMgr& r) { r.RenderColliderQuadWireframe(_box); }},
        {"collider sphere", [this](CRenderMgr& r) { r.RenderColliderSphereWireframe(_box); }},
    };
    // Both debug flags are on below, which leaves the run mode as the one reason for nothing to be
    // drawn.
    CoreHelper::CoreVars().runMode = 1;
    CoreHelper::CoreVars().debugDrawOutlines = true;
    CoreHelper::CoreVars().debugDrawColliders = true;
    for (const auto& c : cases)
    {
        Clear();
        c.draw(Render());
        EXPECT_EQ(DrawnPixels(), 0) << c.what;
    }
}

// Outside the application run mode (the editor's, which this program never starts in)
// the collider outlines show in magenta; the quad form leaves the depth test as
// use_depth_test says.
TEST_F(WireframeTest, ColliderOutlinesOutsideTheApplicationRunMode)
{
    CoreHelper::CoreVars().runMode = 3;
    CoreHelper::CoreVars().debugDrawColliders = true;
    for (bool useDepthTest : {true, false})
    {
        Vars().use_depth_test.pushCurVal() = useDepthTest;
        Clear();
        // Enabled before each draw, so in the false case the draw call itself must have switched
        // the test off.
        glEnable(GL_DEPTH_TEST);
        Render().RenderColliderQuadWireframe(_box);
        EXPECT_EQ(At(3, 16), Rgba({255, 0, 255, 255}));
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), useDepthTest ? GL_TRUE : GL_FALSE);
    }
    Clear();
    Render().RenderColliderSphereWireframe(Matrix4::scaling({0.8f, 0.8f, 0.8f}));
    EXPECT_GT(DrawnPixels(), 0);
    EXPECT_EQ(At(1, 1), Rgba({0, 0, 0, 0})) << "nothing outside the sphere";
    EXPECT_EQ(At(16, 16), Rgba({255, 0, 255, 255})) << "the equator crosses the centre";
}

TEST(ParseHoldTest, TheHoldIsNeverAskedForInGameplayMode)
{
    const struct
    {
        bool gameplay;
        bool flag;
        bool held;
    } cases[] = {
        {true, false, false},
        {true, true, false},
        {false, false, false},
        {false, true, true},
    };
    krwtest::ScopedCoreVars vars;
    for (const auto& c : cases)
    {
        // The hold is answered only when the flag is set and gameplay mode is off; setting the
        // flag in gameplay mode is allowed but masked.
        vars->gameplaymode = c.gameplay;
        CoreVars::SetParseHoldRequested(c.flag);
        EXPECT_EQ(CoreVars::IsParseHoldRequested(), c.held) << c.gameplay << " " << c.flag;
    }
    // Relies on the last row of the table, which leaves the flag set with gameplay mode off. The
    // first call therefore answers true and clears it, and the second answers false.
    EXPECT_TRUE(CoreVars::SetParseHoldRequested(false)) << "the setter answers the previous value";
    EXPECT_FALSE(CoreVars::SetParseHoldRequested(false));
}

} // namespace
