// The layout of text into glyph lines: wrapping at the width, the overflow cut at the
// height, vertical columns, escapes, line feeds and tabs, joined dashes, the indent of
// continuation lines, word wrap and the disallow rules, the backlog's textbox, appending,
// and the styles and rubies of characters that the word wrap moves down.

#include "text/TextboxFixture.h"

#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "text/Backlog.h"
#include "text/Font.h"
#include "text/Glyph.h"
#include "text/NFace.h"

namespace texttest {
namespace {

using namespace krw;

// Lays text out in textboxes of chosen width and height and checks the lines, base positions and
// kept text. ShowText with its second argument true starts a new page, and with false it appends
// after the last glyph. Wrapping and cutting look at where a glyph's pen starts, so most expected
// numbers are multiples of the 30 pixel advance or of the line size. A width or height of 0 sets
// no limit.
class TextLayoutTest : public TextboxFixture
{
protected:
    // Size 50 of the mono font: glyphs 30 pixels apart.
    static constexpr int32_t kSize = 50;

    void SetUp() override
    {
        TextboxFixture::SetUp();
        // The expected positions rest on this advance. A fatal failure in SetUp keeps the test
        // body from running, so another font gives one clear error instead of many wrong
        // positions.
        ASSERT_EQ(MonoAdvance(kSize), 30.f);
    }

    static CoreMath::Vector2<float> Base(const std::shared_ptr<NFace>& glyph)
    {
        // The pen position of the layout, before the glyph's own bounds and any alignment are
        // added.
        return glyph->GetFaceBuffer().getBasePos();
    }
    static const Glyph& Record(NTextbox& textbox, char32_t c, int32_t size)
    {
        return textbox.GetState().face_settings.getFont()->getGlyph(c, uint32_t(size), false, 0.f);
    }
};

// A glyph wraps when its pen starts beyond the width, not when its cell ends there: d covers 90 to
// 120 and stays in the box of 100, while e would start at 120 and moves down.
TEST_F(TextLayoutTest, LinesWrapAfterTheWidth)
{
    auto textbox = Make(100, 0, kSize);
    ASSERT_TRUE(textbox->ShowText(L"abcdef", true, false, false));
    EXPECT_EQ(LineTexts(*textbox), (std::vector<std::wstring>{L"abcd", L"ef"}));
    const auto glyphs = Glyphs(*textbox);
    const float line = float(textbox->GetState().getTextLineSize());
    EXPECT_EQ(Base(glyphs[3]), (CoreMath::Vector2<float>{90.f, line})) << "pen 90 is not beyond 100";
    EXPECT_EQ(Base(glyphs[4]), (CoreMath::Vector2<float>{0.f, 2.f * line}));
    // The line feed that wrapping puts in shows up in wrapped_text alone; text keeps the
    // characters as given.
    EXPECT_EQ(textbox->GetState().wrapped_text, L"abcd\nef");
    EXPECT_EQ(textbox->GetState().text, L"abcdef");
}

TEST_F(TextLayoutTest, TextBeyondTheHeightIsCut)
{
    struct Case
    {
        bool autoWait;
        bool ignoreOverflow;
        const wchar_t* next;
        bool logged;
    };
    // All three cases cut at the same place. Auto wait keeps the rest for later and logs nothing;
    // otherwise the rest is dropped, with an error unless overflow is ignored.
    for (const Case& c : {Case{false, false, L"", true}, Case{true, false, L"d\ne", false},
                          Case{false, true, L"", false}})
    {
        // The log gathers over the loop, so an earlier case's error would otherwise count for this
        // one.
        _log.Clear();
        Vars().textOverflowAutoWait.setCurVal(c.autoWait);
        auto textbox = Make(0, 100, 20);
        sTextbox& state = textbox->GetState();
        // With lines of 30, base positions fall at 30, 60 and 90; the fourth, at 120, is beyond
        // the height of 100.
        state.textLineSize = 30;
        state.has_text_line_size = true;
        state.ignoreOverflow = c.ignoreOverflow;
        EXPECT_TRUE(textbox->ShowText(L"a\nb\nc\nd\ne", true, false, false));
        EXPECT_EQ(state.text, L"a\nb\nc\n");
        std::vector<float> ys;
        for (const auto& glyph : Glyphs(*textbox))
            ys.push_back(Base(glyph).y);
        // Two entries a line, since the line feed is a glyph with the same base as its letter.
        EXPECT_EQ(ys, (std::vector<float>{30.f, 30.f, 60.f, 60.f, 90.f, 90.f}));
        EXPECT_EQ(state.text_overflow_next, c.next);
        EXPECT_EQ(_log.Contains(L"textbox: 'tb' text overflows boundaries. cutting."), c.logged) << c.autoWait;
    }
}

TEST_F(TextLayoutTest, VerticalColumnsRunLeftward)
{
    auto textbox = Make(100, 0, 20);
    sTextbox& state = textbox->GetState();
    state.textVertical = true;
    state.textLineSize = 30;
    state.has_text_line_size = true;
    EXPECT_TRUE(textbox->ShowText(L"a\nb\nc\nd", true, false, false));
    std::vector<float> xs;
    for (const auto& glyph : Glyphs(*textbox))
        if (glyph->GetFaceBuffer().getChar() != U'\n')
            xs.push_back(Base(glyph).x);
    // Columns start one line size in from the right edge and step left: 100 - 30 = 70, then 40 and
    // 10. In vertical text it is the width that cuts.
    EXPECT_EQ(xs, (std::vector<float>{70.f, 40.f, 10.f})) << "the fourth column, at x -20, overflows";
    EXPECT_EQ(state.text, L"a\nb\nc\n");
    EXPECT_TRUE(_log.Contains(L"text overflows boundaries"));
}

TEST_F(TextLayoutTest, EscapesLineFeedsTabsAndDashes)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* shown;
        std::vector<std::wstring> lines;
    };
    // A backslash is dropped only before an angle bracket and otherwise shown. A line feed stays
    // on the line it ends, so an empty line holds just its feed, and a feed at the end opens a
    // line with no glyphs.
    const Case cases[] = {
        {L"a\\<b", L"a<b", {L"a<b"}},
        {L"a\\>b", L"a>b", {L"a>b"}},
        {L"a\\b", L"a\\b", {L"a\\b"}},
        {L"ab\n\ncd", L"ab\n\ncd", {L"ab\n", L"\n", L"cd"}},
        {L"ab\n", L"ab\n", {L"ab\n", L""}},
    };
    for (const Case& c : cases)
    {
        auto textbox = Make(0, 0);
        ASSERT_TRUE(textbox->ShowText(c.text, true, false, false)) << NHelper::toUtf8(c.text);
        EXPECT_EQ(textbox->GetState().text, c.shown) << NHelper::toUtf8(c.text);
        EXPECT_EQ(LineTexts(*textbox), c.lines) << NHelper::toUtf8(c.text);
    }

