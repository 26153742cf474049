// The inline markup: the tag grammar and the style commands, the character rules that
// decide which characters are markup, the ruby records a text yields, and the error lines
// of malformed markup and missing fonts.

#include "text/TextboxFixture.h"

#include "commands/CommandMgr.h"
#include "support/FailedCheckRecorder.h"
#include "text/Font.h"
#include "text/Formatter.h"
#include "text/NFace.h"

namespace texttest {
namespace {

using namespace krw;

// Tests markup at three levels. apply_style_string reads the inside of one tag and changes a style
// or adds a ruby record. potential_style_parse is asked character by character whether a character
// is markup or gets laid out, and fills in the span of the ruby. ShowText drives both for a real
// textbox and logs malformed markup. The style commands come from the shared command table, so a
// test that changes the table has to restore it.
class TextMarkupTest : public TextboxFixture
{
protected:
    struct Parsed
    {
        // The answer for the last character asked about, so it is malformed exactly when the parse
        // stopped early.
        MarkupResult last = MarkupResult::laid_out;
        std::wstring laidOut;
        std::vector<RubyInfo> rubies;
    };

    // The character rules over a whole text, as the layout asks them, each laid-out
    // character appended to the state's text; stops at malformed markup.
    Parsed Parse(const std::wstring& text)
    {
        sTextbox state;
        CFaceBuffer face;
        face.setCharacterSize(20);
        // Carries the open tag from one character to the next, so one object must serve the whole
        // text.
        MarkupState markup;
        Parsed parsed;
        for (size_t i = 0; i < text.size(); ++i)
        {
            parsed.last = potential_style_parse(state, text, false, i, face, markup, parsed.rubies);
            if (parsed.last == MarkupResult::malformed)
                break;
            // Ruby spans are counted by the length of the state's text, so it has to grow in step;
            // markup characters are left out of it.
            if (parsed.last == MarkupResult::laid_out)
                state.text.push_back(text[i]);
        }
        parsed.laidOut = state.text;
        return parsed;
    }
};

TEST_F(TextMarkupTest, TagGrammarAndStyleCommands)
{
    struct Case
    {
        const wchar_t* tag;
        bool ok;
        int32_t size;               // character size afterwards (20 before)
        CoreMath::Colour fill;      // colour0 afterwards
        float thickness;            // outline thickness afterwards (-1 before)
        CoreMath::Vector2<int> offset;
        CoreMath::Colour outline;   // outline colour afterwards
        const wchar_t* ruby;        // the ruby record's reading, null for no record
        std::optional<int32_t> rubyAt;
    };
    const CoreMath::Colour white{255.f, 255.f, 255.f, 255.f};
    const CoreMath::Colour grey{9.f, 9.f, 9.f, 255.f};
    const CoreMath::Colour red{255.f, 0.f, 0.f, 255.f};
    // Commands are parted by a bar with a space on both sides. Unknown commands are skipped, and a
    // repeated one keeps its first value: sizes 30 then 50 give 30. Three colour numbers get alpha
    // 255. After its switch and thickness, textShadow takes a colour, then the offset: in "1 3 10
    // 20 30 4 5" the fourth colour number, 4, is the alpha, which leaves 5 for x and 0 for y.
    const Case cases[] = {
        {L"", true, 20, white, -1.f, {-1, -1}, grey, nullptr, {}},
        {L"textSize 40 | textColour #FF0000", true, 40, red, -1.f, {-1, -1}, grey, nullptr, {}},
        {L"textSize 40| textColour #FF0000", false, 20, white, -1.f, {-1, -1}, grey, nullptr, {}},
        {L"textSize 40 |textColour #FF0000", false, 20, white, -1.f, {-1, -1}, grey, nullptr, {}},
        {L"| textSize 40", false, 20, white, -1.f, {-1, -1}, grey, nullptr, {}},
        {L"textSize", false, 20, white, -1.f, {-1, -1}, grey, nullptr, {}},
        {L"textSize ", false, 20, white, -1.f, {-1, -1}, grey, nullptr, {}},
        {L"unknownCommand 5 | textSize 30", true, 30, white, -1.f, {-1, -1}, grey, nullptr, {}},
        {L"textSize 30 | textSize 50 | textColour 1 2 3", true, 30, {1.f, 2.f, 3.f, 255.f}, -1.f, {-1, -1}, grey,
         nullptr, {}},
        {L"textColour 1 2 3 4", true, 20, {1.f, 2.f, 3.f, 4.f}, -1.f, {-1, -1}, grey, nullptr, {}},
        // A colour word is read up to its first character that is no hexadecimal digit.
        {L"textColour #GG0000", true, 20, {0.f, 0.f, 0.f, 255.f}, -1.f, {-1, -1}, grey, nullptr, {}},
        {L"textShadow 0", true, 20, white, 0.f, {0, 0}, white, nullptr, {}},
        {L"textShadow 1", false, 20, white, -1.f, {-1, -1}, grey, nullptr, {}},
        {L"textShadow x 2 #112233", false, 20, white, -1.f, {-1, -1}, grey, nullptr, {}},
        {L"textShadow 1 2 #112233 4 5", true, 20, white, 2.f, {4, 5}, {17.f, 34.f, 51.f, 255.f}, nullptr, {}},
        {L"textShadow 1 3 10 20 30 40 7 8", true, 20, white, 3.f, {7, 8}, {10.f, 20.f, 30.f, 40.f}, nullptr, {}},
        {L"textShadow 1 3 10 20 30 4 5", true, 20, white, 3.f, {5, 0}, {10.f, 20.f, 30.f, 4.f}, nullptr, {}},
        {L"ruby かんじ", true, 20, white, -1.f, {-1, -1}, grey, L"かんじ", {}},
        {L"rubyAt 10 | ruby a b", true, 20, white, -1.f, {-1, -1}, grey, L"a b", 10},
        {L"ruby  ", true, 20, white, -1.f, {-1, -1}, grey, nullptr, {}},
        {L"rubyAt x", false, 20, white, -1.f, {-1, -1}, grey, nullptr, {}},
        {L"textSize 30 | ruby x | textColour #FF0000", true, 30, red, -1.f, {-1, -1}, grey, L"x", {}},
    };
    for (const Case& c : cases)
    {
        CFaceBuffer style;
        style.setCharacterSize(20);
        // The outline starts with values that "textShadow 0" does not produce, so an untouched
        // outline can be told from one switched off.
        style.setOutlineThickness(-1.f);
        style.setOutlineOffset({-1, -1});
        style.setOutlineColor(grey);
        std::vector<RubyInfo> rubies;
        const bool ok = apply_style_string(c.tag, style, rubies);
        const std::string name = NHelper::toUtf8(c.tag);
        EXPECT_EQ(ok, c.ok) << name;
        // For a failing tag just the result is compared; the remaining columns of its row go
        // unchecked.
        if (!ok)
            continue;
        EXPECT_EQ(style.getCharacterSize(), c.size) << name;
        EXPECT_EQ(style.getFillColor().colour0, c.fill) << name;
        EXPECT_EQ(style.getOutlineThickness(), c.thickness) << name;
        EXPECT_EQ(style.getOutlineOffset(), c.offset) << name;
        EXPECT_EQ(style.getOutlineColor(), c.outline) << name;
        if (!c.ruby)
        {
            EXPECT_TRUE(rubies.empty()) << name;
            continue;
        }
        ASSERT_EQ(rubies.size(), 1u) << name;
        EXPECT_EQ(rubies[0].ruby, c.ruby) << name;
        EXPECT_EQ(rubies[0].absolute_offset, c.rubyAt) << name;
        // The tag alone does not tell where its text lies, so the start stays -1 until the
        // character rules fill it in.
        EXPECT_EQ(rubies[0].start_idx, -1) << name;
    }
}

TEST_F(TextMarkupTest, CharacterRulesAndRubySpans)
{
    struct Case
    {
        const wchar_t* text;
        MarkupResult last;
        const wchar_t* laidOut;
        // The mark is -2 because -1 is already the start of a record whose span is not known yet.
        int32_t rubyStart; // -2: no ruby record
        int32_t rubyEnd;
        const wchar_t* word;
    };
    // A second opening tag inside an open one is malformed, and so are a stray closing bracket and
    // a closing tag with a name in it. A tag still open at the end of the text is accepted. The
    // end index is inclusive, so def after xy spans 2 to 4, and a ruby around nothing ends one
    // below its start, at 1.
    const Case cases[] = {
        {L"ab", MarkupResult::laid_out, L"ab", -2, 0, L""},
        {L"xy<ruby abc>def</>g", MarkupResult::laid_out, L"xydefg", 2, 4, L"def"},
        {L"ab<ruby q></>c", MarkupResult::laid_out, L"abc", 2, 1, L""},
        {L"a>b", MarkupResult::malformed, L"a", -2, 0, L""},
        {L"<textSize 30><textSize 40>a</>", MarkupResult::malformed, L"", -2, 0, L""},
        {L"<textSize 30>a<textSize 40>b</>", MarkupResult::malformed, L"a", -2, 0, L""},
        {L"<textSize 30>a</x>", MarkupResult::malformed, L"a", -2, 0, L""},
        {L"a</</>", MarkupResult::malformed, L"a", -2, 0, L""},
        {L"<textSize 30>a", MarkupResult::laid_out, L"a", -2, 0, L""},
        {L"<textSize 30 />ab", MarkupResult::laid_out, L"ab", -2, 0, L""},
    };
    for (const Case& c : cases)
    {
        const Parsed parsed = Parse(c.text);
        const std::string name = NHelper::toUtf8(c.text);
        EXPECT_EQ(parsed.last, c.last) << name;
        EXPECT_EQ(parsed.laidOut, c.laidOut) << name;
        if (c.rubyStart == -2)
        {
            EXPECT_TRUE(parsed.rubies.empty()) << name;
            continue;
        }
        ASSERT_EQ(parsed.rubies.size(), 1u) << name;
        EXPECT_EQ(parsed.rubies[0].start_idx, c.rubyStart) << name;
        EXPECT_EQ(parsed.rubies[0].end_idx, c.rubyEnd) << name;
        EXPECT_EQ(parsed.rubies[0].word, c.word) << name;
    }
}

TEST_F(TextMarkupTest, StyledGlyphsAndEscapedBrackets)
{
    auto textbox = Make(0, 0);
    ASSERT_TRUE(textbox->ShowText(L"a<textSize 40>bc</>d\\>e\\<f", true, false, false));
    EXPECT_EQ(textbox->GetState().text, L"abcd>e<f");
    std::vector<int32_t> sizes;
    for (const auto& glyph : Glyphs(*textbox))
        sizes.push_back(glyph->GetFaceBuffer().getCharacterSize());
    // The closing tag brings back the size of 20. There are eight glyphs because an escaped
    // bracket is one glyph and its backslash none.
    EXPECT_EQ(sizes, (std::vector<int32_t>{20, 40, 40, 20, 20, 20, 20, 20}));
    EXPECT_FALSE(_log.Contains(L"bad format text"));
}

TEST_F(TextMarkupTest, MalformedMarkupIsLoggedOnceAndStopsTheLayout)
{
    auto textbox = Make(0, 0);
    // The stray bracket at index 2 stops the layout, so the open tag at the end is not reached and
    // adds no second error.
    const std::wstring text = L"ab>cd<x";
    EXPECT_FALSE(textbox->ShowText(text, true, false, false));
    EXPECT_EQ(textbox->GetState().text, L"ab") << "the glyphs laid out before the error stay";
    EXPECT_EQ(_log.Count(L"bad format text: '" + text + L"'"), 1u);
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"bad format text", L"potential_style_parse")) << "with its place";
}

