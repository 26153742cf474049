// The character style commands: how a fill colour line is read, the colour read back on a
// drawn glyph, shadows, speeds and bold, what reaches the text already shown (only with a
// name), names as patterns, a font that must be fetched first, and bold text of bitmap fonts
// of every grey depth, drawn.

#include "commands/entity/TextCommandsFixture.h"

#include "commands/ParseInfo.h"
#include "commands/entity/CmdHandlerText.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "resources/NFilepath.h"
#include "text/FontFiles.h"
#include "text/FontMgr.h"
#include "text/NFace.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <filesystem>

using namespace krw;
using namespace texttest;

namespace {

// Channels run from 0 to 255 and the alpha is opaque unless given. The pixel checks below use
// spritetest::Rgba instead, a separate type made from the bytes read back, so the qualifier there
// matters.
CoreMath::Colour Rgba(float r, float g, float b, float a = 255.f) { return CoreMath::Colour(r, g, b, a); }

// Also the second colour expected wherever a line gives no readable one.
const CoreMath::Colour kWhite = Rgba(255, 255, 255);

class TextStyleCommandsTest : public TextCommandsFixture
{
protected:
    void SetUp() override
    {
        TextCommandsFixture::SetUp();
        // Loaded before any test body, so that commands naming these two fonts find them ready and
        // do not answer CMD_WAIT_FETCH. A failed assertion here keeps the test body from running.
        for (const wchar_t* font : {L"Fonts/DejaVuSans.ttf", L"Fonts/DejaVuSansMono.ttf"})
            ASSERT_TRUE(CFontMgr::GetInstance().GetResource(NFilepath(font), LIFETIME_DEFAULT));
    }
    // A textbox showing the text whole.
    std::shared_ptr<NTextbox> Showing(const std::wstring& name, const std::wstring& text, bool current = true)
    {
        // With current false the textbox is reached only by its name; commands without a name go
        // to the current one.
        std::shared_ptr<NTextbox> textbox = MakeTextbox(name, 600, 300, 20, L"DejaVuSansMono.ttf", NType::textbox,
                                                        current);
        // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns
        // a value.
        EXPECT_TRUE(textbox->ReplaceText(text, false, false));
        return textbox;
    }
    // The pointers lead into glyphs the textbox's lines own. A command that lays the text out
    // again may replace them, so the tests collect them anew after each command instead of keeping
    // the list.
    static std::vector<CFaceBuffer*> Faces(NTextbox& textbox)
    {
        std::vector<CFaceBuffer*> faces;
        for (auto& line : textbox.GetState().lines)
            for (const std::shared_ptr<NFace>& face : line)
                faces.push_back(&face->GetFaceBuffer());
        return faces;
    }
    static std::vector<std::wstring> Tokens(const std::wstring& line) { return ParseInfo(line).tokens; }
};

TEST_F(TextStyleCommandsTest, FillColourArguments)
{
    const struct
    {
        const wchar_t* line = {};
        // Rows with false leave the fields after it at their defaults, which are not compared.
        bool parsed = {};
        bool named = {};
        CoreMath::Colour colour0 = {};
        // The share of the height where the first colour ends, held between 0 and 1: 50% gives
        // 0.5, 150% gives 1 and -20% gives 0. If no colour can be read after the percentage, as in
        // "50% oops", the stop is 1 again and the second colour white.
        float stop = {};
        CoreMath::Colour colour1 = {};
    } cases[] = {
        {L"textColour #FF000080", true, false, Rgba(255, 0, 0, 128), 1.f, kWhite},
        {L"textColour 255 0 0 50% 0 0 255", true, false, Rgba(255, 0, 0), 0.5f, Rgba(0, 0, 255)},
        {L"textColour 255 0 0 50% oops", true, false, Rgba(255, 0, 0), 1.f, kWhite},
        {L"textColour 255 0 0 150% 0 0 255", true, false, Rgba(255, 0, 0), 1.f, Rgba(0, 0, 255)},
        {L"textColour 255 0 0 -20% #00FF00", true, false, Rgba(255, 0, 0), 0.f, Rgba(0, 255, 0)},
        {L"textColour box1 12 0 0", true, true, Rgba(12, 0, 0), 1.f, kWhite},
        {L"textColour 12 0 0", true, false, Rgba(12, 0, 0), 1.f, kWhite},
        {L"textColour box1 #00000000 25% #FFFFFF", true, true, Rgba(0, 0, 0, 0), 0.25f, kWhite},
        // A colour word is read up to its first character that is no hexadecimal digit.
        {L"textColour #GGGGGG", true, false, Rgba(0, 0, 0), 1.f, kWhite},
        {L"textColour box1", false},
        {L"textColour box1 12 0", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        const std::optional<ParsedFill> parsed = ParseFillColourArgs(Tokens(c.line));
        ASSERT_EQ(parsed.has_value(), c.parsed);
        // The same line also runs as a command, so the parsing function and the command have to
        // agree on what is refused.
        EXPECT_EQ(Run(c.line), c.parsed ? CMD_OK : CMD_INVALID_TOKENS);
        // A refused line has no fill to look at; reading the empty optional would be undefined.
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->named, c.named);
        EXPECT_EQ(parsed->fill.colour0, c.colour0);
        EXPECT_FLOAT_EQ(parsed->fill.colour0_stop, c.stop);
        EXPECT_EQ(parsed->fill.colour1, c.colour1);
    }
}

TEST_F(TextStyleCommandsTest, ABlendedFillIsDrawnTopToBottom)
{
    // U+2588 is the full block, a solid glyph, so a column through it shows the fill with no gaps.
    // Shadow mode 0 then takes the outline away, which would otherwise widen the box measured
    // below.
    ASSERT_EQ(Run(L"textbox box1 100 100 0 600 300 DejaVuSansMono.ttf 120 \"\u2588\u2588\""), CMD_OK);
    ASSERT_EQ(Run(L"textShadow box1 0"), CMD_OK);
    ASSERT_EQ(Run(L"textColour box1 255 0 0 50% 0 0 255"), CMD_OK);
    Frame();
    const GL::Image2D image = Render().GetFrameBuffer()->read({0, 0, kWidth, kHeight});
    // The glyphs' box on screen: every pixel that is not the black clear colour.
    int top = kHeight, bottom = -1, left = kWidth, right = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // The image's rows count from the bottom, y from the top, hence the flip. Without it
            // the blend would be checked upside down.
            const uint8_t* p = image.PixelAt(x, kHeight - 1 - y);
            // The sum of the three channels has to pass 30, so black and the faintest edge pixels
            // stay outside the box. The bounds start inverted: with nothing drawn, bottom - top is
            // negative and the assertion after the loop fails.
            if (p[0] + p[1] + p[2] > 30)
            {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_GT(bottom - top, 60) << "the blocks are drawn";
    const int x = (left + right) / 2;
    const auto at = [&](int y) {
        const uint8_t* p = image.PixelAt(x, kHeight - 1 - y);
        return spritetest::Rgba(p[0], p[1], p[2], p[3]);
    };
    const int height = bottom - top;
    // The 50% stop keeps the upper half pure red. For a height of 120 the rows sampled are 2, 30
    // and 57 below the top; the margins of 2 and 3 rows keep clear of the soft edge and of the
    // start of the blend.
    for (int y : {top + 2, top + height / 4, top + height / 2 - 3})
        EXPECT_TRUE(spritetest::Near(at(y), spritetest::Rgba(255, 0, 0, 255), 12)) << "row " << y << ": " << at(y);
    const spritetest::Rgba low = at(bottom - 2);
    EXPECT_GT(low[2], 200) << low;
    EXPECT_LT(low[0], 50) << low;
    // Three quarters down, an even blend is half done: (0.75 - 0.5) / 0.5 = 0.5, about 127 each of
    // red and blue. The bound of 60 leaves room for rounding and edges.
    const spritetest::Rgba middle = at(top + height * 3 / 4);
    EXPECT_GT(middle[0], 60) << "half way through the blend " << middle;
    EXPECT_GT(middle[2], 60) << middle;
}

TEST_F(TextStyleCommandsTest, AChangeReachesShownTextOnlyByName)
{
    std::shared_ptr<NTextbox> box = Showing(L"box1", L"abc");
    // Not current and not named by any row, so neither form of a command may touch it.
    std::shared_ptr<NTextbox> other = Showing(L"box2", L"xyz", false);
    const struct
    {
        const wchar_t* unnamed = {};
        const wchar_t* named = {};
        // Asked both of the textbox's settings, which style text still to come, and of each glyph
        // already shown. It looks only at what its own row changes, so settings left by earlier
        // rows do no harm.
        std::function<bool(const CFaceBuffer&)> changed;
    } cases[] = {
        {L"textColour #00FF00", L"textColour box1 #00FF00",
         [](const CFaceBuffer& f) { return f.getFillColor().colour0 == Rgba(0, 255, 0); }},
        {L"textBold true", L"textBold box1 true", [](const CFaceBuffer& f) { return f.getStyle() == 1; }},
        {L"textShadow 1 3 #FF0000 4 5", L"textShadow box1 1 3 #FF0000 4 5",
         [](const CFaceBuffer& f) {
             return f.getOutlineThickness() == 3.f && f.getOutlineOffset() == CoreMath::Vector2<int>{4, 5} &&
                    f.getOutlineColor() == Rgba(255, 0, 0);
         }},
        {L"textSize 30", L"textSize box1 30", [](const CFaceBuffer& f) { return f.getCharacterSize() == 30; }},
        {L"textFont DejaVuSans.ttf", L"textFont box1 DejaVuSans.ttf",
         [](const CFaceBuffer& f) { return f.getFont()->GetFilepath().filepath_from_krw_top() == L"/fonts/dejavusans.ttf"; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.named));
        ASSERT_TRUE(box->ReplaceText(L"abc", false, false));
        // The form without a name has to run first: after the named one the glyphs would carry the
        // change already and the check that they keep their look would fail.
        ASSERT_EQ(Run(c.unnamed), CMD_OK);
        EXPECT_TRUE(c.changed(box->GetState().face_settings)) << "the current textbox's settings";
        for (CFaceBuffer* face : Faces(*box))
            EXPECT_FALSE(c.changed(*face)) << "the text shown keeps its look";
        ASSERT_EQ(Run(c.named), CMD_OK);
        // One glyph for each letter of "abc". Without this an empty list would pass the loop below
        // unchecked.
        ASSERT_EQ(Faces(*box).size(), 3u);
        for (CFaceBuffer* face : Faces(*box))
            EXPECT_TRUE(c.changed(*face));
        EXPECT_FALSE(c.changed(other->GetState().face_settings)) << "another textbox";
    }
}

TEST_F(TextStyleCommandsTest, ANamedSizeLaysOutAgainAndEndsTheReveal)
{
    std::shared_ptr<NTextbox> box = MakeTextbox(L"box1", 600, 300);
    ASSERT_TRUE(box->ShowText(L"a long line revealed slowly", true, true, false));
    // A speed of its own that leaves the text still revealing after one frame, as the assertion
    // below demands; a finished reveal would make the rest of the test meaningless.
    box->GetState().textSpeed = 1000;
    box->GetState().has_text_speed = true;
    Frame();
    ASSERT_TRUE(box->IsRevealingText());
    const float lineWidth = box->GetState().text_bounds.w;
    // Without a name only the settings change: the reveal goes on and the line keeps its width.
    ASSERT_EQ(Run(L"textSize 30"), CMD_OK);
    EXPECT_TRUE(box->IsRevealingText());
    EXPECT_FLOAT_EQ(box->GetState().text_bounds.w, lineWidth);
    // With the name the shown text is laid out again, which shows it whole. The width grows by 30
    // / 20 = 1.5.
    ASSERT_EQ(Run(L"textSize box1 30"), CMD_OK);
    EXPECT_FALSE(box->IsRevealingText());
    EXPECT_EQ(box->GetState().text, L"a long line revealed slowly");
    EXPECT_NEAR(box->GetState().text_bounds.w, lineWidth * 1.5f, lineWidth * 0.05f) << "a mono font grows with its size";

    _log.Clear();
    // The rows build on each other, each starting from the size the one before left. Size 0 is
    // answered with CMD_OK but logs an error and keeps 30; -3 is taken; a word is refused and -3
    // stays; 12.9 is cut to 12.
    const struct
    {
        const wchar_t* line = {};
        CommandResult result = {};
        int32_t size = {};
        size_t errorLines = {};
    } cases[] = {
        {L"textSize 0", CMD_OK, 30, 1},
        {L"textSize -3", CMD_OK, -3, 0},
        {L"textSize big", CMD_INVALID_TOKENS, -3, 1},
        {L"textSize 12.9", CMD_OK, 12, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        _log.Clear();
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_EQ(box->GetState().face_settings.getCharacterSize(), c.size);
        EXPECT_EQ(ErrorLines(), c.errorLines);
    }
    EXPECT_EQ(Run(L"textLineSize box1 44"), CMD_OK);
    // Zero counts as a line size set on purpose: has_text_line_size, not the value, decides
    // whether the size is computed. The 44 set just before makes the change to 0 visible.
    EXPECT_EQ(Run(L"textLineSize 0"), CMD_OK);
    EXPECT_EQ(box->GetState().textLineSize, 0);
    EXPECT_TRUE(box->GetState().has_text_line_size);
    EXPECT_EQ(box->GetState().getTextLineSize(), 0) << "kept, not computed from the character size";
    EXPECT_EQ(Run(L"textLineSize box1 44"), CMD_OK);
    EXPECT_EQ(box->GetState().textLineSize, 44);
    EXPECT_TRUE(box->GetState().has_text_line_size);
    EXPECT_EQ(Run(L"textLineSize box1 -5"), CMD_OK);
    EXPECT_EQ(box->GetState().textLineSize, -5);
}

TEST_F(TextStyleCommandsTest, ANameIsAPattern)
{
    // None of them is made current, so only the pattern can reach them.
    for (const wchar_t* name : {L"box1", L"box2", L"boxer", L"other"})
        Showing(name, L"hi", false);
    ASSERT_EQ(Run(L"textColour box[0-9] #FF0000"), CMD_OK);
    for (const wchar_t* name : {L"box1", L"box2", L"boxer", L"other"})
    {
        // What box[0-9] should match, worked out by hand: "box1" and "box2" have four characters
        // ending in a digit, "boxer" and "other" have five. The length is tested first, so name[3]
        // is read only where it exists.
        const bool styled = std::wstring_view(name).size() == 4 && name[3] >= L'0' && name[3] <= L'9';
        EXPECT_EQ(Textbox(name)->GetState().face_settings.getFillColor().colour0 == Rgba(255, 0, 0), styled)
            << NHelper::toUtf8(name);
        for (CFaceBuffer* face : Faces(*Textbox(name)))
            EXPECT_EQ(face->getFillColor().colour0 == Rgba(255, 0, 0), styled) << NHelper::toUtf8(name);
    }
    EXPECT_EQ(Run(L"textColour nobody #FF0000"), CMD_OK) << "no target is no error";
}

TEST_F(TextStyleCommandsTest, ShadowSpeedAndBoldArguments)
{
    std::shared_ptr<NTextbox> box = Showing(L"box1", L"hi");
    const struct
    {
        const wchar_t* line = {};
        CommandResult result = {};
        int32_t mode = {};
        // A thickness that is no number is read as 0, as in "1 x #102030", whose colour is still
        // taken: hexadecimal 10, 20, 30 are 16, 32, 48.
        float thickness = {};
        CoreMath::Vector2<int> offset = {};
        CoreMath::Colour colour = {};
    } shadows[] = {
        {L"textShadow 0", CMD_OK, 0, 0.f, {0, 0}, kWhite},
        {L"textShadow 1 2", CMD_INVALID_TOKENS},
        {L"textShadow 1 2 #000000 3 4", CMD_OK, 1, 2.f, {3, 4}, Rgba(0, 0, 0)},
        {L"textShadow 1 2 0 0 0 255 3 4", CMD_OK, 1, 2.f, {3, 4}, Rgba(0, 0, 0)},
        // Without the alpha the offset is still looked for behind four colour numbers.
        {L"textShadow 1 2 0 0 0 3 4", CMD_OK, 1, 2.f, {4, 0}, Rgba(0, 0, 0, 3)},
        {L"textShadow 1 x #102030", CMD_OK, 1, 0.f, {0, 0}, Rgba(16, 32, 48)},
        {L"textShadow box1 1 2 #GGGGGG", CMD_OK, 1, 2.f, {0, 0}, Rgba(0, 0, 0)},
        {L"textShadow box1 y", CMD_INVALID_TOKENS},
    };
    for (const auto& c : shadows)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Values that no accepted row expects, so a field the command failed to write shows up. A
        // refused line has to leave the mode at 7.
        box->GetState().SetTextShadow(7, 9, {9, 9}, Rgba(1, 2, 3));
        ASSERT_EQ(Run(c.line), c.result);
        const sTextbox& state = box->GetState();
        if (c.result != CMD_OK)
        {
            EXPECT_EQ(state.textShadow, 7) << "unchanged";
            continue;
        }
        EXPECT_EQ(state.textShadow, c.mode);
        EXPECT_FLOAT_EQ(state.face_settings.getOutlineThickness(), c.thickness);
        EXPECT_EQ(state.face_settings.getOutlineOffset(), c.offset);
        EXPECT_EQ(state.face_settings.getOutlineColor(), c.colour);
    }

    const struct
    {
        const wchar_t* line = {};
        CommandResult result = {};
        // Whether the textbox has a speed of its own. Both follow words leave it without one and
        // do not touch the stored number, hence the 77 set before each row.
        bool own = {};
        int32_t speed = {};
        bool followAuto = {};
    } speeds[] = {
        {L"textSpeed -5", CMD_INVALID_TOKENS, false, 77, false},
        {L"textSpeed fast", CMD_INVALID_TOKENS, false, 77, false},
        {L"textSpeed 0", CMD_OK, true, 0, false},
        {L"textSpeed box1 45", CMD_OK, true, 45, false},
        {L"textSpeed followSystemAuto", CMD_OK, false, 77, true},
        {L"textSpeed box1 followSystem", CMD_OK, false, 77, false},
    };
    for (const auto& c : speeds)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        sTextbox& state = box->GetState();
        state.has_text_speed = false;
        state.textSpeed = 77;
        state.text_speed_follow_auto = false;
        ASSERT_EQ(Run(c.line), c.result);
        EXPECT_EQ(state.has_text_speed, c.own);
        EXPECT_EQ(state.textSpeed, c.speed);
        EXPECT_EQ(state.text_speed_follow_auto, c.followAuto);
    }
    // Following auto mode outside it: the auto speed.
    Vars().variables.pushCurVal().insert_or_assign(L"vn_sysAutoSpeed", VNVar(12, VNVarRange::SYSTEM));
    ASSERT_EQ(Run(L"textSpeed followSystemAuto"), CMD_OK);
    // The stored 77 is passed over because the textbox has no speed of its own.
    EXPECT_EQ(box->GetState().GetTextSpeed(), 12);

    // Not reset between rows: the refused line keeps style 0, true sets 1, the named false sets 0
    // again, and textItalic changes nothing.
    const struct
    {
        const wchar_t* line = {};
        CommandResult result = {};
        int32_t style = {};
    } bolds[] = {
        {L"textBold maybe", CMD_INVALID_TOKENS, 0},
        {L"textBold true", CMD_OK, 1},
        {L"textBold box1 false", CMD_OK, 0},
        {L"textItalic true", CMD_NOT_IMPLEMENTED, 0},
    };
    for (const auto& c : bolds)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_EQ(box->GetState().face_settings.getStyle(), c.style);
    }

