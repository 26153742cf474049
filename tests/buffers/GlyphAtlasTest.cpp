// The glyph atlas: bitmaps packed on pages without touching one another, and textboxes
// drawn from the pages with every pixel of the same textboxes drawn from each glyph's own
// texture, in fewer draw calls, also after new glyphs, a new size or a new scene size.

#include "buffers/TextboxScene.h"

#include "buffers/FaceBufferImpl.h"
#include "buffers/GlyphAtlas.h"
#include "components/ColourComponent.h"
#include "components/Transform.h"
#include "gamestate/SysVars.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "render/gl/Texture2D.h"
#include "support/OffscreenGL.h"
#include "support/ScopedCoreVars.h"
#include "text/Font.h"
#include "text/Glyph.h"
#include "text/NFace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spritetest {
namespace {

using namespace krw;

// ---- Packing ------------------------------------------------------------------------------

TEST(GlyphAtlasPackingTest, BitmapsLieWhereTheirCoordinatesSayWithEmptyTexelsBetweenThem)
{
    GlyphAtlas atlas;
    struct Placed
    {
        GlyphAtlas::Placement placement;
        CoreMath::Vector2<int> size;
        uint8_t value;
    };
    std::vector<Placed> placed;
    // Bitmaps of mixed sizes, each filled with its own value, until a second page opens.
    for (int i = 0; atlas.PageCount() < 2; ++i)
    {
        const CoreMath::Vector2<int> size{7 + (i * 13) % 60, 9 + (i * 7) % 50};
        const uint8_t value = uint8_t(1 + i % 250);
        const std::vector<uint8_t> bitmap(size_t(size.x) * size_t(size.y), value);
        const std::optional<GlyphAtlas::Placement> placement = atlas.Place(bitmap.data(), size);
        ASSERT_TRUE(placement) << i;
        placed.push_back({*placement, size, value});
    }
    const float side = float(GlyphAtlasPage::kSide);
    for (const Placed& p : placed)
    {
        // The corners of the unit quad sample the bitmap's corners.
        const std::array<float, 20>& v = p.placement.vertices;
        const int x = int(v[3] * side);
        const int y = int(v[4] * side);
        EXPECT_EQ(int(v[18] * side), x + p.size.x);
        EXPECT_EQ(int(v[19] * side), y + p.size.y);
        EXPECT_EQ(v[5], 0.f);
        EXPECT_EQ(v[6], 1.f);
        EXPECT_EQ(v[10], 1.f);
        EXPECT_EQ(v[11], 0.f);
        const GlyphAtlasPage& page = *p.placement.page;
        for (int ty = y; ty < y + p.size.y; ++ty)
            for (int tx = x; tx < x + p.size.x; ++tx)
                ASSERT_EQ(page.TexelAt(tx, ty), p.value) << tx << ", " << ty;
        // Nothing was written right of it or below it.
        if (x + p.size.x < GlyphAtlasPage::kSide)
        {
            for (int ty = y; ty < y + p.size.y; ++ty)
                ASSERT_EQ(page.TexelAt(x + p.size.x, ty), 0) << "right of " << x << ", " << y;
        }
        if (y + p.size.y < GlyphAtlasPage::kSide)
        {
            for (int tx = x; tx < x + p.size.x; ++tx)
                ASSERT_EQ(page.TexelAt(tx, y + p.size.y), 0) << "below " << x << ", " << y;
        }
    }
    EXPECT_GT(placed.size(), 100u);

    // Empty and oversized bitmaps stay off the pages.
    const std::vector<uint8_t> large(size_t(GlyphAtlas::kLargestSide + 1) * 4, 9);
    EXPECT_FALSE(atlas.Place(large.data(), {GlyphAtlas::kLargestSide + 1, 4}));
    EXPECT_FALSE(atlas.Place(large.data(), {4, GlyphAtlas::kLargestSide + 1}));
    EXPECT_FALSE(atlas.Place(large.data(), {0, 4}));
    EXPECT_EQ(atlas.PageCount(), 2u);
}

// The page's texel as its GL texture holds it.
int GlyphAtlasUploadedTexel(GlyphAtlasPage& page, int x, int y)
{
    GL::Texture2D* texture = page.GetGLTexture();
    if (!texture)
        return -1;
    GL::Framebuffer framebuffer({0, 0, GlyphAtlasPage::kSide, GlyphAtlasPage::kSide});
    framebuffer.attachColorTexture(0, *texture);
    const GL::Image2D texel = framebuffer.read({x, y, 1, 1});
    return texel.empty() ? -1 : int(texel.PixelAt(0, 0)[0]);
}

TEST(GlyphAtlasUploadTest, BitmapsPlacedLaterAndANewContextReachTheTexture)
{
    krwtest::ScopedCoreVars core{krwtest::AsCoreThread{}};
    GlyphAtlas atlas;
    const std::vector<uint8_t> first(6 * 5, 200);
    const std::vector<uint8_t> second(4 * 7, 90);
    const GlyphAtlas::Placement a = *atlas.Place(first.data(), {6, 5});
    const auto texelOf = [](const GlyphAtlas::Placement& p) {
        return CoreMath::Vector2<int>{int(p.vertices[3] * GlyphAtlasPage::kSide) + 1,
                                      int(p.vertices[4] * GlyphAtlasPage::kSide) + 1};
    };
    {
        krwtest::OffscreenGL gl;
        ASSERT_TRUE(gl.Ready()) << gl.Error();
        EXPECT_EQ(GlyphAtlasUploadedTexel(*a.page, texelOf(a).x, texelOf(a).y), 200);
        // Placed after the upload: the next request uploads it.
        const GlyphAtlas::Placement b = *atlas.Place(second.data(), {4, 7});
        ASSERT_EQ(b.page, a.page);
        EXPECT_EQ(GlyphAtlasUploadedTexel(*b.page, texelOf(b).x, texelOf(b).y), 90);
    }
    // A new context gets the whole page.
    krwtest::OffscreenGL gl;
    ASSERT_TRUE(gl.Ready()) << gl.Error();
    const GlyphAtlas::Placement c = *atlas.Place(second.data(), {4, 7});
    EXPECT_EQ(GlyphAtlasUploadedTexel(*a.page, texelOf(a).x, texelOf(a).y), 200);
    EXPECT_EQ(GlyphAtlasUploadedTexel(*c.page, texelOf(c).x, texelOf(c).y), 90);
    EXPECT_EQ(GlyphAtlasUploadedTexel(*a.page, texelOf(a).x + 10, texelOf(a).y), 0);
}

// ---- Drawing ------------------------------------------------------------------------------

class GlyphAtlasPictureTest : public TextboxScene
{
protected:
    void TearDown() override
    {
        CFaceBufferImpl::SetAtlasDrawing(true);
        Vars().imageDefaultQuality.setCurVal(ImageQuality::high);
        TextboxScene::TearDown();
    }