TEST_F(TextMarkupTest, AMissingFontInATagFailsTheTag)
{
    auto textbox = Make(0, 0);
    EXPECT_FALSE(textbox->ShowText(L"a<textFont nofont.ttf>b</>", true, false, false));
    EXPECT_TRUE(_log.Contains(L"failed to load font:'/fonts/nofont.ttf'"));
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"failed to load font:'/fonts/nofont.ttf'\n(", L"apply_style_string"));
    // The font error and the markup error are separate lines: the missing font fails the tag, and
    // the failed tag makes the text malformed.
    EXPECT_EQ(_log.Count(L"bad format text"), 1u);

    ASSERT_TRUE(textbox->ShowText(L"a<textFont DejaVuSans.ttf>b</>c", true, false, false));
    const auto glyphs = Glyphs(*textbox);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[1]->GetFaceBuffer().getFont()->GetFilepath().filepath_from_krw_top(), L"/fonts/dejavusans.ttf");
    // The same font object as the textbox's own, not an equal one: the closing tag goes back to
    // the textbox's settings.
    EXPECT_EQ(glyphs[2]->GetFaceBuffer().getFont(), textbox->GetState().face_settings.getFont());
}

// The style commands come from the command table: without one of them no tag applies, and
// the markup step reports the table's gap.
TEST_F(TextMarkupTest, AStyleCommandMissingFromTheTableFailsEveryTag)
{
    CCommandMgr::CommandMap& cmdMap = CCommandMgr::GetInstance().GetData().cmdMap;
    const auto found = cmdMap.find(L"textShadow");
    ASSERT_NE(found, cmdMap.end());
    // Holds the command, so that it outlives the erase and the same object can go back into the
    // table.
    const std::shared_ptr<NCommand> textShadow = found->second;
    cmdMap.erase(found);
    CFaceBuffer style;
    style.setCharacterSize(20);
    std::vector<RubyInfo> rubies;
    {
        krwtest::FailedCheckRecorder checks;
        // textSize itself is still in the table. The tag fails because the style commands are all
        // looked up, not just the ones it uses.
        EXPECT_FALSE(apply_style_string(L"textSize 40", style, rubies));
        const std::vector<std::wstring> reported = checks.Texts();
        ASSERT_EQ(reported.size(), 1u);
        // rfind from position 0 can match only at the start, so this tests the prefix of the
        // report.
        EXPECT_EQ(reported[0].rfind(L"FAILED CHECK: iter != cmdMap.end() \n", 0), 0u) << NHelper::toUtf8(reported[0]);
        EXPECT_NE(reported[0].find(L"FUNCTION:apply_style_string\n"), std::wstring::npos) << NHelper::toUtf8(reported[0]);
    }
    cmdMap.emplace(L"textShadow", textShadow);
    // The failed call left the size as it was; with the command back in the table, the same tag
    // applies.
    EXPECT_EQ(style.getCharacterSize(), 20);
    EXPECT_TRUE(apply_style_string(L"textSize 40", style, rubies));
    EXPECT_EQ(style.getCharacterSize(), 40);
}

} // namespace
} // namespace texttest
