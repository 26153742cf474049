// The reveal of a textbox's text as real frames draw it offscreen with the engine's clock
// driven by the test: the letter alphas over time, when the reveal completes and releases
// a waiting script, appending during a reveal, faded parents, repeated display, the ruby
// speed, the outline pass before the fill pass, the read transition and the wait icon.

#include "buffers/TextboxScene.h"

#include "buffers/TextboxBuffer.h"
#include "components/ColourComponent.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "expr/VNVar.h"
#include "gamestate/SysVars.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "sprites/NSprite.h"
#include "text/Font.h"
#include "text/Glyph.h"
#include "text/NFace.h"
#include "tweens/TweenInfo.h"

#include <gtest/gtest.h>

namespace spritetest {
namespace {

using namespace krw;

// Checks the letter alpha as a pure function of time. A letter falls due at (i - start) * speed
// ms, and from then on its alpha rises in a straight line over strength * speed ms. For letter 1
// in the second row the due time is 50, so t = 120 - 50 = 70, the fade lasts 4 * 50 = 200 ms, and
// 200 * 70 / 200 gives 70.
TEST(CalcAlphaLetterTest, FlowTable)
{
    struct Case
    {
        int32_t i, count, alpha, start, step, elapsed, strength, speed, expected;
    };
    // The last rows fix the edges of the formula. A step of -1 and a letter before start both give
    // the full alpha. With strength 0 there is no fade to divide by, so a letter jumps from 0 to
    // whole, and the comparison is strict: letter 4 is due at 200 ms, still 0 at 200 and whole at
    // 201.
    const Case cases[] = {
        {0, 10, 200, 0, 3, 120, 4, 50, 120},  // t 120 of 200: x 0.6
        {1, 10, 200, 0, 3, 120, 4, 50, 70},   // t 70: x 0.35
        {2, 10, 200, 0, 3, 120, 4, 50, 20},   // t 20: x 0.1
        {3, 10, 200, 0, 3, 120, 4, 50, 0},    // t -30: not yet due
        {3, 10, 200, 0, -1, 120, 4, 50, 200}, // nothing being revealed
        {1, 10, 200, 2, 3, 0, 4, 50, 200},    // before the flow start
        {2, 10, 200, 2, 3, 0, 4, 50, 0},      // the first revealed letter at elapsed 0
        {4, 10, 255, 0, 3, 201, 0, 50, 255},  // no flow: whole once due
        {4, 10, 255, 0, 3, 200, 0, 50, 0},    // no flow, exactly due: not yet
        {9, 10, 255, 0, 3, 1, 8, 0, 255},     // speed 0: everything due at once
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcAlphaLetter(c.i, c.count, uint8_t(c.alpha), c.start, c.step, c.elapsed, c.strength, c.speed),
                  c.expected)
            << "letter " << c.i << " elapsed " << c.elapsed << " strength " << c.strength;
}

// Adds a helper that leaves a textbox ready to reveal. No frame has been drawn when it returns, so
// a test can still change the speed or colour before the reveal's clock starts.
class TextboxRevealTest : public TextboxScene
{
protected:
    // Milliseconds between the due times of two neighbouring letters. The times in the tests below
    // are worked out from 20, so changing it means working them out again.
    static constexpr int32_t kSpeed = 20;

