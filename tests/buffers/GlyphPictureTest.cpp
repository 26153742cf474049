// The picture of a line of text: faces laid out with the font's advances and kerning,
// white over a dark background with a black drop shadow, drawn 1:1 into the 1280 x 720
// scene and compared with the same glyph bitmaps composited on the CPU. The picture is
// also written to <build folder>/test-output/glyphs.png for a person to look at.

#include "buffers/FaceScene.h"

#include "buffers/Texture.h"
#include "gamestate/SysVars.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "text/Font.h"
#include "text/Glyph.h"
#include "text/GlyphPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace spritetest {
namespace {

using namespace krw;

class GlyphPictureTest : public FaceScene
{
};

// Straight alpha blending of one colour at a coverage, in 8 bits as the target keeps it.
void Blend(std::array<float, 3>& dst, const std::array<float, 3>& colour, float alpha)
{
    for (size_t i = 0; i < 3; ++i)
        dst[i] = std::round(colour[i] * alpha + dst[i] * (1.f - alpha));
}

TEST_F(GlyphPictureTest, ALineOfTextWithADropShadow)
{
    std::shared_ptr<Font> font = GetFont(L"/fonts/notosanscjk-regular.ttc");
    ASSERT_NE(font, nullptr);
    const CoreMath::Colour background{30.f, 34.f, 52.f, 255.f};
    Vars().clear.setCurVal(background);

    const std::u32string text = U"Kirrow 日本語\U00020B9F";
    const int32_t size = 64;
    const float thickness = 2.f;
    const CoreMath::Vector2<int> offset{3, 3};

    // Layout: the pen on the baseline, kerning before each character.
    struct Placed
    {
        CoreMath::Vector2<int> origin; // the fill bitmap's top-left pixel
        const Glyph* fill;
        const Glyph* outline;
    };
    std::vector<Placed> placed;
    std::shared_ptr<NFaceHost> host = AddHost(L"line");
    host->shadow = true;
    CoreMath::Vector2<float> pen{100.f, 360.f};
    char32_t previous = 0;
    for (char32_t c : text)
    {
        pen.x += font->getKerning(previous, c, uint32_t(size)).x;
        const Glyph& glyph = font->getGlyph(c, uint32_t(size), false, 0.f);
        const Glyph& outline = font->getGlyph(c, uint32_t(size), false, thickness);
        std::shared_ptr<NFace> face = MakeFace(font, c, size, 0.f, 0.f);
        CFaceBuffer& buffer = face->GetFaceBuffer();
        buffer.setBasePos(pen);
        buffer.setOutlineThickness(thickness);
        buffer.setOutlineOffset(offset);
        buffer.setOutlineColor({0.f, 0.f, 0.f, 255.f});
        PlaceGlyph(face->GetTransform(), false, pen, c, glyph);
        host->faces.push_back(face);
        placed.push_back({{int(std::floor(pen.x + glyph.bounds.x)), int(std::floor(pen.y + glyph.bounds.y))},
                          &glyph, &outline});
        pen.x += GetGlyphAdvance(false, c, glyph);
        previous = c;
    }
    EXPECT_NE(placed.back().fill->texture, nullptr) << "the character beyond the BMP has its glyph";

    // The reference, from the glyph bitmaps before the draw uploads (and drops) them.
    const int w = kWidth, h = kHeight;
    std::vector<std::array<float, 3>> reference(size_t(w) * size_t(h),
                                                std::array<float, 3>{background.r, background.g, background.b});
    auto composite = [&](const Glyph& glyph, CoreMath::Vector2<int> topLeft, const std::array<float, 3>& colour) {
        if (!glyph.texture)
            return;
        std::optional<GL::Image2D> image = glyph.texture->GetImageData();
        ASSERT_TRUE(image);
        for (int y = 0; y < image->size().y; ++y)
            for (int x = 0; x < image->size().x; ++x)
            {
                const int sx = topLeft.x + x, sy = topLeft.y + y;
                if (sx >= 0 && sy >= 0 && sx < w && sy < h)
                    Blend(reference[size_t(sy) * size_t(w) + size_t(sx)], colour, float(*image->PixelAt(x, y)) / 255.f);
            }
    };
    // All shadows first, then the fills; each texture starts one border pixel before its
    // bitmap, the outline's a further thickness before.
    for (const Placed& p : placed)
        composite(*p.outline, {p.origin.x + offset.x - int(thickness) - 1, p.origin.y + offset.y - int(thickness) - 1},
                  {0.f, 0.f, 0.f});
    for (const Placed& p : placed)
        composite(*p.fill, {p.origin.x - 1, p.origin.y - 1}, {255.f, 255.f, 255.f});

    Frame();
    const GL::Image2D scene = Render().GetFrameBuffer()->read({0, 0, w, h});

    // The picture for a person, top row first.
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    int worst = 0;
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint8_t* p = scene.PixelAt(x, h - 1 - y);
            std::copy(p, p + 4, rgba.begin() + (size_t(y) * size_t(w) + size_t(x)) * 4);
            const std::array<float, 3>& want = reference[size_t(y) * size_t(w) + size_t(x)];
            int pixelWorst = 0;
            for (size_t i = 0; i < 3; ++i)
                pixelWorst = std::max(pixelWorst, std::abs(int(p[i]) - int(want[i])));
            worst = std::max(worst, pixelWorst);
            differing += pixelWorst > 2;
        }
    const std::filesystem::path build = BuildFolder();
    if (!build.empty())
    {
        std::filesystem::create_directories(build / "test-output");
        const std::filesystem::path file = build / "test-output" / "glyphs.png";
        std::ofstream(file, std::ios::binary) << EncodePng(w, h, 4, rgba.data());
        std::cout << "glyph picture: " << file.string() << "\n";
    }
    EXPECT_EQ(differing, 0) << "largest difference " << worst;
    // The text is there: many pixels differ from the background.
    int inked = 0;
    for (const auto& px : reference)
        inked += px[0] != background.r;
    EXPECT_GT(inked, 5000);
}

} // namespace
} // namespace spritetest