    auto tab = Make(0, 0, kSize);
    ASSERT_TRUE(tab->ShowText(L"a\tb", true, false, false));
    const float space = Record(*tab, U' ', kSize).advance;
    // The tab is a glyph itself, which makes b the third one; it advances the pen by four spaces.
    EXPECT_EQ(Base(Glyphs(*tab)[2]).x, 30.f + 4.f * space);

    auto dashes = Make(0, 0, kSize);
    ASSERT_TRUE(dashes->ShowText(L"a--", true, false, false));
    const Glyph& dash = Record(*dashes, U'-', kSize);
    // Neighbouring dashes are pulled together to look like one stroke. The second starts at 60 + w
    // - 30 - 3, which is 3 pixels before the first one's texture, w wide from pen 30, would end.
    EXPECT_EQ(Base(Glyphs(*dashes)[2]).x, 60.f + float(dash.textureRect.w) - dash.advance - 3.f);

    auto bars = Make(0, 0, 40, L"NotoSansCJK-Regular.ttc");
    ASSERT_TRUE(bars->ShowText(L"ーー", true, false, false));
    const Glyph& bar = Record(*bars, U'ー', 40);
    // The same rule for the long bar of a CJK font. The first bar's pen is 0, so the advance
    // cancels out and the second starts at the texture's width less 3.
    EXPECT_EQ(Base(Glyphs(*bars)[1]).x, bar.advance + float(bar.textureRect.w) - bar.advance - 3.f);
}