    // With the default flow of 8 a letter takes 8 * 20 = 160 ms to become whole; a flow of 0 makes
    // letters appear without a fade. The second argument of ShowText replaces the old text and the
    // third asks for a reveal, where false would show the text whole.
    std::shared_ptr<NTextbox> Revealing(const std::wstring& text, int32_t flow = 8)
    {
        auto textbox = AddTextbox(L"msg", 100.f, 100.f, 1000, 200, 32, L"DejaVuSansMono.ttf", kSpeed);
        textbox->GetState().textFlowStrength = flow;
        EXPECT_TRUE(textbox->ShowText(text, true, true, false));
        return textbox;
    }
};

// Samples the drawn pixels at four moments of one reveal. Letter k is due at 20k ms and whole at
// 20k + 160 ms, so several letters are partly faded at the same time.
TEST_F(TextboxRevealTest, LettersFadeInOneAfterAnother)
{
    auto textbox = Revealing(L"HHHHHH");
    const auto glyphs = textbox->GetState().lines.front();
    ASSERT_EQ(glyphs.size(), 6u);
    // The clock starts at the first frame.
    Frame();
    EXPECT_TRUE(textbox->IsRevealingText());
    // At elapsed 0 the first letter is due but its alpha is still 0, so no letter may leave a
    // pixel.
    for (const auto& glyph : glyphs)
        EXPECT_EQ(Ink(*textbox, glyph), 0);
    struct Sample
    {
        int ms;
        std::vector<int> state; // per letter: 0 no ink, 1 partial, 2 whole
    };
    // At 60 ms letter 2 has run for 20 ms and shows, while letter 3 is due exactly then and stays
    // at 0. At 160 ms letter 0 is whole; at 180 ms letter 1 is too, and letter 2 has 140 of its
    // 160 ms, an alpha of about 223.
    const Sample samples[] = {
        {10, {1, 0, 0, 0, 0, 0}},
        {60, {1, 1, 1, 0, 0, 0}},
        {160, {2, 1, 1, 1, 1, 1}},
        {180, {2, 2, 1, 1, 1, 1}},
    };
    int now = 0;
    for (const Sample& s : samples)
    {
        // The sample times count from the first frame, so the clock moves by the difference to the
        // previous sample: 10, 50, 100 and 20 ms.
        AdvanceMs(s.ms - now);
        now = s.ms;
        Frame();
        for (size_t k = 0; k < glyphs.size(); ++k)
        {
            const int ink = Ink(*textbox, glyphs[k]);
            // 250 leaves room for rounding in the drawing. It still tells whole from partial, as
            // the highest partial alpha in these samples is about 223.
            const int seen = ink == 0 ? 0 : (ink >= 250 ? 2 : 1);
            EXPECT_EQ(seen, s.state[k]) << "letter " << k << " at " << s.ms << " ms, ink " << ink;
        }
    }
    EXPECT_EQ(textbox->GetDisplayedText(), L"HHHHHH");
}

// Pins the end of the reveal to the millisecond. The last of n letters is due at 20(n - 1) ms and
// with flow needs 160 ms more, which gives 20(n + 7), or 240 ms for five letters.
TEST_F(TextboxRevealTest, TheRevealCompletesWhenTheLastLetterIsWhole)
{
    struct Case
    {
        int32_t flow;
        int lastRevealingMs; // 20(n + 7) - 1 with flow, 20(n - 1) without
    };
    const int n = 5;
    // With flow the frame at 239 ms still reveals and the one at 240 completes. Without flow the
    // last letter is due at 80 ms but appears only after that, so 80 still reveals and 81
    // completes.
    for (const Case& c : {Case{8, 20 * (n + 7) - 1}, Case{0, 20 * (n - 1)}})
    {
        auto textbox = Revealing(L"HHHHH", c.flow);
        Frame();
        AdvanceMs(c.lastRevealingMs);
        Frame();
        EXPECT_TRUE(textbox->IsRevealingText()) << c.flow;
        AdvanceMs(1);
        Frame();
        EXPECT_FALSE(textbox->IsRevealingText()) << c.flow;
        // On completion the base moves past the last letter, so that all five count as already
        // shown.
        EXPECT_EQ(textbox->GetRevealBase(), n);
        textbox->Destroy();
    }
}

// Both ways of skipping the fade must finish in the very first frame, where the clock still stands
// at 0. The same frame must also move a script that waits for this textbox back to PARSE_CONT.
TEST_F(TextboxRevealTest, SpeedZeroAndSkipModeCompleteAtOnceAndReleaseTheScript)
{
    struct Case
    {
        const char* name;
        int32_t speed;
        TextReadMethod method;
    };
    for (const Case& c : {Case{"speed 0", 0, TextReadMethod::normal}, Case{"skip mode", 20, TextReadMethod::skip}})
    {
        auto textbox = Revealing(L"HHHH");
        sTextbox& state = textbox->GetState();
        // Overrides the speed given by Revealing before a frame has been drawn. The skip case
        // keeps 20, so there it is the read method alone that ends the reveal.
        state.textSpeed = c.speed;
        // Completion releases the script only for the textbox named here, which is what the last
        // part of the test checks from the other side.
        Vars().curUseTextareaName.setCurVal(L"msg");
        Vars().sysTextReadMethod = c.method;
        SetMainParserState(ParserState::WAIT_TEXTDISPLAYFIN);
        Frame();
        EXPECT_FALSE(textbox->IsRevealingText()) << c.name;
        EXPECT_EQ(MainParserState(), ParserState::PARSE_CONT) << c.name;
        // The last letter is the latest to become due, so a full 255 there shows that nothing was
        // left in mid-fade.
        EXPECT_EQ(Ink(*textbox, state.lines.front().back()), 255) << c.name;
        // The read method is shared by all textboxes, so it is put back before the next one is
        // made.
        Vars().sysTextReadMethod = TextReadMethod::normal;
        textbox->Destroy();
    }

    // Another textbox's completion releases nothing.
    auto other = Revealing(L"HH");
    other->GetState().textSpeed = 0;
    Vars().curUseTextareaName.setCurVal(L"someone else");
    SetMainParserState(ParserState::WAIT_TEXTDISPLAYFIN);
    Frame();
    EXPECT_FALSE(other->IsRevealingText());
    EXPECT_EQ(MainParserState(), ParserState::WAIT_TEXTDISPLAYFIN);
}

// The base is the count of letters that stay whole when new text is appended. It equals the
// letters that have begun to show, capped at the length of the sentence being revealed.
TEST_F(TextboxRevealTest, AppendingDuringARevealKeepsTheBaseWithinTheFirstSentence)
{
    struct Case
    {
        int ms;
        int32_t base;
    };
    // At 60 ms letters 0 to 2 have begun and letter 3 is just due, so the base is 3. At 200 ms the
    // clock alone would allow 200 / 20 = 10 letters, but the sentence has 6. Its last letter is
    // whole only at 260 ms, so the reveal is still running at both times.
    for (const Case& c : {Case{60, 3}, Case{200, 6}})
    {
        auto textbox = Revealing(L"HHHHHH");
        Frame();
        AdvanceMs(c.ms);
        Frame();
        ASSERT_TRUE(textbox->IsRevealingText());
        ASSERT_TRUE(textbox->ShowText(L"III", false, true, false));
        EXPECT_EQ(textbox->GetRevealBase(), c.base) << c.ms;
        // This frame sets the new reveal to elapsed 0. Letters from the base on, the rest of the
        // first sentence included, have no alpha yet, and the displayed text is just the H letters
        // before the base.
        Frame();
        EXPECT_EQ(textbox->GetDisplayedText(), std::wstring(size_t(c.base), L'H')) << "the clock starts again";
        textbox->Destroy();
    }
}

// The textbox's own alpha scales its letters, so a last letter that is whole may be far below 255.
// Completion must be judged against the faded alpha, or a half transparent textbox would hold up
// its script for good.
TEST_F(TextboxRevealTest, AFadedParentStillCompletesTheReveal)
{
    struct Case
    {
        float alpha;
        bool completes;
    };
    // Below 1 no letter has a whole byte of alpha: every letter, due or not, comes out 0,
    // which must not read as the last letter being whole.
    for (const Case& c : {Case{127.5f, true}, Case{0.f, false}, Case{0.5f, false}})
    {
        auto textbox = Revealing(L"HHH");
        textbox->GetState().FindComponent<CColour>()->SetColour({255.f, 255.f, 255.f, c.alpha});
        Frame();
        // Far beyond the 20 * (3 + 7) = 200 ms that three letters need, so time cannot be what
        // keeps the two low alphas from completing.
        AdvanceMs(5000);
        Frame();
        EXPECT_EQ(textbox->IsRevealingText(), !c.completes) << c.alpha;
        EXPECT_EQ(Ink(*textbox, textbox->GetState().lines.front().front()) > 0, c.completes) << c.alpha;
        textbox->Destroy();
    }
}

// Covers the two ways a repeated reveal starts again: directly after completion, or after the auto
// mode's wait.
TEST_F(TextboxRevealTest, RepeatedDisplay)
{
    auto textbox = Revealing(L"HH");
    sTextbox& state = textbox->GetState();
    state.repeat_display = true;
    Frame();
    AdvanceMs(1000);
    Frame();
    // Completed in that frame, so the next one shows it whole and starts it again.
    Frame();
    EXPECT_TRUE(textbox->IsRevealingText()) << "without following auto mode, at once";

    // The wait is read from this system variable, set to 100 ms here.
    Vars().variables.pushCurVal()[L"vn_sysAutoWait"] = VNVar(100.f, VNVarRange::SYSTEM);
    state.text_speed_follow_auto = true;
    // Ends the running reveal by hand, so the wait can be measured without first playing the
    // letters. The two advances then add up to 60 and 110 ms, one on each side of the 100.
    textbox->CompleteTextReveal();
    AdvanceMs(60);
    Frame();
    EXPECT_FALSE(textbox->IsRevealingText()) << "60 of 100 ms waited";
    AdvanceMs(50);
    Frame();
    EXPECT_TRUE(textbox->IsRevealingText()) << "110 of 100 ms waited";
}

// A ruby gets its own speed, so that its letters end together with the word below them. Two base
// letters at 30 ms take 60 ms, and shared among four ruby letters that is 15 ms each.
TEST_F(TextboxRevealTest, ARubyRevealsInTheTimeOfItsBaseWord)
{
    auto textbox = AddTextbox(L"msg", 100.f, 100.f, 1000, 200, 32, L"NotoSansCJK-Regular.ttc", 30);
    ASSERT_TRUE(textbox->ShowText(L"<ruby かんじよ>漢字</>", true, true, false));
    Frame();
    const sTextbox& state = textbox->GetState();
    ASSERT_EQ(state.rubies.size(), 1u);
    const sTextbox& ruby = state.rubies.begin()->second.ruby_textbox->GetState();
    EXPECT_TRUE(ruby.has_text_speed);
    EXPECT_EQ(ruby.textSpeed, 15);

    // An empty reading has no letters to share the time among, so the division has no result and
    // the speed is expected to be 0.
    auto empty = AddTextbox(L"other", 100.f, 300.f, 1000, 200, 32, L"NotoSansCJK-Regular.ttc", 30);
    ASSERT_TRUE(empty->ShowText(L"<rubyAt 5>漢字</>", true, true, false));
    Frame();
    ASSERT_EQ(empty->GetState().rubies.size(), 1u);
    EXPECT_EQ(empty->GetState().rubies.begin()->second.ruby_textbox->GetState().textSpeed, 0)
        << "an empty reading reveals at once";
}

// Compares the first letter drawn alone with the same letter under a neighbour's black shadow.
// Pixels that were fully filled without shadows must stay so with them.
TEST_F(TextboxRevealTest, EveryOutlineIsDrawnBeforeAnyFill)
{
    // Each letter's shadow lies exactly over the letter before it: drawn letter by letter,
    // the shadows would cover the fills.
    auto plain = AddTextbox(L"plain", 100.f, 100.f, 1000, 200, 64);
    ASSERT_TRUE(plain->ShowText(L"HH", true, false, false));
    // Both letters are H, so this advance is also the distance between them. Used as a negative
    // shadow offset, it puts the second letter's shadow right on the first letter.
    const int advance = int(plain->GetState().face_settings.getFont()->getGlyph(U'H', 64, false, 0.f).advance);
    Frame();
    const CoreMath::RectI box = GlyphBox(*plain, plain->GetState().lines.front().front());
    // The framebuffer counts rows from the bottom while the box counts from the top, hence the
    // turned y.
    const GL::Image2D before = Render().GetFrameBuffer()->read({box.x, kHeight - box.y - box.h, box.w, box.h});
    plain->Destroy();
    Frame();

    // Same position, size and text as the plain textbox, so the box measured there still covers
    // the first letter.
    auto shadowed = AddTextbox(L"shadowed", 100.f, 100.f, 1000, 200, 64);
    shadowed->GetState().SetTextShadow(1, 2, {-advance, 0}, {0.f, 0.f, 0.f, 255.f});
    ASSERT_TRUE(shadowed->ShowText(L"HH", true, false, false));
    Frame();
    const GL::Image2D after = Render().GetFrameBuffer()->read({box.x, kHeight - box.y - box.h, box.w, box.h});
    int fillPixels = 0;
    for (int y = 0; y < box.h; ++y)
        for (int x = 0; x < box.w; ++x)
            if (before.PixelAt(x, y)[0] == 255)
            {
                // Only pixels at 255 are compared. The smoothed edges of a letter are partly
                // see-through, so a shadow below them may rightly change their value.
                ++fillPixels;
                EXPECT_EQ(after.PixelAt(x, y)[0], 255) << x << ", " << y;
            }
    // Guards the loop above: with an empty box or an undrawn letter it would compare nothing and
    // pass.
    EXPECT_GT(fillPixels, 20);
}

// Once a second text is appended, the first counts as read and fades towards the destination
// alpha, while the new one stays whole. Halfway through 1000 ms, from 255 to 0, the read letters
// stand near 128.
TEST_F(TextboxRevealTest, ReadTextFadesWhileTheNextIsShown)
{
    // At a world alpha below 1 nothing is drawn, yet the glyphs are updated all the same.
    struct Case
    {
        float alpha;
        int readInk;
        int newInk;
    };
    for (const Case& c : {Case{255.f, 128, 255}, Case{0.5f, 0, 0}})
    {
        SCOPED_TRACE(c.alpha);
        auto textbox = AddTextbox(L"msg", 100.f, 100.f, 1000, 200, 32);
        sTextbox& state = textbox->GetState();
        state.read_transition_dest_alpha = 0;
        state.read_transition_ms = 1000;
        ASSERT_TRUE(textbox->ShowText(L"HH", true, false, false));
        ASSERT_TRUE(textbox->ShowText(L"II", false, false, false));
        state.FindComponent<CColour>()->SetColour({255.f, 255.f, 255.f, c.alpha});
        // The transition runs on the time between update frames, so the test sets these itself: a
        // first one of 0 ms, then two of 250 that add up to the 500 checked below.
        UpdateFrameOfMs(0);
        Frame();
        UpdateFrameOfMs(250);
        Frame();
        UpdateFrameOfMs(250);
        Frame();
        const auto& glyphs = state.lines.front();
        ASSERT_TRUE(glyphs[0]->GetReadTransition());
        // Checked for the nearly transparent case as well, where the pixels say nothing: the
        // transition must keep its time even while no letter is drawn.
        EXPECT_FLOAT_EQ(glyphs[0]->GetReadTransition()->time_passed_ms, 500.f);
        EXPECT_NEAR(Ink(*textbox, glyphs[0]), c.readInk, 2);
        EXPECT_EQ(Ink(*textbox, glyphs[2]), c.newInk) << "the new text has not been read";
        textbox->Destroy();
        Frame();
    }
}

// Each row after the first changes one condition of the case that shows the icon, so a failing row
// names the condition that is not respected.
TEST_F(TextboxRevealTest, TheWaitIconShowsOnlyWhileTheScriptWaitsForThePlayer)
{
    struct Case
    {
        const char* name;
        int32_t slot;
        ParserState parser;
        TextReadMethod method;
        bool tween;
        bool current;
        bool shown;
    };
    const Case cases[] = {
        {"waiting for the player", 0, ParserState::PARSE_FIN, TextReadMethod::normal, false, true, true},
        {"slot 1 only", 1, ParserState::PARSE_FIN, TextReadMethod::normal, false, true, false},
        {"the script reads on", 0, ParserState::PARSE_CONT, TextReadMethod::normal, false, true, false},
        {"auto mode", 0, ParserState::PARSE_FIN, TextReadMethod::automatic, false, true, false},
        {"the textbox tweens", 0, ParserState::PARSE_FIN, TextReadMethod::normal, true, true, false},
        {"another textbox", 0, ParserState::PARSE_FIN, TextReadMethod::normal, false, false, false},
    };
    // With position type 1 the icon sits at its offset from the textbox: 100 + 600 and 100 + 50
    // give (700, 150). The area leaves a margin around the 12 pixel icon and is far from the two
    // letters, so a pixel that is not black must come from the icon.
    const CoreMath::RectI iconArea{690, 140, 40, 40};
    for (const Case& c : cases)
    {
        auto textbox = AddTextbox(L"msg", 100.f, 100.f, 1000, 200, 32);
        sTextbox& state = textbox->GetState();
        ASSERT_TRUE(state.SetWaitIcon(c.slot, 1, L"icon.png", {600.f, 50.f})) << c.name;
        ASSERT_TRUE(textbox->ShowText(L"HH", true, false, false));
        if (c.tween)
        {
            TweenInfo::Duration duration;
            duration.type = TweenInfo::total_time_ms;
            // Long enough that the tween is still running when the frame is drawn, and so slow
            // that the rotation has hardly begun.
            duration.time = 1e6;
            TweenInfo tween(TweenInfo::Target{}, TweenType::rotate_z, TweenMethod::Linear, duration, {0.f}, {1.f},
                            false);
            ASSERT_TRUE(state.FindComponent<CTweenCtrl>()->PushTween(tween));
        }
        Vars().curUseTextareaName.setCurVal(c.current ? L"msg" : L"other");
        Vars().sysTextReadMethod = c.method;
        SetMainParserState(c.parser);
        Frame();
        EXPECT_EQ(CountOtherThan(iconArea, Rgba(0, 0, 0, 255)) > 0, c.shown) << c.name;
        Vars().sysTextReadMethod = TextReadMethod::normal;
        SetMainParserState(ParserState::PARSE_CONT);
        textbox->Destroy();
        Frame();
    }
}

// Slots grow on demand to slot + 1 entries, and those in between stay without a sprite. Rejected
// input must return false and leave no icon behind.
TEST_F(TextboxRevealTest, WaitIconSlots)
{
    struct Case
    {
        const char* name;
        int32_t slot;
        const wchar_t* file;
        bool ok;
        size_t slots;
    };
    // The empty name and the negative slot are turned down before the list grows. The missing
    // image is noticed after that, so slot 1 fails and yet leaves two empty entries.
    const Case cases[] = {
        {"slot 2", 2, L"icon.png", true, 3},
        {"an empty name", 0, L"", false, 0},
        // A negative slot would index before the first one.
        {"a negative slot", -1, L"icon.png", false, 0},
        {"slot 300", 300, L"icon.png", true, 301},
        {"a missing image", 1, L"missing.png", false, 2},
    };
    for (const Case& c : cases)
    {
        _log.Clear();
        sTextbox state;
        EXPECT_EQ(state.SetWaitIcon(c.slot, 0, c.file, {0.f, 0.f}), c.ok) << c.name;
        EXPECT_EQ(state.waitIcons.size(), c.slots) << c.name;
        for (size_t i = 0; i < state.waitIcons.size(); ++i)
            EXPECT_EQ(state.waitIcons[i].icon_sprite != nullptr, c.ok && int32_t(i) == c.slot) << c.name << " " << i;
    }
}

// Position type 0 ties the icon to the end of the last line, so it must follow when the alignment
// moves the letters.
TEST_F(TextboxRevealTest, TheIconMovesWithTheCentredLastLine)
{
    auto textbox = AddTextbox(L"msg", 0.f, 0.f, 1000, 200, 32);
    sTextbox& state = textbox->GetState();
    ASSERT_TRUE(state.SetWaitIcon(0, 0, L"icon.png", {3.f, 4.f}));
    ASSERT_TRUE(textbox->ShowText(L"HH", true, false, false));
    const std::shared_ptr<NFace> last = state.lines.front().back();
    // Taken before the alignment changes. The letter's right edge plus the shift then gives the
    // expected edge without repeating the layout's own arithmetic.
    const float leftEnd = last->GetTransform().GetPositionXY().x + float(last->GetFaceBuffer().getGlyph()->textureRect.w);
    const float leftX = last->GetTransform().GetPositionXY().x;
    textbox->SetTextAlignment(1);
    const float shift = last->GetTransform().GetPositionXY().x - leftX;
    // Makes sure that the line really moved; with a shift near 0 an icon that stayed put could
    // pass.
    EXPECT_GT(shift, 100.f);
    const float baseY = last->GetFaceBuffer().getBasePos().y;
    // The icon's bottom stands on the base line, so its top lies 12 pixels, its height, above it.
    // The offset (3, 4) is added after that.
    EXPECT_EQ(state.waitIcons[0].icon_sprite->GetState().FindComponent<CTransform>()->GetPositionXY(),
              (CoreMath::Vector2<float>{leftEnd + shift + 3.f, baseY - 12.f + 4.f}));
}

// A position type other than 0 and 1 leaves the icon where it was; the alignment reports it.
TEST_F(TextboxRevealTest, AnUnknownIconPositionTypeLeavesTheIconInPlace)
{
    auto textbox = AddTextbox(L"msg", 0.f, 0.f, 1000, 200, 32);
    sTextbox& state = textbox->GetState();
    // SetWaitIcon accepts the unknown type 2; it is the later alignment that logs the failed
    // check.
    ASSERT_TRUE(state.SetWaitIcon(0, 2, L"icon.png", {3.f, 4.f}));
    CTransform* icon = state.waitIcons[0].icon_sprite->GetState().FindComponent<CTransform>();
    // Differs from the offset (3, 4), so an icon moved to its offset would be noticed.
    icon->SetPositionXY(7.f, 9.f);
    ASSERT_TRUE(textbox->ShowText(L"HH", true, false, false));
    textbox->SetTextAlignment(1);
    EXPECT_EQ(icon->GetPositionXY(), (CoreMath::Vector2<float>{7.f, 9.f}));
    EXPECT_TRUE(_log.Contains(L"FAILED CHECK: invalid position_type: 2 \n"));
    EXPECT_TRUE(_log.Contains(L"FUNCTION:SetTextAlignment\n"));
}

// A destroyed textbox must not stay the current one by name. Destroying another textbox first
// shows that the name is cleared on a match, not on any release.
TEST_F(TextboxRevealTest, ReleasingTheCurrentTextboxClearsTheName)
{
    auto current = AddTextbox(L"msg", 0.f, 0.f, 100, 100, 32);
    auto other = AddTextbox(L"other", 0.f, 0.f, 100, 100, 32);
    Vars().curUseTextareaName.setCurVal(L"msg");
    other->Destroy();
    EXPECT_EQ(Vars().GetCurUseTextareaName(), L"msg");
    EXPECT_EQ(Vars().GetCurTextbox(), current);
    current->Destroy();
    EXPECT_EQ(Vars().GetCurUseTextareaName(), L"");
    EXPECT_TRUE(_log.Contains(L"textbox: 'msg' being disabled. removing from curUseTextboxName"));
}

} // namespace
} // namespace spritetest