    struct Drawn
    {
        std::vector<uint8_t> pixels;
        int drawCalls = 0;
    };

    // One frame drawn from the atlas or from each glyph's own texture: the whole scene target
    // and the frame's draw calls.
    Drawn DrawnWith(bool atlas)
    {
        CFaceBufferImpl::SetAtlasDrawing(atlas);
        Frame();
        Drawn drawn;
        drawn.drawCalls = Render().GetFrameDrawCallCount();
        const CoreMath::RectI viewport = Render().GetFrameBuffer()->viewport();
        const GL::Image2D image = Render().GetFrameBuffer()->read({0, 0, viewport.w, viewport.h});
        drawn.pixels.assign(image.data().begin(), image.data().end());
        CFaceBufferImpl::SetAtlasDrawing(true);
        return drawn;
    }

    // The pixels that differ, and where the first one is.
    static int Differing(const Drawn& a, const Drawn& b, std::string& first)
    {
        int count = 0;
        for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4)
            if (!std::equal(a.pixels.begin() + i, a.pixels.begin() + i + 4, b.pixels.begin() + i) && count++ == 0)
                first = "pixel " + std::to_string(i / 4);
        return a.pixels.size() == b.pixels.size() ? count : -1;
    }

    // Pixels of the scene that are not the black background.
    static int Inked(const Drawn& drawn)
    {
        int count = 0;
        for (size_t i = 0; i + 3 < drawn.pixels.size(); i += 4)
            count += drawn.pixels[i] != 0 || drawn.pixels[i + 1] != 0 || drawn.pixels[i + 2] != 0;
        return count;
    }

    // The atlas frame against the frame from the glyphs' own textures.
    void ExpectSamePixels(const std::string& what, int* atlasCalls = nullptr, int* ownCalls = nullptr)
    {
        const Drawn own = DrawnWith(false);
        const Drawn atlas = DrawnWith(true);
        std::string first;
        EXPECT_EQ(Differing(own, atlas, first), 0) << what << ": first at " << first;
        EXPECT_GT(Inked(atlas), 500) << what;
        if (atlasCalls)
            *atlasCalls = atlas.drawCalls;
        if (ownCalls)
            *ownCalls = own.drawCalls;
    }
};

