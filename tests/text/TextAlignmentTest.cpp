// Line alignment (left, centre, right; top and bottom of vertical columns; the floored
// offset) and the ruby textboxes: their size, their three positions, their fonts, the
// spans that stop the creation, and how they move with their line.

#include "text/TextboxFixture.h"

#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "text/Font.h"
#include "text/Glyph.h"
#include "text/NFace.h"

#include <cmath>

namespace texttest {
namespace {

using namespace krw;

// Checks where glyphs end up after SetTextAlignment and where ruby textboxes are put. Alignment
// moves a glyph's transform but leaves its base position alone, so Unaligned can work out the
// layout's place again at any time, and the difference from Position is the shift of the line. The
// ruby tests build on the same helpers. Box sizes are chosen against glyphs 30 pixels apart at
// size 50, and a size of 0 sets no limit.
class TextAlignmentTest : public TextboxFixture
{
protected:
    static constexpr int32_t kSize = 50;

    static CoreMath::Vector2<float> Position(const std::shared_ptr<NFace>& glyph)
    {
        return glyph->GetTransform().GetPositionXY();
    }
    // Where the layout alone puts the glyph.
    static CoreMath::Vector2<float> Unaligned(const std::shared_ptr<NFace>& glyph, bool vertical = false)
    {
        // Places a fresh transform from the glyph's stored base position, so earlier alignments of
        // the real glyph have no influence.
        CTransform transform;
        const CFaceBuffer& buffer = glyph->GetFaceBuffer();
        PlaceGlyph(transform, vertical, buffer.getBasePos(), buffer.getChar(), *buffer.getGlyph());
        return transform.GetPositionXY();
    }
    static int32_t Width(const std::shared_ptr<NFace>& glyph)
    {
        // The width of the glyph's texture, not its advance: the right edge of a line is where the
        // last texture ends.
        return glyph->GetFaceBuffer().getGlyph()->textureRect.w;
    }
};

TEST_F(TextAlignmentTest, LeftAndRightEdges)
{
    auto textbox = Make(100, 0, kSize);
    sTextbox& state = textbox->GetState();
    state.auto_indent_chars = {L'('};
    ASSERT_TRUE(textbox->ShowText(L"(abcdefg\nhi\n", true, false, false));
    for (const auto& line : state.lines)
    {
        // The text ends in a line feed, which opens a last line without glyphs; front() on it
        // would be undefined.
        if (!line.empty())
        {
            EXPECT_EQ(Position(line.front()).x, float(line.front()->GetFaceBuffer().getAutoIndentOffset()))
                << "each line's first glyph at its indent";
        }
    }

    textbox->SetTextAlignment(2);
    EXPECT_EQ(state.textAlignment, 2);
    for (const auto& line : state.lines)
    {
        // The last drawable glyph: a line feed does not count.
        std::shared_ptr<NFace> last;
        // A line feed is a glyph of its line too, so taking back() would measure the wrong one on
        // the lines that end in a feed.
        for (const auto& glyph : line)
            if (glyph->GetFaceBuffer().isDrawableChar())
                last = glyph;
        if (last)
        {
            EXPECT_EQ(Position(last).x + float(Width(last)), 100.f);
        }
    }

    textbox->SetTextAlignment(0);
    // The second call starts from glyphs already aligned; a shift added to the old one instead of
    // replacing it would show here.
    textbox->SetTextAlignment(0);
    for (const auto& line : state.lines)
    {
        if (!line.empty())
        {
            EXPECT_EQ(Position(line.front()).x, float(line.front()->GetFaceBuffer().getAutoIndentOffset()))
                << "aligning again from any alignment gives the same";
        }
    }
}

// The odd width matters: 101 halves to 50, not 50.5. With a span of 51 the shift is floor(50 -
// 25.5) = 24, where an exact half would give 25.
TEST_F(TextAlignmentTest, CentringHalvesTheWidthAsAWholeNumber)
{
    auto textbox = Make(101, 0, kSize);
    ASSERT_TRUE(textbox->ShowText(L"ab", true, false, false));
    const auto glyphs = Glyphs(*textbox);
    const CoreMath::Vector2<float> first = Unaligned(glyphs[0]);
    const CoreMath::Vector2<float> last = Unaligned(glyphs[1]);
    const float span = float(Width(glyphs[1])) + last.x - first.x;
    textbox->SetTextAlignment(1);
    EXPECT_EQ(Position(glyphs[0]).x, first.x + std::floor(50.f - span * 0.5f));
    EXPECT_EQ(Position(glyphs[0]).y, first.y);
}

TEST_F(TextAlignmentTest, OffsetsAreFloored)
{
    struct Case
    {
        float x;
        float expected;
    };
    auto textbox = Make(100, 0, kSize);
    ASSERT_TRUE(textbox->ShowText(L"a", true, false, false));
    const auto& line = textbox->GetState().lines.front();
    for (const Case& c : {Case{0.5f, -1.f}, Case{-2.7f, 2.f}, Case{3.f, -3.f}})
    {
        // Moved by hand, because get_line_offset measures from the glyph's current transform and
        // the layout gives no such fractions.
        line.front()->GetTransform().SetPositionXY(c.x, 0.f);
        EXPECT_EQ(get_line_offset(*textbox, 0, line), (CoreMath::Vector2<float>{c.expected, 0.f})) << c.x;
    }
}

TEST_F(TextAlignmentTest, VerticalBottomUsesTheCharacterSize)
{
    auto textbox = Make(200, 300, kSize);
    sTextbox& state = textbox->GetState();
    // Must be set before ShowText, which lays the columns out.
    state.textVertical = true;
    ASSERT_TRUE(textbox->ShowText(L"abc", true, false, false));
    textbox->SetTextAlignment(2);
    const auto glyphs = Glyphs(*textbox);
    // The last glyph counts as 50 high whatever its texture measures, so it lands at y 250 in the
    // box of 300.
    EXPECT_EQ(Position(glyphs.back()).y + float(kSize), 300.f);
}

TEST_F(TextAlignmentTest, AnInvalidAlignmentLeavesTheLinesUnaligned)
{
    auto textbox = Make(300, 0, kSize);
    ASSERT_TRUE(textbox->ShowText(L"ab", true, false, false));
    // Only 0, 1 and 2 are alignments. Any other value reaches the failed check in get_line_offset
    // and yields no shift.
    textbox->SetTextAlignment(3);
    for (const auto& glyph : Glyphs(*textbox))
        EXPECT_EQ(Position(glyph), Unaligned(glyph));
    EXPECT_TRUE(_log.Contains(L"FAILED CHECK: false \n"));
    EXPECT_TRUE(_log.Contains(L"FUNCTION:get_line_offset\n"));
}

TEST_F(TextAlignmentTest, ARubyMovesWithTheLineOfItsFirstGlyph)
{
    auto textbox = Make(100, 0, kSize);
    ASSERT_TRUE(textbox->ShowText(L"abcd<ruby xy>ef</>", true, false, false));
    sTextbox& state = textbox->GetState();
    ASSERT_EQ(LineTexts(*textbox), (std::vector<std::wstring>{L"abcd", L"ef"}));
    // Rubies are keyed by the index of their first character in the shown text, where tags do not
    // count: e is character 4.
    ASSERT_EQ(state.rubies.count(4), 1u);
    const auto rubyGlyphs = Glyphs(*state.rubies[4].ruby_textbox);
    ASSERT_EQ(rubyGlyphs.size(), 2u);
    const CoreMath::Vector2<float> before = Position(rubyGlyphs[0]);

    textbox->SetTextAlignment(1);
    const std::shared_ptr<NFace>& e = state.lines[1].front();
    const float lineShift = Position(e).x - Unaligned(e).x;
    // Without this difference the next check could not tell whether the ruby followed its own line
    // or the first one.
    EXPECT_NE(lineShift, Position(state.lines[0].front()).x - Unaligned(state.lines[0].front()).x)
        << "the two lines are centred by different amounts";
    // The shift is applied to the ruby's glyphs themselves, by the same amount as the line holding
    // e.
    EXPECT_EQ(Position(rubyGlyphs[0]).x, Unaligned(rubyGlyphs[0]).x + lineShift);
    textbox->SetTextAlignment(0);
    EXPECT_EQ(Position(rubyGlyphs[0]), before);
}

// Expected ruby places are computed from the base text's glyphs, using the inherited helpers.
class RubyTextboxTest : public TextAlignmentTest
{
};

TEST_F(RubyTextboxTest, HalfSizeAndThePositionsOverTheSpan)
{
    auto textbox = Make(0, 0, 31);
    ASSERT_TRUE(textbox->ShowText(L"a<ruby xyz>bc</>d", true, false, false));
    sTextbox& state = textbox->GetState();
    ASSERT_EQ(state.rubies.size(), 1u);
    const RubyText& ruby = state.rubies.begin()->second;
    sTextbox& rubyState = ruby.ruby_textbox->GetState();
    // Half the character size in whole numbers: 31 gives 15. The ruby's line size is the same 15.
    EXPECT_EQ(rubyState.face_settings.getCharacterSize(), 15);
    EXPECT_EQ(rubyState.getTextLineSize(), 15);
    EXPECT_EQ(rubyState.text, L"xyz");
    EXPECT_EQ(ruby.ruby_textbox->GetName(), L"");
    EXPECT_EQ(ruby.ruby_textbox->GetNType(), NType::textbox);
    EXPECT_TRUE(ruby.custom_font.empty());

    const auto glyphs = Glyphs(*textbox);
    const CoreMath::Vector2<float> p1 = Unaligned(glyphs[1]);
    const CoreMath::Vector2<float> p2 = Unaligned(glyphs[2]);
    const float tw = rubyState.text_bounds.w;
    // The middle of the span, from the left of b to the right end of c's texture, less half the
    // ruby's width. Both coordinates are rounded down after the whole sum.
    const float x = std::floor(p1.x + (float(Width(glyphs[2])) + p2.x - p1.x) * 0.5f - tw * 0.5f);
    // The ruby stands above the higher of the span's two end glyphs, by its own line size of 15
    // and a gap of 4.
    const float y = std::floor(std::min(p1.y, p2.y) - 15.f - 4.f);
    EXPECT_EQ(rubyState.FindComponent<CTransform>()->GetPositionXY(), (CoreMath::Vector2<float>{x, y}));
}

TEST_F(RubyTextboxTest, ASpanOverTwoLinesAndAnAbsoluteOffset)
{
    auto split = Make(100, 0, kSize);
    ASSERT_TRUE(split->ShowText(L"abc<ruby x>de</>", true, false, false));
    ASSERT_EQ(LineTexts(*split), (std::vector<std::wstring>{L"abcd", L"e"}));
    const auto glyphs = Glyphs(*split);
    const RubyText& ruby = split->GetState().rubies.at(3);
    // The span starts with d on the first line and ends with e on the second. It is not centred:
    // the ruby goes to x 0 above e, with 25 for its size and 4 for the gap.
    EXPECT_EQ(ruby.ruby_textbox->GetState().FindComponent<CTransform>()->GetPositionXY(),
              (CoreMath::Vector2<float>{0.f, std::floor(Unaligned(glyphs[4]).y - 25.f - 4.f)}));

    auto at = Make(0, 0, kSize);
    ASSERT_TRUE(at->ShowText(L"a<rubyAt 10 | ruby x>bc</>", true, false, false));
    const RubyText& placed = at->GetState().rubies.at(1);
    EXPECT_EQ(placed.absolute_offset, 10);
    const float baseY = Glyphs(*at)[1]->GetFaceBuffer().getBasePos().y;
    // An absolute offset replaces the glyphs' own tops by the base position: 10 - 50 - 25 - 4 puts
    // the ruby 69 above the base y.
    EXPECT_EQ(placed.ruby_textbox->GetState().FindComponent<CTransform>()->GetPositionXY().y,
              std::floor(10.f + baseY - 50.f - 25.f - 4.f));
}

// The second span names no font, yet gets the one the first span's rubyFont set, not the
// textbox's.
TEST_F(RubyTextboxTest, TheFirstSpansFontStaysForTheNext)
{
    auto textbox = Make(0, 0, 40);
    ASSERT_TRUE(textbox->ShowText(L"<ruby a | rubyFont DejaVuSans.ttf>x</>y<ruby b>z</>", true, false, false));
    sTextbox& state = textbox->GetState();
    ASSERT_EQ(state.rubies.size(), 2u);
    for (const auto& [start, ruby] : state.rubies)
        EXPECT_EQ(ruby.ruby_textbox->GetState().face_settings.getFont()->GetFilepath().filepath_from_krw_top(),
                  L"/fonts/dejavusans.ttf")
            << start;
}

TEST_F(RubyTextboxTest, ASpanWithoutGlyphsStopsItAndTheSpansAfterIt)
{
    auto textbox = Make(0, 0, 40);
    ASSERT_TRUE(textbox->ShowText(L"abcd", true, false, false));
    sTextbox& state = textbox->GetState();
    std::vector<RubyInfo> infos(3);
    // An end below the start marks a span without glyphs, as an empty ruby tag yields. It stops
    // the loop, so the two valid records after it get no textbox either.
    infos[0] = {L"", L"r", 0, -1, {}, L""};
    infos[1] = {L"ab", L"s", 0, 1, {}, L""};
    infos[2] = {L"cd", L"t", 2, 3, {}, L""};
    textbox->CreateRubyTextboxes(state, infos);
    EXPECT_TRUE(state.rubies.empty());

    // The same two records succeed once the empty one is gone, so it alone was what stopped them.
    infos.erase(infos.begin());
    textbox->CreateRubyTextboxes(state, infos);
    EXPECT_EQ(state.rubies.size(), 2u);
}

} // namespace
} // namespace texttest
