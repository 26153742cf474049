// The dialogue textbox as the sample game shows it: "msgbox" at (40, 520), 1200 x 180,
// Noto Sans CJK at 32 px with a 2-pixel outline, its own speed of 20 ms, a ruby over a
// kanji word and the wait icon in slot 0, made through the calls the textbox command makes.
// The scene is read back at 0 ms, at 400 ms and after the reveal with the script waiting
// for the player; each picture goes to <build folder>/test-output/textbox_reveal_{n}.png
// and its textbox region is compared with a reference under tests/text/golden/.

#include "buffers/TextboxScene.h"

#include "components/ColourComponent.h"
#include "components/Transform.h"
#include "gamestate/SysVars.h"
#include "render/RenderMgr.h"
#include "sprites/NSprite.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "support/SourceTree.h"
#include "text/Glyph.h"
#include "text/NFace.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace spritetest {
namespace {

using namespace krw;

constexpr CoreMath::RectI kRegion{30, 470, 1220, 240};

class TextboxPictureTest : public TextboxScene
{
protected:
    // The scene, top row first, RGBA.
    std::vector<uint8_t> Picture()
    {
        const GL::Image2D scene = Render().GetFrameBuffer()->read({0, 0, kWidth, kHeight});
        std::vector<uint8_t> rgba(size_t(kWidth) * size_t(kHeight) * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const uint8_t* p = scene.PixelAt(x, kHeight - 1 - y);
                std::copy(p, p + 4, rgba.begin() + (size_t(y) * size_t(kWidth) + size_t(x)) * 4);
            }
        return rgba;
    }

    // The whole scene, and beside it the textbox region in the form of the references.
    void WritePicture(const std::vector<uint8_t>& rgba, int n)
    {
        const std::filesystem::path build = BuildFolder();
        if (build.empty())
            return;
        std::filesystem::create_directories(build / "test-output");
        const std::string stem = "textbox_reveal_" + std::to_string(n);
        const std::filesystem::path file = build / "test-output" / (stem + ".png");
        std::ofstream(file, std::ios::binary) << EncodePng(kWidth, kHeight, 4, rgba.data());
        std::cout << "textbox picture: " << file.string() << "\n";
        std::vector<uint8_t> region;
        for (int y = kRegion.y; y < kRegion.y + kRegion.h; ++y)
            region.insert(region.end(), rgba.begin() + (size_t(y) * size_t(kWidth) + size_t(kRegion.x)) * 4,
                          rgba.begin() + (size_t(y) * size_t(kWidth) + size_t(kRegion.x + kRegion.w)) * 4);
        std::ofstream(build / "test-output" / (stem + "_region.png"), std::ios::binary)
            << EncodePng(kRegion.w, kRegion.h, 4, region.data());
    }

    // The glyph's box less two pixels at each side, where no neighbour's ink reaches.
    CoreMath::RectI Inner(NTextbox& textbox, const std::shared_ptr<NFace>& glyph)
    {
        const CoreMath::RectI box = GlyphBox(textbox, glyph);
        return {box.x + 2, box.y, std::max(box.w - 4, 1), box.h};
    }

    // The textbox region against the reference: within 2 per channel on 99.9 % of pixels.
    void CompareWithReference(const std::vector<uint8_t>& rgba, int n)
    {
        const std::string name = "tests/text/golden/textbox_reveal_" + std::to_string(n) + ".png";
        const std::optional<std::string> bytes = krwtest::ReadSourceFile(name);
        ASSERT_TRUE(bytes) << name << " missing";
        int w = 0, h = 0, channels = 0;
        // The engine's decoder may have left this thread flipping rows.
        stbi_set_flip_vertically_on_load_thread(0);
        stbi_uc* reference = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes->data()), int(bytes->size()),
                                                   &w, &h, &channels, 4);
        ASSERT_NE(reference, nullptr) << name;
        ASSERT_EQ(w, kRegion.w);
        ASSERT_EQ(h, kRegion.h);
        int differing = 0;
        std::string first;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* got = &rgba[(size_t(kRegion.y + y) * size_t(kWidth) + size_t(kRegion.x + x)) * 4];
                const uint8_t* want = &reference[(size_t(y) * size_t(w) + size_t(x)) * 4];
                for (int c = 0; c < 4; ++c)
                    if (std::abs(int(got[c]) - int(want[c])) > 2)
                    {
                        if (first.empty())
                            first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                                    std::to_string(c) + ": " + std::to_string(got[c]) + " for " +
                                    std::to_string(want[c]);
                        ++differing;
                        break;
                    }
            }
        stbi_image_free(reference);
        EXPECT_LE(differing, w * h / 1000) << name << ", " << first;
    }

    // The brightest red channel of the picture inside the rectangle.
    static int InkIn(const std::vector<uint8_t>& rgba, const CoreMath::RectI& box)
    {
        int brightest = 0;
        for (int y = std::max(box.y, 0); y < std::min(box.y + box.h, kHeight); ++y)
            for (int x = std::max(box.x, 0); x < std::min(box.x + box.w, kWidth); ++x)
                brightest = std::max(brightest, int(rgba[(size_t(y) * size_t(kWidth) + size_t(x)) * 4]));
        return brightest;
    }
    static int RedIn(const std::vector<uint8_t>& rgba, const CoreMath::RectI& box)
    {
        int count = 0;
        for (int y = std::max(box.y, 0); y < std::min(box.y + box.h, kHeight); ++y)
            for (int x = std::max(box.x, 0); x < std::min(box.x + box.w, kWidth); ++x)
            {
                const uint8_t* p = &rgba[(size_t(y) * size_t(kWidth) + size_t(x)) * 4];
                count += p[0] > 200 && p[1] < 60 && p[2] < 60;
            }
        return count;
    }
};

