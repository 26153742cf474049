// The flowing-image and nine-slice programs, drawn over small pictures into a target of
// their own and read back.

#include "buffers/SpriteBufferImpl.h"
#include "components/Mask.h"
#include "render/EffectScene.h"
#include "render/RenderMgr.h"
#include "render/effects/NShader_FlowCGImpl.h"
#include "render/effects/NShader_NineCGImpl.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "render/gl/Matrix.h"
#include "render/gl/Mesh.h"
#include "render/gl/Texture2D.h"
#include "buffers/Texture.h"
#include "gamestate/SysVars.h"

#include <gtest/gtest.h>

#include <vector>

using namespace krw;
using namespace effecttest;

namespace {

// Each test sets a program's uniforms first and then calls Draw, which leaves them as they are.
// Results come back top row first, so pixel (x, y) is element y * w + x.
class FlowNineProgramTest : public EffectScene
{
protected:
    void SetUp() override
    {
        EffectScene::SetUp();
        // Texel for texel: the mapped coordinates are read without blending neighbours.
        Vars().imageDefaultQuality.setCurVal(ImageQuality::low);
    }

    // The program over a target of w x h pixels, the quad covering it (top row at v = 1).
    std::vector<Rgba> Draw(NShader_SpriteImpl& program, Texture& texture, int w, int h)
    {
        // The target is local to the call, so two drawings can be compared without one showing
        // through the other.
        GL::Texture2D colour;
        colour.setStorage(GL::TextureFormat::RGBA8, {w, h});
        GL::Framebuffer framebuffer({0, 0, w, h});
        framebuffer.attachColorTexture(0, colour);
        framebuffer.clearColor(0, {0.f, 0.f, 0.f, 0.f}).bind();
        // Without blending the pixels read back are the program's own output, alpha included. The
        // mode outlives this call, so it is put back to alpha blending after the draw.
        CRenderMgr::ApplyBlendMode(BlendModes::BlendNone);
        const std::shared_ptr<GL::Mesh> quad = CSpriteBufferImpl::MakeQuadMesh(CSpriteBufferImpl::Vertices(1, 1, false, false));
        program.setUniform(program._colourUniform, glm::vec4(1.f));
        // Maps the unit square, y downwards, onto clip space: (0, 0) goes to (-1, 1), the top
        // left, and (1, 1) to (1, -1), the bottom right.
        program.setUniform(program._transformationProjectionMatrixUniform,
                           Matrix4::translation({-1.f, 1.f, 0.f}) * Matrix4::scaling({2.f, -2.f, 1.f}));
        program.bindTexture(*texture.GetGLTexture());
        program.draw(*quad);
        CRenderMgr::ApplyBlendMode(BlendModes::BlendAlpha);
        const GL::Image2D image = framebuffer.read({0, 0, w, h});
        std::vector<Rgba> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Rows are read from the bottom up, so the row is flipped: with h = 4, y = 0 takes
                // row 3.
                const uint8_t* p = image.PixelAt(x, h - 1 - y);
                pixels.emplace_back(p[0], p[1], p[2], p[3]);
            }
        // The framebuffer dies with this call, so the scene's own target has to be bound again for
        // whatever is drawn next.
        Render().BindForRendering();
        return pixels;
    }

    // Every pixel different: red counts columns, green rows.
    std::shared_ptr<Texture> Grid(const std::wstring& name, int w, int h)
    {
        // Seven columns or rows are the limit: the seventh gives 6 * 40 + 10 = 250, an eighth
        // would give 290 and no longer fit in a byte.
        return Picture(name, w, h, [](int x, int y) { return Rgba(x * 40 + 10, y * 40 + 10, 0, 255); });
    }

    // The plain cuts are fractions of the picture, the extended ones fractions of the drawn area;
    // the middle bands lie between them. The two counts say how often the picture's middle band
    // fits into the drawn one.
    static void SetCuts(NShader_NineCGImpl::Program& nine, int stretchType, glm::vec2 cutsU, glm::vec2 cutsV,
                        glm::vec2 extendedU, glm::vec2 extendedV, float timesU, float timesV)
    {
        nine.setUniform(nine.stretch_type, int32_t(stretchType));
        nine.setUniform(nine.x_cuts_u, cutsU);
        nine.setUniform(nine.y_cuts_v, cutsV);
        nine.setUniform(nine.x_cuts_u_in_extended, extendedU);
        nine.setUniform(nine.y_cuts_v_in_extended, extendedV);
        nine.setUniform(nine.original_times_in_extended_u, timesU);
        nine.setUniform(nine.original_times_in_extended_v, timesV);
    }
};

TEST_F(FlowNineProgramTest, TheFlowingImageWrapsItsOffset)
{
    const std::shared_ptr<Texture> grid = Grid(L"grid.png", 4, 4);
    NShader_FlowCGImpl::Program flow;
    ASSERT_TRUE(flow.IsLinked());
    flow.setUniform(flow.uv_offset, glm::vec2(0.f, 0.f));
    const std::vector<Rgba> still = Draw(flow, *grid, 4, 4);
    EXPECT_EQ(still[0], Rgba(10, 10, 0, 255)) << "the picture itself";
    flow.setUniform(flow.uv_offset, glm::vec2(1.f, 1.f));
    // An exact comparison works because the low quality set in SetUp reads single texels.
    EXPECT_EQ(Draw(flow, *grid, 4, 4), still) << "a whole turn is no turn";

    // A quarter back: column x shows the picture's column x - 1, the first its last.
    flow.setUniform(flow.uv_offset, glm::vec2(-0.25f, 0.f));
    const std::vector<Rgba> moved = Draw(flow, *grid, 4, 4);
    // (x + 3) % 4 is x - 1 with wrapping: column 0 expects column 3, column 1 expects column 0.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(moved[size_t(y * 4 + x)], still[size_t(y * 4 + (x + 3) % 4)]) << x << ", " << y;
}