    ASSERT_EQ(Run(L"textColourSkippable box1 #00FF00"), CMD_OK);
    EXPECT_TRUE(box->GetState().has_colour_skippable);
    EXPECT_EQ(box->GetState().colour_skippable.colour0, Rgba(0, 255, 0));
    // Unlike textColour, this command leaves the glyphs shown alone even when it names the
    // textbox; the fill is only stored beside the normal one.
    for (CFaceBuffer* face : Faces(*box))
        EXPECT_NE(face->getFillColor().colour0, Rgba(0, 255, 0)) << "the text shown keeps its fill";
}

TEST_F(TextStyleCommandsTest, AFontStillFetchedRunsTheCommandAgain)
{
    // A font SetUp has not loaded, so its first use has to fetch it. The link needs the DejaVu
    // Serif file installed at that path.
    std::filesystem::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                                    _engine.Game().ReadPath() / "Data" / "Fonts" / "Late.ttf");
    std::shared_ptr<NTextbox> box = Showing(L"box1", L"hi");
    EXPECT_EQ(Run(L"textFont box1 Late.ttf"), CMD_WAIT_FETCH);
    EXPECT_EQ(box->GetState().GetFontPath().filepath_from_krw_top(), L"/fonts/dejavusansmono.ttf") << "nothing changed yet";
    // The order matters: the worker finishes the fetch, Resume ends the script's wait, and only
    // then can the same line run again and find the font.
    ASSERT_TRUE(_engine.DrainWorker());
    Resume();
    EXPECT_EQ(Run(L"textFont box1 Late.ttf"), CMD_OK);
    EXPECT_EQ(box->GetState().GetFontPath().filepath_from_krw_top(), L"/fonts/late.ttf");
    for (CFaceBuffer* face : Faces(*box))
        EXPECT_EQ(face->getFont()->GetFilepath().filepath_from_krw_top(), L"/fonts/late.ttf");
    // That the file does not exist is known only after the fetch was tried, so the first answer is
    // still to wait and the error comes on the second run.
    EXPECT_EQ(Run(L"textFont Missing.ttf"), CMD_WAIT_FETCH);
    ASSERT_TRUE(_engine.DrainWorker());
    Resume();
    EXPECT_EQ(Run(L"textFont Missing.ttf"), CMD_ERROR);
}