TEST_F(TextboxPictureTest, TheDialogueRevealsLetterByLetter)
{
    // What the textbox command does: the object, its face, its shadow, its place in the
    // entities, the current textbox name; then the wait icon and the own speed.
    auto textbox = AddTextbox(L"msgbox", 40.f, 520.f, 1200, 180, 32, L"NotoSansCJK-Regular.ttc", 20);
    sTextbox& state = textbox->GetState();
    state.SetTextShadow(1, 2, {0, 0}, {0.f, 0.f, 0.f, 255.f});
    Vars().curUseTextareaName.setCurVal(L"msgbox");
    ASSERT_TRUE(state.SetWaitIcon(0, 0, L"icon.png", {4.f, 0.f}));
    Vars().clear.setCurVal(CoreMath::Colour(30.f, 34.f, 52.f, 255.f));
    ASSERT_TRUE(textbox->ShowText(L"Welcome to Kirrow. <ruby かんじ>漢字</> is read this way.", true, true, false));

    const std::wstring text = state.text;
    const auto glyphs = state.lines.front();
    ASSERT_EQ(glyphs.size(), text.size());
    const std::shared_ptr<NTextbox> ruby = state.rubies.at(19).ruby_textbox;
    CoreMath::RectI rubyBox{0, 0, 0, 0};
    {
        const CoreMath::Vector2<float> p = ruby->GetState().FindComponent<CTransform>()->GetPositionXY();
        const CoreMath::RectF bounds = ruby->GetState().text_bounds;
        rubyBox = {int(40.f + p.x), int(520.f + p.y), int(bounds.w) + 2, int(bounds.h) + 20};
    }
    const CoreMath::Vector2<float> iconPosition =
        state.waitIcons[0].icon_sprite->GetState().FindComponent<CTransform>()->GetPositionXY();
    const CoreMath::RectI iconBox{int(40.f + iconPosition.x) - 12, int(520.f + iconPosition.y) - 12, 36, 36};

    struct Shot
    {
        int ms;
        bool parserWaits;
    };
    const Shot shots[] = {{0, false}, {400, false}, {20 * (int(text.size()) + 8), true}};
    int now = 0;
    int n = 0;
    for (const Shot& shot : shots)
    {
        // Frames every 16 ms as the window draws them, the last one at the picture's time.
        for (; now + 16 < shot.ms; now += 16)
        {
            AdvanceMs(16);
            Frame();
        }
        AdvanceMs(shot.ms - now);
        now = shot.ms;
        if (shot.parserWaits)
            SetMainParserState(ParserState::PARSE_FIN);
        Frame();
        if (shot.parserWaits)
        {
            // The frame that completed the reveal showed the text; the next one the icon.
            EXPECT_FALSE(textbox->IsRevealingText());
            Frame();
        }
        const std::vector<uint8_t> picture = Picture();
        WritePicture(picture, n);
        for (size_t k = 0; k < glyphs.size(); ++k)
        {
            if (text[k] == L' ')
                continue;
            const int ink = InkIn(picture, Inner(*textbox, glyphs[k]));
            const int start = 20 * int(k);
            if (shot.ms <= start)
            {
                EXPECT_EQ(ink, 30) << "letter " << k << " at " << shot.ms << " ms: only the background";
            }
            else if (shot.ms >= start + 160)
            {
                EXPECT_GE(ink, 250) << "letter " << k << " at " << shot.ms << " ms";
            }
            else
            {
                EXPECT_TRUE(ink > 30 && ink < 250) << "letter " << k << " at " << shot.ms << " ms, ink " << ink;
            }
        }
        // The reading starts with its base word (due at 380 ms) and is whole at the end.
        const int rubyInk = InkIn(picture, rubyBox);
        if (n == 0)
        {
            EXPECT_EQ(rubyInk, 30);
        }
        else if (n == 1)
        {
            EXPECT_TRUE(rubyInk > 30 && rubyInk < 250) << rubyInk;
        }
        else
        {
            EXPECT_GE(rubyInk, 250);
        }
        EXPECT_EQ(RedIn(picture, iconBox) > 0, shot.parserWaits) << "the icon, " << shot.ms;
        CompareWithReference(picture, n);
        ++n;
    }
}

} // namespace
} // namespace spritetest