TEST_F(TextLayoutTest, ContinuationLinesIndentAfterAnIndentCharacter)
{
    auto textbox = Make(100, 0, kSize);
    sTextbox& state = textbox->GetState();
    state.auto_indent_chars = {L'('};
    state.auto_indent_offset_extra = 2;
    ASSERT_TRUE(textbox->ShowText(L"(abcdefg", true, false, false));
    // The indent is the extra offset plus the texture width of the opening character, not its
    // advance.
    const int32_t indent = 2 + Record(*textbox, U'(', kSize).textureRect.w;
    EXPECT_EQ(state.auto_indent_offset, indent);
    const auto glyphs = Glyphs(*textbox);
    const Glyph& open = Record(*textbox, U'(', kSize);
    const Glyph& a = Record(*textbox, U'a', kSize);
    // The second character's ink starts the indent after the first one's.
    EXPECT_EQ(Base(glyphs[1]).x + a.bounds.x, open.bounds.x + float(indent));
    ASSERT_GE(state.lines.size(), 2u);
    // A continuation line starts with its pen at the indent, whereas the character right after the
    // bracket is placed by its ink.
    EXPECT_EQ(Base(state.lines[1].front()).x, float(indent));
    EXPECT_EQ(state.lines[1].front()->GetFaceBuffer().getAutoIndentOffset(), indent);

    // A page that starts without one resets the indent.
    ASSERT_TRUE(textbox->ShowText(L"abcdefg", true, false, false));
    EXPECT_EQ(state.auto_indent_offset, 0);
    EXPECT_EQ(Base(state.lines[1].front()).x, 0.f);
}

TEST_F(TextLayoutTest, WordWrapAndTheDisallowRules)
{
    struct Case
    {
        const char* name;
        const wchar_t* text;
        bool wordWrap;
        const wchar_t* disallowStart;
        const wchar_t* disallowEnd;
        int32_t width;
        std::vector<std::wstring> lines;
    };
    // Pens run 0, 30, 60, 90, so the fifth glyph, at 120, is the first to overflow a width of 100.
    // In "aa bbb" that is the second b, and the break goes back to the last space. A
    // disallow-start character stays on the full line, and a disallow-end one follows the next
    // glyph down. In the box of 10, the bracket is its line's only glyph; moving it down would
    // repeat without end, so it stays.
    const Case cases[] = {
        {"the second word moves down", L"aa bbb", true, L"", L"", 100, {L"aa ", L"bbb"}},
        {"the space ends the line", L"aaa bb", true, L"", L"", 100, {L"aaa ", L"bb"}},
        {"without white space the line breaks", L"abcdef", true, L"", L"", 100, {L"abcd", L"ef"}},
        {"word wrap off", L"aa bbb", false, L"", L"", 100, {L"aa b", L"bb"}},
        {"a disallow-start character stays", L"abcd.e", false, L".", L"", 100, {L"abcd.", L"e"}},
        {"a disallow-end character moves down", L"abc(d", false, L"", L"(", 100, {L"abc", L"(d"}},
        {"a box narrower than two glyphs ends", L"(a(a", false, L"", L"(", 10, {L"(", L"a", L"(", L"a"}},
    };
    for (const Case& c : cases)
    {
        auto textbox = Make(c.width, 0, kSize);
        sTextbox& state = textbox->GetState();
        state.wordWrap = c.wordWrap;
        state.disallow_start_chars.insert(c.disallowStart, c.disallowStart + std::wcslen(c.disallowStart));
        state.disallow_end_chars.insert(c.disallowEnd, c.disallowEnd + std::wcslen(c.disallowEnd));
        ASSERT_TRUE(textbox->ShowText(c.text, true, false, false)) << c.name;
        EXPECT_EQ(LineTexts(*textbox), c.lines) << c.name;
        // Moving characters down lays them out again, which must not double or drop any in the
        // text.
        EXPECT_EQ(state.text, c.text) << c.name;
    }
}

