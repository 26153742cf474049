/*
 * Draws whole frames through the render manager on an offscreen GL context and compares pixels of
 * the scene target and of the window with colours worked out by hand. The usual order is
 * StartRender with the application size, then clear colours and quads, then a frame and a
 * read-back. The fixture class fixes the window size and StartRender the application size, so the
 * two together decide the scale and the bars. Later tests cover a failed or missing Init, the
 * targets a new Init replaces and the post shaders, for which a small inverting program and effect
 * are defined here.
 */
#include "buffers/Texture.h"
#include "components/ShaderCtrl.h"
#include "render/RenderFixture.h"
#include "render/NShader.h"
#include "render/ShaderSpriteImpl.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Texture2D.h"
#include "support/FailedCheckRecorder.h"

#include <GLES3/gl3.h>

using namespace krw;
using namespace rendertest;

namespace {

// Channels run from 0 to 255, the same range as Rgba, so an opaque clear with one of these reads
// back as the same numbers.
const CoreMath::Colour kBlue{0.f, 0.f, 255.f, 255.f};
const CoreMath::Colour kGreen{0.f, 255.f, 0.f, 255.f};
const CoreMath::Colour kRed{255.f, 0.f, 0.f, 255.f};

// Needs no GL context: ComputeLetterbox is called without an object and gets nothing but the two
// sizes.
TEST(LetterboxTest, TheSceneIsScaledUniformlyAndCentred)
{
    const struct
    {
        float window[2];
        float app[2];
        // The smaller of the two ratios, so that the whole scene fits: for 1000x1000 over 800x600
        // the ratios are 1.25 and 1.67, and 1.25 is taken.
        float m;
        // Offsets in window pixels, half of what the scaled scene leaves free. 1000 - 600 * 1.25 =
        // 250 gives an oy of 125; a window height of 1001 leaves 251, and 125.5 is cut to 125.
        int32_t ox;
        int32_t oy;
    } cases[] = {
        {{1920, 1080}, {1280, 720}, 1.5f, 0, 0},   // same ratio: no bars
        {{1000, 1000}, {800, 600}, 1.25f, 0, 125}, // bars at top and bottom
        {{1000, 600}, {800, 600}, 1.0f, 100, 0},   // bars left and right
        {{1280, 720}, {1280, 720}, 1.0f, 0, 0},
        {{1000, 1001}, {800, 600}, 1.25f, 0, 125}, // the half pixel is dropped
    };
    for (const auto& c : cases)
    {
        const CRenderMgr::Letterbox box =
            CRenderMgr::ComputeLetterbox(c.window[0], c.window[1], c.app[0], c.app[1]);
        EXPECT_FLOAT_EQ(box.m, c.m) << c.window[0] << "x" << c.window[1];
        EXPECT_EQ(box.ox, c.ox) << c.window[0] << "x" << c.window[1];
        EXPECT_EQ(box.oy, c.oy) << c.window[0] << "x" << c.window[1];
    }
}

// With an 800x600 application the scale in this square window is 1.25. The game area is then
// 1000x750 and takes window rows 125 to 874, with a bar of 125 rows above and below.
class BarsTest : public RenderFixture
{
protected:
    BarsTest() : RenderFixture(1000, 1000) {}
};

TEST_F(BarsTest, BarsKeepTheWindowColourAndTheGameAreaShowsTheScene)
{
    ASSERT_TRUE(StartRender(800, 600));
    Vars().windowClearColour.pushCurVal() = kBlue;
    Vars().clear.pushCurVal() = kGreen;
    EXPECT_TRUE(Render().Render());

    const GL::Image2D window = ReadWindow();
    // Both sides of each edge are sampled, 124 and 125, 874 and 875, so a game area shifted by a
    // single row fails. Columns 0 and 999 show that there are no bars at the sides.
    for (int row : {0, 124, 125, 500, 874, 875, 999})
    {
        const bool bar = row < 125 || row > 874;
        for (int x : {0, 500, 999})
            EXPECT_EQ(PixelFromTop(window, x, row), bar ? Rgba({0, 0, 255, 255}) : Rgba({0, 255, 0, 255}))
                << "row " << row << " column " << x;
    }
}

// A translucent scene pixel blends over the game area's backing; where the window's clear
// already left the backing's colour, the window shows exactly what a backing drawn again
// over it shows.
TEST_F(BarsTest, TheGameAreaIsTheSameWhetherTheWindowColourIsTheBackingsOrNot)
{
    ASSERT_TRUE(StartRender(800, 600));
    // Covers the left half of the scene: application columns 0 to 399 become window columns 0 to
    // 499 at scale 1.25. The alpha of 128 is what lets the backing show through.
    AddQuad(L"translucent", 0, 0, 400, 600, CoreMath::Colour(255.f, 0.f, 0.f, 128.f), BlendModes::BlendNone);
    const CoreMath::Colour backings[] = {
        {100.f, 100.f, 100.f, 255.f},
        {0.f, 0.f, 0.f, 255.f},
        {10.f, 200.f, 30.f, 255.f},
    };
    for (const CoreMath::Colour& backing : backings)
    {
        // In the first frame both colours equal the backing; the second frame changes the window
        // colour alone. A difference inside the game area can then only come from how the backing
        // got there.
        Vars().clear.setCurVal(backing);
        Vars().windowClearColour.setCurVal(backing);
        ASSERT_TRUE(Render().Render());
        const GL::Image2D same = ReadWindow();
        Vars().windowClearColour.setCurVal(kBlue);
        ASSERT_TRUE(Render().Render());
        const GL::Image2D own = ReadWindow();
        const Rgba backingPixel(int(backing.r), int(backing.g), int(backing.b), 255);
        // Row 50 lies in the top bar, which follows the window colour, so here the two frames have
        // to differ.
        EXPECT_EQ(PixelFromTop(same, 500, 50), backingPixel) << "bar, backing " << backingPixel;
        EXPECT_EQ(PixelFromTop(own, 500, 50), Rgba({0, 0, 255, 255})) << "bar, backing " << backingPixel;
        // Columns 499 and 500 are the last one of the quad and the first one beside it; rows 125
        // and 874 are the outermost rows of the game area.
        for (int x : {0, 250, 499, 500, 999})
            for (int row : {125, 500, 874})
                EXPECT_EQ(PixelFromTop(same, x, row), PixelFromTop(own, x, row))
                    << "column " << x << " row " << row << ", backing " << backingPixel;
        // Guards the comparison above: two frames that both lost the quad would be equal as well.
        EXPECT_NE(PixelFromTop(same, 250, 500), backingPixel) << "the translucent quad shows";
        EXPECT_EQ(PixelFromTop(same, 750, 500), backingPixel);
    }
}

// The filtering of the scene texture follows the scale: nearest at exactly 1, otherwise
// linear only with the high default image quality.
TEST_F(BarsTest, TheBlitFilterFollowsTheScaleAndTheImageQuality)
{
    const struct
    {
        int window[2];
        int app[2];
        ImageQuality quality;
        GLint mag;
        GLint min;
    } cases[] = {
        {{960, 540}, {640, 360}, ImageQuality::high, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
        {{960, 540}, {640, 360}, ImageQuality::low, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
        {{640, 360}, {640, 360}, ImageQuality::high, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
        {{640, 360}, {640, 360}, ImageQuality::low, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
        {{1000, 1000}, {800, 600}, ImageQuality::high, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(StartRender(c.app[0], c.app[1]));
        // The scale follows this viewport and not the fixture's 1000x1000 window: 960 / 640 gives
        // 1.5, 640 / 640 gives 1. It is set after StartRender because that call creates the
        // manager asked for here.
        Render().GetDefaultFramebuffer().setViewport({0, 0, c.window[0], c.window[1]});
        Vars().imageDefaultQuality.pushCurVal() = c.quality;
        Render().Render();
        // 0 is none of the filter values, so a query that writes nothing cannot pass as a match.
        GLint mag = 0;
        GLint min = 0;
        // glGetTexParameteriv reads the texture bound to the active unit, so the scene texture has
        // to be bound before the two queries.
        Render().GetRenderTexture()->bind(0);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        EXPECT_EQ(mag, c.mag) << c.window[0] << " over " << c.app[0] << " quality " << int(c.quality);
        EXPECT_EQ(min, c.min) << c.window[0] << " over " << c.app[0] << " quality " << int(c.quality);
    }
}

// With a 64x48 application the scale is 1 and there are no bars, so a pixel has the same
// coordinates in the scene and in the window.
class FrameTest : public RenderFixture
{
protected:
    FrameTest() : RenderFixture(64, 48) {}
};

TEST_F(FrameTest, ObjectsAreDrawnIntoTheSceneAndCounted)
{
    ASSERT_TRUE(StartRender(64, 48));
    Vars().clear.pushCurVal() = kGreen;
    AddQuad(L"a", 0, 0, 32, 48, kRed);
    AddQuad(L"b", 32, 0, 32, 48, kBlue);
    // Would paint white over both other quads if it were drawn. Destroyed before the first frame,
    // it must leave neither pixels nor an entry in the counts by name.
    std::shared_ptr<NQuadObj> gone = AddQuad(L"gone", 0, 0, 64, 48, CoreMath::Colour(255, 255, 255, 255));
    gone->Destroy();
    EXPECT_TRUE(Render().Render());

    const GL::Image2D scene = ReadScene();
    EXPECT_EQ(PixelFromTop(scene, 5, 5), Rgba({255, 0, 0, 255}));
    EXPECT_EQ(PixelFromTop(scene, 40, 40), Rgba({0, 0, 255, 255}));
    EXPECT_EQ(Render().GetRenderCallCount(), 2);
    // at() throws for a name that was not counted, which fails the test as well.
    EXPECT_EQ(Render().GetRenderCallCountByName().at(L"a"), 1);
    EXPECT_EQ(Render().GetRenderCallCountByName().count(L"gone"), 0u);
    // The window shows the same picture at scale 1.
    EXPECT_EQ(PixelFromTop(ReadWindow(), 5, 5), Rgba({255, 0, 0, 255}));
}

// A false result from Render does not mean that the window was left alone: with allow_render off
// the scene pass is skipped, but the blit to the window still runs.
TEST_F(FrameTest, WithoutAllowRenderTheSceneKeepsItsPictureAndTheWindowIsDrawnAgain)
{
    ASSERT_TRUE(StartRender(64, 48));
    Vars().clear.pushCurVal() = kGreen;
    std::shared_ptr<NQuadObj> quad = AddQuad(L"a", 0, 0, 16, 16, kRed);
    ASSERT_TRUE(Render().Render());

    Vars().allow_render.pushCurVal() = false;
    // Both changes would show in a redrawn scene: pixel 2, 2 would turn green and pixel 40, 40
    // blue.
    Vars().clear.pushCurVal() = kBlue;
    quad->colour = kGreen;
    EXPECT_FALSE(Render().Render());
    const GL::Image2D scene = ReadScene();
    EXPECT_EQ(PixelFromTop(scene, 2, 2), Rgba({255, 0, 0, 255})) << "not redrawn";
    EXPECT_EQ(PixelFromTop(scene, 40, 40), Rgba({0, 255, 0, 255})) << "not cleared";

    // The window is cleared and gets the old picture again.
    Render().GetDefaultFramebuffer().clear({1, 1, 1, 1});
    // The window was overwritten just before, so red at 2, 2 can only come from this call copying
    // the kept scene once more. Its result is already known to be false.
    Render().Render();
    EXPECT_EQ(PixelFromTop(ReadWindow(), 2, 2), Rgba({255, 0, 0, 255}));
}

TEST_F(FrameTest, ANewResolutionGivesNewTargetsAndDropsThePostShaders)
{
    ASSERT_TRUE(StartRender(64, 48));
    Render().GetPostShaderCtrl()->ClearShaders();
    // Holding the old controller keeps it alive. Its address cannot be reused for the new one,
    // which makes the comparison of the pointers below reliable.
    const std::shared_ptr<CShaderCtrl> before = Render().GetPostShaderCtrl();

    ASSERT_TRUE(StartRender(32, 16));
    EXPECT_EQ(Render().GetRenderTexture()->size(), (CoreMath::Vector2<int>{32, 16}));
    // The viewport has to follow the texture: one left at 64x48 would draw most of the scene
    // outside the 32x16 target.
    EXPECT_EQ(Render().GetFrameBuffer()->viewport().w, 32);
    EXPECT_EQ(Render().GetFrameBuffer()->viewport().h, 16);
    ASSERT_TRUE(Render().GetPostShaderCtrl());
    EXPECT_NE(Render().GetPostShaderCtrl(), before);
    EXPECT_TRUE(Render().GetPostShaderCtrl()->GetShaders().empty());
    EXPECT_EQ(Render().GetScreenshot()->GetSize(), (CoreMath::Vector2<int>{32, 16}));
}

// A size GL cannot give a target fails Init with the check. The targets made for it are
// not kept: stored, the scene texture without storage would show black in every frame.
TEST_F(FrameTest, AFailedInitKeepsThePreviousTargetsAndTheNextFrameStillDraws)
{
    ASSERT_TRUE(StartRender(64, 48));
    // These three are compared by identity: after the failed Init the getters must return the very
    // same objects, not new ones of equal size.
    const std::shared_ptr<GL::Texture2D> texture = Render().GetRenderTexture();
    const std::shared_ptr<GL::Framebuffer> frameBuffer = Render().GetFrameBuffer();
    const std::shared_ptr<CShaderCtrl> postShaders = Render().GetPostShaderCtrl();
    Vars().clear.pushCurVal() = kGreen;

    krwtest::FailedCheckRecorder checks;
    // 1 << 20 asks for a width of 1048576 pixels, for which GL refuses the storage; the
    // framebuffer is then incomplete and the status check fails.
    EXPECT_FALSE(Render().Init(1 << 20, 48));
    ASSERT_FALSE(checks.Texts().empty());
    // rfind with position 0 can match only at the start of the text, so the result is 0 or npos.
    EXPECT_EQ(checks.Texts()[0].rfind(L"FAILED CHECK: check_framebuffer_status(*frame_buffer) ", 0), 0u);
    EXPECT_NE(checks.Texts()[0].find(L"FUNCTION:Init"), std::wstring::npos);
    EXPECT_EQ(Render().GetRenderTexture(), texture);
    EXPECT_EQ(Render().GetFrameBuffer(), frameBuffer);
    EXPECT_EQ(Render().GetPostShaderCtrl(), postShaders);

    // The GL errors of the refused storage are reported by the next status check; the
    // frame draws into the previous targets.
    Render().Render();
    // No frame was drawn before the failed Init, so the green must come from the frame just
    // rendered.
    EXPECT_EQ(PixelFromTop(ReadWindow(), 10, 10), Rgba({0, 255, 0, 255}));
}

// Init makes both targets at the new size, so a frame and a reader find them made.
TEST_F(FrameTest, InitMakesTheTargetsAtTheNewSize)
{
    ASSERT_TRUE(StartRender(64, 48));
    ASSERT_TRUE(Render().GetRenderTexture());
    EXPECT_EQ(Render().GetRenderTexture()->size(), (CoreMath::Vector2<int>{64, 48}));
    ASSERT_TRUE(Render().GetFrameBuffer());

    ASSERT_TRUE(StartRender(32, 16));
    EXPECT_EQ(Render().GetRenderTexture()->size(), (CoreMath::Vector2<int>{32, 16}));
    Vars().clear.pushCurVal() = kGreen;
    // Fills half of the 32 pixel width, so column 4 lies in the quad and column 24 shows the clear
    // colour. The scene reads back as 32x16 although the window stays at 64x48.
    AddQuad(L"a", 0, 0, 16, 16, kRed);
    krwtest::FailedCheckRecorder checks;
    EXPECT_TRUE(Render().Render());
    EXPECT_TRUE(checks.Texts().empty());
    const GL::Image2D scene = ReadScene();
    EXPECT_EQ(scene.size(), (CoreMath::Vector2<int>{32, 16}));
    EXPECT_EQ(PixelFromTop(scene, 4, 4), Rgba({255, 0, 0, 255}));
    EXPECT_EQ(PixelFromTop(scene, 24, 4), Rgba({0, 255, 0, 255}));
}

TEST_F(FrameTest, RenderBeforeInitReportsAndDrawsNothing)
{
    // Without Init the instance has neither a framebuffer nor a scene texture. Render and
    // ClearRender each stop at the check for the two and return false, which makes the two
    // reports.
    CRenderMgr::CreateInstance();
    krwtest::FailedCheckRecorder checks;
    EXPECT_FALSE(Render().Render());
    EXPECT_FALSE(Render().ClearRender());
    ASSERT_EQ(checks.Texts().size(), 2u);
    for (const std::wstring& text : checks.Texts())
        EXPECT_NE(text.find(L"FAILED CHECK: _frame_buffer && _rendertex"), std::wstring::npos) << text;

    // Nothing to read yet: the empty picture does not load, and the texture comes back all the same.
    checks.Clear();
    const std::shared_ptr<Texture> shot = Render().GetScreenshot();
    ASSERT_TRUE(shot);
    // The pointer alone does not tell a caller that there was no picture; the size of 0x0 does.
    EXPECT_EQ(shot->GetSize(), (CoreMath::Vector2<int>{0, 0}));
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_TRUE(checks.Texts()[0].starts_with(L"FAILED CHECK: ret.loadFromData(std::move(image)) \n"));
    EXPECT_NE(checks.Texts()[0].find(L"FUNCTION:GetScreenshot\n"), std::wstring::npos);
}

// A post shader's program: the scene's colours inverted.
class InvertProgram : public NShader_SpriteImpl
{
public:
    InvertProgram()
    {
        // v_texCoords and v_colour have to match the outputs of the shared vertex source in name
        // and type, or the program does not link. Alpha passes the inversion unchanged: with a
        // white v_colour, opaque red (1, 0, 0) becomes (0, 1, 1).
        BuildSpriteProgram(SharedVertexSource(), R"(precision mediump float;
uniform sampler2D textureData;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    vec4 t = texture(textureData, v_texCoords.xy);
    FragColor = vec4(vec3(1.0) - t.rgb, t.a) * v_colour;
}
)");
        // The sampler reads unit 0, the unit bindTexture binds to, so the two numbers have to
        // change together.
        setUniform(uniformLocation("textureData"), int32_t(0));
    }
    NShader_SpriteImpl& bindTexture(GL::Texture2D& texture) override
    {
        texture.bind(0);
        return *this;
    }
};

// A post effect around the program it is given. With a null program it counts as inactive, and
// varsUpdated shows whether and how often a frame used the effect.
class TestEffect : public NShader
{
public:
    explicit TestEffect(std::shared_ptr<NShader_SpriteImpl> program) : NShader(L"test_effect")
    {
        _impl = std::move(program);
    }
    bool Update(float) override { return false; }
    void UpdateShaderVars() override { ++varsUpdated; }
    int varsUpdated = 0;
};

class PostShaderTest : public RenderFixture
{
protected:
    PostShaderTest() : RenderFixture(100, 100) {}
};

TEST_F(PostShaderTest, TheFirstActiveEffectColoursTheGameAreaButNotTheScreenshot)
{
    ASSERT_TRUE(StartRender(100, 50)); // bars of 25 rows above and below
    Vars().windowClearColour.pushCurVal() = kBlue;
    Vars().clear.pushCurVal() = kGreen;
    // Scene rows 0 to 9 land on window rows 25 to 34. Row 30 therefore samples the quad, row 60
    // the clear colour and row 10 the upper bar.
    AddQuad(L"top", 0, 0, 100, 10, kRed);
    auto inactive = std::make_shared<TestEffect>(nullptr);
    auto effect = std::make_shared<TestEffect>(std::make_shared<InvertProgram>());
    // The inactive effect goes in first, so the frame has to pass over it to reach the inverting
    // one.
    ASSERT_TRUE(Render().GetPostShaderCtrl()->SetShader(inactive, {}));
    ASSERT_TRUE(Render().GetPostShaderCtrl()->AddShader(effect));
    ASSERT_TRUE(Render().Render());

    const GL::Image2D window = ReadWindow();
    EXPECT_EQ(PixelFromTop(window, 50, 10), Rgba({0, 0, 255, 255})) << "bar";
    EXPECT_EQ(PixelFromTop(window, 50, 30), Rgba({0, 255, 255, 255})) << "red, inverted";
    EXPECT_EQ(PixelFromTop(window, 50, 60), Rgba({255, 0, 255, 255})) << "green, inverted";
    EXPECT_EQ(effect->varsUpdated, 1);

    // The screenshot is the scene target: application size, no bars, no post shader, the
    // last row the top of the scene.
    std::shared_ptr<Texture> shot = Render().GetScreenshot();
    ASSERT_EQ(shot->GetSize(), (CoreMath::Vector2<int>{100, 50}));
    // OpenGL ES cannot read a texture's pixels directly, so the screenshot is attached to a
    // framebuffer of its own and read through that.
    GL::Framebuffer reader({0, 0, 100, 50});
    reader.attachColorTexture(0, *shot->GetGLTexture());
    const GL::Image2D pixels = reader.read({0, 0, 100, 50});
    // Row 49 is the top of the 50 rows and holds the quad's plain red, row 0 the plain green;
    // inverted colours here would mean that the post shader had reached the scene target.
    const uint8_t* top = pixels.PixelAt(50, 49);
    const uint8_t* bottom = pixels.PixelAt(50, 0);
    EXPECT_EQ(Rgba({top[0], top[1], top[2], top[3]}), Rgba({255, 0, 0, 255}));
    EXPECT_EQ(Rgba({bottom[0], bottom[1], bottom[2], bottom[3]}), Rgba({0, 255, 0, 255}));
}

TEST_F(PostShaderTest, OnlyInactiveEffectsLeaveThePlainBlit)
{
    ASSERT_TRUE(StartRender(100, 100));
    Vars().clear.pushCurVal() = kGreen;
    // The list is not empty, yet it holds nothing to draw with. The window must still get its
    // picture, in the scene's own colours.
    ASSERT_TRUE(Render().GetPostShaderCtrl()->SetShader(std::make_shared<TestEffect>(nullptr), {}));
    ASSERT_TRUE(Render().Render());
    EXPECT_EQ(PixelFromTop(ReadWindow(), 50, 50), Rgba({0, 255, 0, 255}));
}

} // namespace