TEST_F(GlyphAtlasPictureTest, TextFromTheAtlasHasThePixelsOfEachGlyphsOwnTexture)
{
    auto textbox = AddTextbox(L"box", 40.f, 100.f, 1100, 500, 24, L"DejaVuSansMono.ttf");
    sTextbox& state = textbox->GetState();
    CTransform& transform = *state.FindComponent<CTransform>();
    const std::wstring text = L"The quick brown fox jumps over the lazy dog. 0123456789 {[(<>)]} ,;:!?";
    ASSERT_TRUE(textbox->ShowText(text, true, false, false));
    const int frameCalls = [&] {
        state.visible = false;
        Frame();
        state.visible = true;
        return Render().GetFrameDrawCallCount();
    }();

    struct Case
    {
        const char* name;
        float x, y;
        float degrees;
        float scalePercent;
        int32_t shadow;
        ImageQuality quality;
        float alpha;
        float colour0Stop;
        int32_t size;
    };
    const Case cases[] = {
        {"plain", 40.f, 100.f, 0.f, 100.f, 0, ImageQuality::high, 255.f, 1.f, 24},
        {"between pixels", 40.37f, 100.61f, 0.f, 100.f, 0, ImageQuality::high, 255.f, 1.f, 24},
        {"turned", 200.f, 150.f, 17.f, 100.f, 0, ImageQuality::high, 255.f, 1.f, 24},
        {"enlarged", 30.25f, 80.f, 0.f, 173.f, 0, ImageQuality::high, 255.f, 1.f, 24},
        {"shrunk and turned", 90.f, 300.f, -31.f, 61.f, 0, ImageQuality::high, 255.f, 1.f, 24},
        {"outline pass", 40.f, 100.f, 0.f, 100.f, 1, ImageQuality::high, 255.f, 1.f, 24},
        {"outline, turned, nearest", 300.5f, 120.f, 8.f, 131.f, 1, ImageQuality::low, 255.f, 1.f, 24},
        {"half transparent", 40.f, 100.f, 0.f, 100.f, 1, ImageQuality::high, 128.f, 1.f, 24},
        {"gradient fill", 40.f, 100.f, 0.f, 100.f, 0, ImageQuality::high, 255.f, 0.4f, 24},
        {"stop above 1", 40.f, 100.f, 0.f, 100.f, 0, ImageQuality::high, 255.f, 1.5f, 24},
        {"large size", 40.f, 100.f, 0.f, 100.f, 1, ImageQuality::high, 255.f, 1.f, 90},
        {"too large for a page", 40.f, 100.f, 0.f, 100.f, 0, ImageQuality::high, 255.f, 1.f, 160},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        transform.SetPositionXY(c.x, c.y);
        transform.SetRotation({0.f, 0.f, c.degrees});
        transform.SetScalePercent({c.scalePercent, c.scalePercent, 100.f});
        state.SetTextShadow(c.shadow, 2, {2, 2}, {10.f, 200.f, 60.f, 255.f});
        state.face_settings.setCharacterSize(c.size);
        FaceFillColour fill;
        fill.colour0 = {255.f, 240.f, 200.f, 255.f};
        fill.colour0_stop = c.colour0Stop;
        fill.colour1 = {40.f, 90.f, 255.f, 255.f};
        state.face_settings.setFillColor(fill);
        state.FindComponent<CColour>()->SetColour({255.f, 255.f, 255.f, c.alpha});
        Vars().imageDefaultQuality.setCurVal(c.quality);
        ASSERT_TRUE(textbox->ShowText(text, true, false, false));

        int atlasCalls = 0;
        int ownCalls = 0;
        ExpectSamePixels(c.name, &atlasCalls, &ownCalls);
        if (c.colour0Stop < 1.f)
        {
            // From the glyphs' own textures either way.
            EXPECT_EQ(atlasCalls, ownCalls);
            continue;
        }
        if (c.size == 24)
        {
            // All glyphs of the text, outlines and fills, share one page: one call.
            EXPECT_EQ(atlasCalls, frameCalls + 1);
            EXPECT_GT(ownCalls, frameCalls + 40);
        }
        else
        {
            // Several pages, and at 160 pixels glyphs too large for any.
            EXPECT_LT(atlasCalls, ownCalls);
        }
        bool offThePages = false;
        for (const auto& line : state.lines)
            for (const std::shared_ptr<NFace>& face : line)
                if (const Glyph* glyph = face->GetFaceBuffer().GetFillGlyph(); glyph && glyph->texture)
                    offThePages = offThePages || !glyph->atlasPage;
        EXPECT_EQ(offThePages, c.size == 160);
    }
    EXPECT_GT(state.face_settings.getFont()->GetAtlasPageCount(), 2u);
}

TEST_F(GlyphAtlasPictureTest, GlyphsAddedAfterThePageWasDrawnAreDrawnFromItToo)
{
    auto textbox = AddTextbox(L"box", 60.f, 200.f, 1100, 400, 28, L"DejaVuSansMono.ttf");
    sTextbox& state = textbox->GetState();
    state.SetTextShadow(1, 2, {3, 3}, {200.f, 30.f, 30.f, 255.f});
    ASSERT_TRUE(textbox->ShowText(L"abc", true, false, false));
    ExpectSamePixels("first text");

    // New characters go on the page already uploaded.
    ASSERT_TRUE(textbox->ShowText(L"xyz QWERTY 42 & more #%", true, false, false));
    ExpectSamePixels("new characters");

    // Appended bold text and a new size are new glyphs again.
    state.face_settings.setStyle(CFaceBuffer::kStyleBold);
    ASSERT_TRUE(textbox->ShowText(L" bold tail", false, false, false));
    ExpectSamePixels("appended with bold");
    state.face_settings.setCharacterSize(19);
    ASSERT_TRUE(textbox->ShowText(L"smaller: jumps over", true, false, false));
    ExpectSamePixels("new size");

    // A new scene size.
    ASSERT_TRUE(Render().Init(960, 540));
    ExpectSamePixels("scene of 960 x 540");
    EXPECT_EQ(Render().GetFrameBuffer()->viewport().w, 960);
    ASSERT_TRUE(Render().Init(kWidth, kHeight));
}

} // namespace
} // namespace spritetest