TEST_F(FlowNineProgramTest, NineSliceAtThePicturesOwnSizeIsThePicture)
{
    const std::shared_ptr<Texture> grid = Grid(L"grid6.png", 6, 6);
    NShader_NineCGImpl::Program nine;
    ASSERT_TRUE(nine.IsLinked());
    // The reference goes through the flow program with no offset, so both sides pass the same
    // quad, matrix and read-back.
    const std::vector<Rgba> plain = [&] {
        NShader_FlowCGImpl::Program flow;
        flow.setUniform(flow.uv_offset, glm::vec2(0.f));
        return Draw(flow, *grid, 6, 6);
    }();
    for (int stretchType : {0, 1})
    {
        // Bands of two texels each way, with the same cuts in the picture and in the drawn area.
        // The mapping is then the identity, and stretching and repeating must agree.
        SetCuts(nine, stretchType, {2 / 6.f, 4 / 6.f}, {2 / 6.f, 4 / 6.f}, {2 / 6.f, 4 / 6.f}, {2 / 6.f, 4 / 6.f}, 1.f,
                1.f);
        EXPECT_EQ(Draw(nine, *grid, 6, 6), plain) << "stretch type " << stretchType;
    }
}

TEST_F(FlowNineProgramTest, ARepeatedMiddleBandShowsTheBandAgain)
{
    // Columns A | B C | D; drawn 8 wide with a middle band three times the picture's.
    const std::shared_ptr<Texture> row =
        Picture(L"row.png", 4, 1, [](int x, int) { return Rgba(x * 60 + 10, 0, 0, 255); });
    NShader_NineCGImpl::Program nine;
    // The outer columns keep one pixel each and six remain for the two-texel band, hence 3
    // repeats. The v cuts at 0 and 1 make the single row all middle band.
    SetCuts(nine, 1, {0.25f, 0.75f}, {0.f, 1.f}, {1 / 8.f, 7 / 8.f}, {0.f, 1.f}, 3.f, 1.f);
    const std::vector<Rgba> drawn = Draw(nine, *row, 8, 1);
    // Pixel 1 has its centre at 1.5 / 8, which is 1/12 into the middle band. Times 3 that is a
    // quarter of one repeat, so it falls on B (70); pixel 2 lands at three quarters, on C (130).
    const int expected[] = {10, 70, 130, 70, 130, 70, 130, 190};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(drawn[size_t(x)][0], expected[x]) << "column " << x;

    // Stretched instead, the band spreads over the six middle columns.
    SetCuts(nine, 0, {0.25f, 0.75f}, {0.f, 1.f}, {1 / 8.f, 7 / 8.f}, {0.f, 1.f}, 3.f, 1.f);
    const std::vector<Rgba> stretched = Draw(nine, *row, 8, 1);
    // The same pixel 1 now lies 1/12 into a single band. B holds up to the half, pixels 1 to 3,
    // and C takes pixels 4 to 6; the count of 3 has no effect here.
    const int spread[] = {10, 70, 70, 70, 130, 130, 130, 190};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(stretched[size_t(x)][0], spread[x]) << "column " << x;
}

TEST_F(FlowNineProgramTest, AMaskedNineSlice)
{
    // The white picture takes on the object's colour, so changing the colour alone tells the first
    // drawing from the second.
    auto target = Add(L"nine", Solid(L"white8.png", 8, 8, {255, 255, 255, 255}), 100, 100);
    target->Colour().SetColour(CoreMath::Colour(255.f, 0.f, 0.f, 255.f));
    Add(L"m", Solid(L"mask.png", 4, 8, {255, 255, 255, 255}), 100, 100, {0.f, 0.f, 1.f, 1.f}, NType::mask,
        spritetest::kOmitBuffer);
    NShader_NineCGImpl::Program nine;
    SetCuts(nine, 0, {0.25f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.75f}, 1.f, 1.f);
    // This frame comes before the mask is named, so the whole target is drawn red.
    Frame();
    ASSERT_EQ(At(106, 104), Rgba(255, 0, 0, 255));
    // Drawn again in green over the red picture, through the mask over its left half.
    target->Mask().mask_name = L"m";
    Render().BindForRendering();
    NShader_NineCGImpl::MaskValues values;
    // The mask goes into the program's uniforms before the draw that uses it. The object is known
    // only by name so far, so this call also has to find it.
    nine.set_mask_variables(*target, target->Mask(), values);
    target->Colour().SetColour(CoreMath::Colour(0.f, 255.f, 0.f, 255.f));
    target->Buffer().RenderWithTextures(*target, {&nine});
    EXPECT_EQ(At(101, 104), Rgba(0, 255, 0, 255)) << "inside the mask";
    // The mask covers columns 100 to 103. At 106 the second drawing must add nothing under alpha
    // blending, so the red of the first frame is still there.
    EXPECT_EQ(At(106, 104), Rgba(255, 0, 0, 255)) << "outside: the first drawing stays";
}

} // namespace