// Bitmap fonts under Fonts/ whose strikes hold 1, 2, 4 or 8 bits of grey a pixel.
class BitmapFontTextTest : public TextStyleCommandsTest
{
protected:
    // 1 has to stay first: its counts are what the other depths are compared with.
    static constexpr int kDepths[] = {1, 2, 4, 8};

    BitmapFontTextTest()
    {
        // Written in the constructor, which runs before SetUp, so the files are in place when the
        // engine starts and the fonts are loaded. The 28 is the size the text command asks for
        // later.
        for (int bits : kDepths)
            _engine.Game().Data(fmt::format("Fonts/tiny{}.bdf", bits), MakeBdfFont(28, bits));
    }
    void SetUp() override
    {
        TextStyleCommandsTest::SetUp();
        for (int bits : kDepths)
            ASSERT_TRUE(CFontMgr::GetInstance().GetResource(NFilepath(fmt::format(L"Fonts/tiny{}.bdf", bits)),
                                                            LIFETIME_DEFAULT));
    }
    // The scene drawn: how many of its pixels are full white.
    int WhitePixels()
    {
        // Draws the current state first; reading without it would count the frame before.
        Frame();
        const GL::Image2D image = Render().GetFrameBuffer()->read({0, 0, kWidth, kHeight});
        int count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const uint8_t* p = image.PixelAt(x, y);
                // Only pixels with all three channels at 255 count, so a glyph whose grey is
                // scaled too low falls short. Full grey has to reach 255 at every depth: 3 of 3
                // for two bits, 15 of 15 for four.
                count += p[0] == 255 && p[1] == 255 && p[2] == 255;
            }
        return count;
    }
};

