// The text layout commands: their arguments, the character sets that only grow, the two
// three-token forms of textAutoIndent, the backlog textbox left alone by the indents, the
// text direction against the font's vertical metrics, and what is laid out again.

#include "commands/entity/TextCommandsFixture.h"

#include "components/Transform.h"
#include "foundation/Helper.h"
#include "resources/NFilepath.h"
#include "text/Backlog.h"
#include "text/Font.h"
#include "text/NFace.h"
#include "text/FontFiles.h"
#include "text/FontMgr.h"

#include <filesystem>
#include <set>

using namespace krw;
using namespace texttest;

namespace {

// Adds a third font with vertical metrics, so both outcomes of a change of direction can be
// tested, and loads all three before each test.
class TextLayoutCommandsTest : public TextCommandsFixture
{
protected:
    TextLayoutCommandsTest()
    {
        // The base constructor has already made the Fonts folder, and SetUp has not yet started
        // the scene, so the link is in place when fonts are first looked for.
        std::filesystem::create_symlink(kNotoSansCjk,
                                        _engine.Game().ReadPath() / "Data" / "Fonts" / "NotoSansCJK-Regular.ttc");
    }
    void SetUp() override
    {
        TextCommandsFixture::SetUp();
        for (const wchar_t* font : {L"Fonts/DejaVuSans.ttf", L"Fonts/DejaVuSansMono.ttf", L"Fonts/NotoSansCJK-Regular.ttc"})
            ASSERT_TRUE(CFontMgr::GetInstance().GetResource(NFilepath(font), LIFETIME_DEFAULT));
    }
    // Order and repeats in the text don't matter: the result is compared with the sets the textbox
    // keeps.
    static std::set<wchar_t> Set(const std::wstring& text) { return {text.begin(), text.end()}; }
};

// The rows run in order on one textbox and lean on each other: a refused line is checked against
// the value the row before it left, so a row put in between can change what the next one expects.
TEST_F(TextLayoutCommandsTest, Arguments)
{
    std::shared_ptr<NTextbox> box = MakeTextbox(L"box1", 400, 200);
    const struct
    {
        const wchar_t* line = {};
        CommandResult result = {};
        // Asked after the line has run. For `textExtraSpacing 2 x` it wants the earlier -1 and 3,
        // which shows that the readable 2 is not stored on its own. `textIndent` differs: a word
        // that is no number is accepted and stores 0. Alignment is kept as 0 for left, 1 for
        // middle and 2 for right.
        std::function<bool(const sTextbox&)> holds;
    } cases[] = {
        {L"textWordWrap true", CMD_OK, [](const sTextbox& s) { return s.wordWrap; }},
        {L"textWordWrap box1 false", CMD_OK, [](const sTextbox& s) { return !s.wordWrap; }},
        {L"textWordWrap yes", CMD_INVALID_TOKENS, [](const sTextbox& s) { return !s.wordWrap; }},
        {L"textIndent 12", CMD_OK, [](const sTextbox& s) { return s.auto_indent_offset == 12; }},
        {L"textIndent box1 abc", CMD_OK, [](const sTextbox& s) { return s.auto_indent_offset == 0; }},
        {L"textExtraSpacing 2 5", CMD_OK,
         [](const sTextbox& s) { return s.extra_spacing == CoreMath::Vector2<int>{2, 5}; }},
        {L"textExtraSpacing box1 -1 3", CMD_OK,
         [](const sTextbox& s) { return s.extra_spacing == CoreMath::Vector2<int>{-1, 3}; }},
        {L"textExtraSpacing 2 x", CMD_INVALID_TOKENS,
         [](const sTextbox& s) { return s.extra_spacing == CoreMath::Vector2<int>{-1, 3}; }},
        {L"textAlignment right", CMD_OK, [](const sTextbox& s) { return s.textAlignment == 2; }},
        {L"textAlignment box1 middle", CMD_OK, [](const sTextbox& s) { return s.textAlignment == 1; }},
        {L"textAlignment centre", CMD_INVALID_TOKENS, [](const sTextbox& s) { return s.textAlignment == 1; }},
        {L"textAlignment left", CMD_OK, [](const sTextbox& s) { return s.textAlignment == 0; }},
        {L"textDir sideways", CMD_OK, [](const sTextbox& s) { return !s.textVertical; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_TRUE(c.holds(box->GetState()));
    }
}

TEST_F(TextLayoutCommandsTest, CharacterSetsOnlyGrow)
{
    std::shared_ptr<NTextbox> box = MakeTextbox(L"box1", 400, 200);
    ASSERT_EQ(Run(L"textDisallowStart \"\u3001\u3002\""), CMD_OK);
    // The second line, with the name and without quotes, adds to the first: two characters and one
    // make the three expected below. Quotes around an argument do not enter the set.
    ASSERT_EQ(Run(L"textDisallowStart box1 \u300d"), CMD_OK);
    EXPECT_EQ(box->GetState().disallow_start_chars, Set(L"\u3001\u3002\u300d"));
    ASSERT_EQ(Run(L"textDisallowEnd \"\u300c(\""), CMD_OK);
    EXPECT_EQ(box->GetState().disallow_end_chars, Set(L"\u300c("));

    const struct
    {
        const wchar_t* line = {};
        std::set<wchar_t> added = {};
        // Unlike the characters, the extra offset is replaced by each line: it is 6 after the
        // third row, back to 0 after the word `wide`, then 4.
        int32_t extra = {};
    } indents[] = {
        {L"textAutoIndent \u300c", Set(L"\u300c"), 0},
        {L"textAutoIndent box1 \"\u300e\"", Set(L"\u300e"), 0},       // a quoted third token: the characters
        {L"textAutoIndent \u201c 6", Set(L"\u201c"), 6},              // else characters and extra offset
        {L"textAutoIndent \u2018 wide", Set(L"\u2018"), 0},          // an offset that is no number
        {L"textAutoIndent box1 \"\u300a\" 4", Set(L"\u300a"), 4},
    };
    // The expected set grows along with the textbox: after the third row it holds three
    // characters, after the last one five.
    std::set<wchar_t> all;
    for (const auto& c : indents)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Run(c.line), CMD_OK);
        all.insert(c.added.begin(), c.added.end());
        EXPECT_EQ(box->GetState().auto_indent_chars, all);
        EXPECT_EQ(box->GetState().auto_indent_offset_extra, c.extra);
    }
}

TEST_F(TextLayoutCommandsTest, IndentsLeaveTheBacklogTextboxAlone)
{
    AttachBacklog();
    std::shared_ptr<NTextbox> log = Textbox(L"log");
    // Without this the test could pass for a textbox the commands have no reason to leave alone.
    ASSERT_TRUE(log->IsBacklogTextbox());
    const struct
    {
        const wchar_t* line;
        // Both rows expect the same message, so the routine it was logged from is what tells them
        // apart.
        const wchar_t* handler;
    } cases[] = {{L"textAutoIndent log \"\u300c\"", L"Execute_textAutoIndent"},
                 {L"textIndent log 9", L"Execute_textIndent"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Cleared per row, so the count of one belongs to this line only.
        _log.Clear();
        // The refusal is only logged; the command still answers CMD_OK.
        EXPECT_EQ(Run(c.line), CMD_OK);
        EXPECT_EQ(_log.Count(L"cannot apply textAutoIndent to backlog textbox"), 1u);
        EXPECT_TRUE(_log.ErrorsLoggedIn(L"cannot apply textAutoIndent to backlog textbox", c.handler));
    }
    EXPECT_TRUE(log->GetState().auto_indent_chars.empty());
    EXPECT_EQ(log->GetState().auto_indent_offset, 0);
}

TEST_F(TextLayoutCommandsTest, AlignmentLaysTheShownTextOutAgain)
{
    std::shared_ptr<NTextbox> box = MakeTextbox(L"box1", 400, 200, 20, L"DejaVuSans.ttf");
    ASSERT_EQ(Run(L"useTextbox box1"), CMD_OK);
    ASSERT_TRUE(box->ReplaceText(L"abc", false, false));
    // Where the first and the last glyph of the shown line stand.
    const auto edges = [&box] {
        const auto& line = box->GetState().lines.front();
        return std::pair{line.front()->GetTransform().GetPositionXY().x, line.back()->GetTransform().GetPositionXY().x};
    };
    const auto left = edges();

    // With the name and without it (the current textbox).
    ASSERT_EQ(Run(L"textAlignment box1 right"), CMD_OK);
    const auto right = edges();
    ASSERT_EQ(Run(L"textAlignment middle"), CMD_OK);
    const auto middle = edges();
    // Three glyphs of size 20 take well under 100 of the textbox's 400 units, so the first one has
    // to move by more than 300.
    EXPECT_GT(right.first, left.first + 300.f) << "moved to the right edge";
    // The free space is split in two: if the left line starts at 0 and the right one at 360, the
    // middle one starts at 180, give or take 1.
    EXPECT_NEAR(middle.first, (left.first + right.first) / 2.f, 1.f);
    EXPECT_FLOAT_EQ(right.second - right.first, left.second - left.first) << "the line keeps its shape";
    ASSERT_EQ(Run(L"textAlignment left"), CMD_OK);
    EXPECT_FLOAT_EQ(edges().first, left.first);
}

TEST_F(TextLayoutCommandsTest, DirectionNeedsVerticalMetrics)
{
    std::shared_ptr<NTextbox> latin = MakeTextbox(L"latin", 400, 400, 20, L"DejaVuSans.ttf");
    ASSERT_TRUE(latin->ReplaceText(L"abc", false, false));
    // Makes sure the font really lacks vertical metrics; otherwise the failure expected next would
    // have another cause.
    ASSERT_FALSE(latin->GetState().face_settings.getFont()->getFontSupportsVertical());
    EXPECT_EQ(Run(L"textDir latin vertical"), CMD_FAILED_HANDLED);
    // The message gives the font's path in lower case, starting below the Data folder.
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"current font:'/fonts/dejavusans.ttf' doesn't support vertical layouts",
                                    L"Execute_textDir"));
    EXPECT_FALSE(latin->GetState().textVertical);

