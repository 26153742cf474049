// Glyph objects drawn through their face buffers into the scene and read back: what is
// drawn, where the outline pass lands, the fill gradient, and the shared quad.

#include "buffers/FaceScene.h"

#include "buffers/BufferMgr.h"
#include "buffers/FaceBuffer.h"
#include "buffers/FaceBufferImpl.h"
#include "buffers/Texture.h"
#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "render/RenderMgr.h"
#include "text/Font.h"
#include "text/Glyph.h"

#include <gtest/gtest.h>

#include <cmath>

namespace spritetest {
namespace {

using namespace krw;

const Rgba kBlack{0, 0, 0, 255};

// A glyph's coverage as its texture holds it, top row first; read before the first draw,
// since the upload drops the CPU copy.
struct Coverage
{
    int w = 0;
    int h = 0;
    std::vector<uint8_t> pixels;
    // Row-major lookup without a range check; callers test the coordinates first, as the outline
    // test does with its inside flag.
    int At(int x, int y) const { return pixels[size_t(y) * size_t(w) + size_t(x)]; }
};

// Returns an empty 0 x 0 coverage when the glyph has no texture or the texture has no CPU image,
// which the size assertions in the tests then catch. Only the first byte of each pixel is taken.
Coverage CoverageOf(const Glyph& glyph)
{
    Coverage c;
    if (!glyph.texture)
        return c;
    std::optional<GL::Image2D> image = glyph.texture->GetImageData();
    if (!image)
        return c;
    c.w = image->size().x;
    c.h = image->size().y;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            c.pixels.push_back(*image->PixelAt(x, y));
    return c;
}

// The debug outline shows outside the application run mode with its flag on.
class ScopedDebugOutlines
{
public:
    // The initialiser list saves both settings before the body overwrites them.
    ScopedDebugOutlines()
        : _runMode(CoreHelper::CoreVars().runMode), _outlines(CoreHelper::CoreVars().debugDrawOutlines)
    {
        CoreHelper::CoreVars().runMode = 0;
        CoreHelper::CoreVars().debugDrawOutlines = true;
    }
    // Runs on an early return from a failed ASSERT too, so the changed run mode does not leak into
    // later tests.
    ~ScopedDebugOutlines()
    {
        CoreHelper::CoreVars().runMode = _runMode;
        CoreHelper::CoreVars().debugDrawOutlines = _outlines;
    }

private:
    int32_t _runMode;
    bool _outlines;
};

class FaceBufferDrawTest : public FaceScene
{
protected:
    // Counts the debug outline's pixels. Each Near result adds 0 or 1, and white glyph pixels are
    // left out because their blue is 255 and not 0.
    int CountYellow(const CoreMath::RectI& rect)
    {
        int count = 0;
        for (int y = rect.y; y < rect.y + rect.h; ++y)
            for (int x = rect.x; x < rect.x + rect.w; ++x)
                count += Near(At(x, y), Rgba(225, 225, 0, 255), 2);
        return count;
    }
};

TEST_F(FaceBufferDrawTest, WhatDrawsAndWhatMakesTheOutlineCall)
{
    std::shared_ptr<Font> font = GetFont(L"/fonts/dejavusans.ttf");
    ASSERT_NE(font, nullptr);
    ScopedDebugOutlines outlines;
    struct Case
    {
        const char* name;
        char32_t c;
        float alphaFactor255; // the host's reveal alpha
        float fillAlpha;
        // Whether the face buffer has a fill glyph after the frame. A space has one although it
        // draws nothing; tab, line feed and NUL have none.
        bool fetches;
        // Whether the renderer counted a draw call under the face's name, which needs a visible
        // glyph and a fill alpha above 0.
        bool counted;
        // Whether yellow pixels appear. The two alpha cases differ here: a host alpha of 0 stops
        // the outline as well, while a fill alpha of 0 stops only the glyph.
        bool outlineCall;
        bool drawsGlyph;
    };
    const Case cases[] = {
        {"tab", U'\t', 255, 255, false, false, false, false},
        {"line feed", U'\n', 255, 255, false, false, false, false},
        {"NUL", 0, 255, 255, false, false, false, false},
        {"space", U' ', 255, 255, true, false, false, false},
        {"alpha factor 0", U'H', 0, 255, true, false, false, false},
        {"fill alpha 0 at factor 1", U'H', 255, 0, true, false, true, false},
        {"a letter", U'H', 255, 255, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<NFaceHost> host = AddHost(L"host");
        std::shared_ptr<NFace> face = MakeFace(font, c.c, 48, 200.f, 200.f);
        FaceFillColour fill;
        // Both ends of the gradient get the alpha, since either one alone would leave part of the
        // glyph visible.
        fill.colour0.a = c.fillAlpha;
        fill.colour1.a = c.fillAlpha;
        face->GetFaceBuffer().setFillColor(fill);
        host->faces.push_back(face);
        host->alpha = int32_t(c.alphaFactor255);
        Frame();
        EXPECT_EQ(face->GetFaceBuffer().GetFillGlyph() != nullptr, c.fetches);
        const auto& counts = Render().GetRenderCallCountByName();
        std::wstring key = L"face_";
        // The character is appended with push_back so that NUL becomes a real sixth character of
        // the key; appended as a C string it would vanish and leave just the prefix.
        key.push_back(wchar_t(c.c));
        EXPECT_EQ(counts.count(key) != 0, c.counted);
        // Covers x 150 to 269 and y 140 to 259, around the face's position at 200, 200.
        const CoreMath::RectI box{150, 140, 120, 120};
        EXPECT_EQ(CountYellow(box) > 0, c.outlineCall);
        // White glyph pixels (the debug outline is yellow).
        int white = 0;
        // Only exact white counts, so the antialiased edges, which are grey over the black scene,
        // do not matter.
        for (int y = box.y; y < box.y + box.h; ++y)
            for (int x = box.x; x < box.x + box.w; ++x)
                white += At(x, y) == Rgba(255, 255, 255, 255);
        EXPECT_EQ(white > 0, c.drawsGlyph);
        // Each case has its own host, which must be gone before the next frame or its letter would
        // be counted for the following case.
        host->Destroy();
    }
}

TEST_F(FaceBufferDrawTest, TheOutlinePassIsMovedByItsOffset)
{
    std::shared_ptr<Font> font = GetFont(L"/fonts/dejavusans.ttf");
    ASSERT_NE(font, nullptr);
    const Glyph& fillGlyph = font->getGlyph(U'H', 48, false, 0.f);
    const Glyph& outlineGlyph = font->getGlyph(U'H', 48, false, 2.f);
    const Coverage fill = CoverageOf(fillGlyph);
    const Coverage outline = CoverageOf(outlineGlyph);
    ASSERT_GT(fill.w, 2);
    // The outline bitmap has to be the wider one; otherwise the two cases would compare against
    // the same shape.
    ASSERT_GT(outline.w, fill.w);

    const int px = 300, py = 200;
    struct Case
    {
        const char* name;
        bool shadow;
        const Coverage* coverage;
        // Scene position for texture pixel 0, 0. The outline gets 300 - 2 + 3 - 1 = 300, the fill
        // 300 - 1 = 299, so a lost or doubled offset shows up as a shifted picture.
        int originX; // where the texture's top-left pixel (the border) lands
        int originY;
        Rgba colour;
    };
    const Case cases[] = {
        // The outline bitmap starts at (-2, -2) moved by (3, 3): (1, 1); its texture one before.
        {"outline", true, &outline, px + 1 - 1, py + 1 - 1, Rgba(255, 0, 0, 255)},
        {"fill", false, &fill, px - 1, py - 1, Rgba(255, 255, 255, 255)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<NFaceHost> host = AddHost(L"host");
        std::shared_ptr<NFace> face = MakeFace(font, U'H', 48, float(px), float(py));
        CFaceBuffer& buffer = face->GetFaceBuffer();
        // The outline settings are made in both cases. In the fill case the host never runs the
        // outline pass, which shows that these settings do not move the fill.
        buffer.setOutlineThickness(2.f);
        buffer.setOutlineOffset({3, 3});
        buffer.setOutlineColor({255.f, 0.f, 0.f, 255.f});
        if (c.shadow)
        {
            // The outline pass alone: the fill is transparent.
            FaceFillColour clear;
            clear.colour0.a = 0.f;
            buffer.setFillColor(clear);
        }
        host->faces.push_back(face);
        host->shadow = c.shadow;
        Frame();
        int wrong = 0;
        // The scan goes two pixels beyond the texture on each side, where black is expected, so
        // that a glyph drawn too large or spilling over is noticed.
        for (int y = -2; y < c.coverage->h + 2; ++y)
            for (int x = -2; x < c.coverage->w + 2; ++x)
            {
                const bool inside = x >= 0 && y >= 0 && x < c.coverage->w && y < c.coverage->h;
                const int k = inside ? c.coverage->At(x, y) : 0;
                // The colour over black, scaled by coverage: red at coverage 128 gives 255 * 128 /
                // 255 = 128. The tolerance of 2 takes up rounding in the blend.
                const Rgba want(c.colour[0] * k / 255, c.colour[1] * k / 255, c.colour[2] * k / 255, 255);
                const Rgba got = At(c.originX + x, c.originY + y);
                // The count rises only for a pixel that is off, because && evaluates the increment
                // last. All such pixels are counted but only the first three are printed.
                if (!Near(got, want, 2) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << got << " want " << want;
            }
        EXPECT_EQ(wrong, 0);
        host->Destroy();
    }
}

TEST_F(FaceBufferDrawTest, TheFillBlendsFromColour0AtTheStopToColour1AtTheBottom)
{
    std::shared_ptr<Font> font = GetFont(L"/fonts/dejavusans.ttf");
    ASSERT_NE(font, nullptr);
    // The full block covers its whole box.
    const Glyph& block = font->getGlyph(0x2588, 48, false, 0.f);
    const Coverage coverage = CoverageOf(block);
    ASSERT_GT(coverage.h, 20);
    std::shared_ptr<NFaceHost> host = AddHost(L"host");
    std::shared_ptr<NFace> face = MakeFace(font, 0x2588, 48, 400.f, 100.f);
    // Red down to the stop at half the height, then a blend to blue at the bottom edge.
    face->GetFaceBuffer().setFillColor({{255.f, 0.f, 0.f, 255.f}, 0.5f, {0.f, 0.f, 255.f, 255.f}});
    host->faces.push_back(face);
    Frame();

    const int x = coverage.w / 2;
    int full = 0;
    // Leaves out the first and last row, which are the texture's border.
    for (int row = 1; row < coverage.h - 1; ++row)
    {
        const int k = coverage.At(x, row);
        full += k == 255;
        // Samples at the pixel's centre. In a texture 50 rows high, row 37 gives v = 37.5 / 50 =
        // 0.75 and t = 0.5, so full coverage expects red 128 and blue 128. Rows above the stop
        // have t = 0 and stay red.
        const float v = (float(row) + 0.5f) / float(coverage.h);
        const float t = v > 0.5f ? (v - 0.5f) / 0.5f : 0.f;
        const Rgba want(int(std::lround(255.f * (1.f - t) * float(k) / 255.f)), 0,
                        int(std::lround(255.f * t * float(k) / 255.f)), 255);
        // The texture starts one pixel left of and above the face's position because of its
        // border.
        const Rgba got = At(400 - 1 + x, 100 - 1 + row);
        EXPECT_TRUE(Near(got, want, 2)) << "row " << row << ": " << got << " want " << want;
    }
    // Without this check an empty glyph would pass, since coverage 0 makes black the expected
    // colour in every row.
    EXPECT_GT(full, coverage.h / 2) << "the block covers its box";
}

TEST_F(FaceBufferDrawTest, AReadFadeAdvancesByTheUpdateFrameOnEveryDraw)
{
    std::shared_ptr<Font> font = GetFont(L"/fonts/dejavusans.ttf");
    ASSERT_NE(font, nullptr);
    std::shared_ptr<NFaceHost> host = AddHost(L"host");
    std::shared_ptr<NFace> face = MakeFace(font, U'H', 48, 200.f, 200.f);
    face->SetReadTransition({0, 1000.f, 0.f});
    face->StartReadTransition();
    CTimeMgr& time = CTimeMgr::GetInstance();
    // An update frame of 300 ms, then a draw 100 ms later: the render delta is 400 ms, the
    // fade takes the update frame's 300.
    Frame();
    time.AddUpdateFrame();
    _engine.Harness().clock.AdvanceMs(300);
    time.AddUpdateFrame();
    // The face joins the host only now, so the frame drawn above has not advanced its fade.
    host->faces.push_back(face);
    _engine.Harness().clock.AdvanceMs(100);
    Frame();
    EXPECT_FLOAT_EQ(face->GetReadTransition()->time_passed_ms, 300.f);

    // A second draw within the same update frame adds it again.
    _engine.Harness().clock.AdvanceMs(50);
    Frame();
    // 300 + 300 = 600, although the clock moved on by only 50 ms: the step depends on the update
    // frame and not on the time between draws.
    EXPECT_FLOAT_EQ(face->GetReadTransition()->time_passed_ms, 600.f);

    // A frame in which the face is not drawn leaves its fade where it is.
    host->faces.clear();
    Frame();
    host->faces.push_back(face);
    EXPECT_FLOAT_EQ(face->GetReadTransition()->time_passed_ms, 600.f);
    // With the host alpha at 255 the fade alone decides: 1 - 600 / 1000 = 0.4.
    EXPECT_NEAR(face->GetDrawAlpha(255), 1.f - 600.f / 1000.f, 1e-5);

    // The fade stops at its length.
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(face->GetReadTransition()->time_passed_ms, 1000.f);
    EXPECT_FLOAT_EQ(face->GetDrawAlpha(255), 0.f);
}

TEST_F(FaceBufferDrawTest, FacesShareOneQuad)
{
    std::shared_ptr<Font> font = GetFont(L"/fonts/dejavusans.ttf");
    ASSERT_NE(font, nullptr);
    std::shared_ptr<NFaceHost> host = AddHost(L"host");
    host->faces = {MakeFace(font, U'A', 32, 10.f, 10.f), MakeFace(font, U'B', 32, 40.f, 10.f)};
    // Only the second face gets an outline thickness, so it is the one whose outline quad is
    // checked below. The host's shadow flag is needed as well, or the outline pass would not run.
    host->faces[1]->GetFaceBuffer().setOutlineThickness(1.f);
    host->shadow = true;
    Frame();
    const std::shared_ptr<CFaceBufferImpl>& quad = host->faces[0]->GetFaceBuffer().GetFillImpl();
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(host->faces[1]->GetFaceBuffer().GetFillImpl(), quad);
    EXPECT_EQ(host->faces[1]->GetFaceBuffer().GetOutlineImpl(), quad);
    // A release of the buffer manager keeps the quad the faces hold.
    CBufferMgr::GetInstance().ReleaseUnusedResources(true);
    // Had the release dropped the shared quad, this request would create another one at a
    // different address.
    EXPECT_EQ(CBufferMgr::GetInstance().GetFaceBufferImpl(), quad);
}

} // namespace
} // namespace spritetest