// The second b overflows, so the word goes back and is laid out again although its tag was read
// before. The colour must survive that, and the ruby must not be recorded twice.
TEST_F(TextLayoutTest, AMovedWordKeepsItsStyleAndItsOneRuby)
{
    auto textbox = Make(100, 0, kSize);
    sTextbox& state = textbox->GetState();
    state.wordWrap = true;
    ASSERT_TRUE(textbox->ShowText(L"aa <textColour #FF0000 | ruby xy>bbb</>c", true, false, false));
    EXPECT_EQ(LineTexts(*textbox), (std::vector<std::wstring>{L"aa ", L"bbbc"}));
    ASSERT_EQ(state.rubies.size(), 1u);
    const RubyText& ruby = state.rubies.begin()->second;
    // Indexes count shown characters, without tags, and the end is inclusive: "aa " takes 0 to 2,
    // bbb 3 to 5.
    EXPECT_EQ(ruby.start_idx, 3);
    EXPECT_EQ(ruby.end_idx, 5);
    EXPECT_EQ(ruby.word, L"bbb");
    EXPECT_EQ(ruby.ruby, L"xy");
    const CoreMath::Colour red{255.f, 0.f, 0.f, 255.f};
    const auto glyphs = Glyphs(*textbox);
    for (size_t i = 0; i < glyphs.size(); ++i)
        EXPECT_EQ(glyphs[i]->GetFaceBuffer().getFillColor().colour0 == red, i >= 3 && i <= 5) << i;
    EXPECT_FALSE(_log.Contains(L"bad format text"));
}

TEST_F(TextLayoutTest, TheBacklogsTextboxShowsBracketsAsGlyphs)
{
    auto textbox = Make(0, 0);
    auto backlog = std::make_shared<NBacklog>();
    // A textbox counts as the backlog's while the global backlog entity holds it for formatting.
    // Its text is then not parsed for tags.
    backlog->_textbox_for_formatting.setCurVal(textbox);
    std::shared_ptr<NBacklog>& slot = CoreHelper::Entities().pBacklog;
    // The slot is shared by the whole process and must be put back. The checks in between are
    // EXPECTs, which do not leave the test early.
    const std::shared_ptr<NBacklog> previous = slot;
    slot = backlog;
    EXPECT_TRUE(textbox->IsBacklogTextbox());
    EXPECT_TRUE(textbox->ShowText(L"a<b>c</>", true, false, false));
    EXPECT_EQ(textbox->GetState().text, L"a<b>c</>");
    slot = previous;
    backlog->_textbox_for_formatting.setCurVal(nullptr);
    EXPECT_FALSE(textbox->IsBacklogTextbox());
}

TEST_F(TextLayoutTest, AppendingContinuesAfterTheLastGlyph)
{
    auto textbox = Make(0, 0, kSize);
    ASSERT_TRUE(textbox->ShowText(L"ab", true, false, false));
    ASSERT_TRUE(textbox->ShowText(L"cd", false, false, false));
    const float line = float(textbox->GetState().getTextLineSize());
    EXPECT_EQ(Base(Glyphs(*textbox)[2]), (CoreMath::Vector2<float>{60.f, line}));
    EXPECT_EQ(LineTexts(*textbox), (std::vector<std::wstring>{L"abcd"}));

    // The appended feed ends the line, so f, added by a later call, must start at x 0 on the
    // second line.
    ASSERT_TRUE(textbox->ShowText(L"e\n", false, false, false));
    ASSERT_TRUE(textbox->ShowText(L"f", false, false, false));
    EXPECT_EQ(Base(Glyphs(*textbox).back()), (CoreMath::Vector2<float>{0.f, 2.f * line}));
    EXPECT_EQ(textbox->GetState().text, L"abcde\nf");

    EXPECT_TRUE(textbox->ShowText(L"", false, false, true));
    EXPECT_FALSE(textbox->GetState().cur_text_is_from_skippable_line) << "an empty append changes nothing";
    // Unlike the empty append, an empty new page does clear the text. One empty line remains, so
    // lines is not left empty.
    EXPECT_TRUE(textbox->ShowText(L"", true, false, false));
    EXPECT_TRUE(textbox->GetState().text.empty());
    EXPECT_EQ(textbox->GetState().lines.size(), 1u);
}

TEST_F(TextLayoutTest, NoFontNoLayout)
{
    // Built directly instead of through Make, which leaves it without a font; ShowText then
    // refuses before it keeps any text.
    auto textbox = std::make_shared<NTextbox>(NType::textbox, L"bare", 100, 100);
    EXPECT_FALSE(textbox->ShowText(L"abc", true, false, false));
    EXPECT_TRUE(textbox->GetState().text.empty());
}

} // namespace
} // namespace texttest