    std::shared_ptr<NTextbox> cjk = MakeTextbox(L"cjk", 400, 400, 20, L"NotoSansCJK-Regular.ttc");
    ASSERT_TRUE(cjk->ReplaceText(L"\u3042\u3044\u3046", false, false));
    ASSERT_TRUE(cjk->GetState().face_settings.getFont()->getFontSupportsVertical());
    // Copied before the turn: three characters side by side have another width than the same three
    // in a column.
    const float wide = cjk->GetState().text_bounds.w;
    EXPECT_EQ(Run(L"textDir cjk vertical"), CMD_OK);
    EXPECT_TRUE(cjk->GetState().textVertical);
    EXPECT_NE(cjk->GetState().text_bounds.w, wide) << "laid out again";
    // A word other than `vertical` is not refused here: it sets the text horizontal again.
    EXPECT_EQ(Run(L"textDir cjk sideways"), CMD_OK);
    EXPECT_FALSE(cjk->GetState().textVertical);

    std::shared_ptr<NTextbox> fontless = MakeTextbox(L"fontless", 400, 400, 20, nullptr);
    // Without a font there are no metrics to ask for, and the result is CMD_ERROR, not the
    // CMD_FAILED_HANDLED of a font that lacks them.
    EXPECT_EQ(Run(L"textDir fontless vertical"), CMD_ERROR);
}

} // namespace