// A text object of each font drawn, then made bold. The bold step of a bitmap glyph turns a
// strike of 2 or 4 bits a pixel into a byte a pixel of 4 or 16 levels: whatever the depth,
// the text is as bright as the one-bit font's, and its bold form too, a pixel wider and
// taller in each glyph.
TEST_F(BitmapFontTextTest, BoldTextOfEveryStrikeDepthIsDrawnLikeTheOneBitFonts)
{
    int plainOneBit = 0;
    int boldOneBit = 0;
    for (int bits : kDepths)
    {
        SCOPED_TRACE(fmt::format("{} bits a pixel", bits));
        // Each round uses the name lbl again, so the text of the round before has to be gone and
        // the new one must start without bold, or the plain count would not match.
        ASSERT_EQ(Run(fmt::format(L"text lbl 100 100 0 tiny{}.bdf 28 \"AVAV\"", bits)), CMD_OK);
        ASSERT_EQ(Run(L"textShadow lbl 0"), CMD_OK);
        const int plain = WhitePixels();
        ASSERT_EQ(Run(L"textBold lbl true"), CMD_OK);
        const int bold = WhitePixels();
        if (bits == 1)
        {
            plainOneBit = plain;
            boldOneBit = bold;
            // Guards the baseline: with nothing drawn, the plain counts of all depths would agree
            // at 0.
            ASSERT_GT(plain, 0);
        }
        EXPECT_EQ(plain, plainOneBit);
        EXPECT_EQ(bold, boldOneBit);
        EXPECT_GT(bold, plain);
    }
}

} // namespace
