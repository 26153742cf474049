// The textbox state record: its defaults, the line size computed once, the text speed by
// read mode, adding and popping glyphs, and the text written back with its ruby markup.

#include "text/TextboxFixture.h"

#include "components/ColourComponent.h"
#include "components/Location.h"
#include "components/Mask.h"
#include "components/Node.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "expr/VNVar.h"
#include "gamestate/SysVars.h"
#include "text/NFace.h"

#include <typeinfo>

namespace texttest {
namespace {

using namespace krw;

TEST(TextboxStateDefaultsTest, AFreshState)
{
    const sTextbox state;
    EXPECT_EQ(state.face_settings.getFont(), nullptr);
    EXPECT_EQ(state.face_settings.getCharacterSize(), 0);
    EXPECT_EQ(state.textFlowStrength, 8);
    EXPECT_EQ(state.textShadow, 1);
    EXPECT_EQ(state.read_transition_dest_alpha, 255);
    EXPECT_EQ(state.read_transition_ms, 0);
    EXPECT_TRUE(state.visible);
    EXPECT_FALSE(state.has_text_speed);
    EXPECT_FALSE(state.has_text_line_size);
    EXPECT_EQ(state.width, 0);
    EXPECT_EQ(state.textAlignment, 0);
    EXPECT_EQ(state.face_settings.getOutlineColor(), CoreMath::Colour(0.f, 0.f, 0.f, 255.f));
    EXPECT_EQ(state.face_settings.getFillColor(), FaceFillColour{});

    // The components are compared by position, so one that is added, dropped or moved fails here.
    // The count is asserted first because the loop indexes GetComponents() up to the expected
    // size.
    const std::type_info* expected[] = {&typeid(CNode),      &typeid(CLocation),  &typeid(CRenderable),
                                        &typeid(CPlayable),  &typeid(CTweenCtrl), &typeid(CTransform),
                                        &typeid(CColour),    &typeid(CMask)};
    ASSERT_EQ(state.GetComponentCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(*state.GetComponents()[i].type, *expected[i]) << i;
    EXPECT_EQ(state.FindComponent<CPlayable>()->GetOwnPlayState(), PlayState::playing);
}

class TextboxStateTest : public TextboxFixture
{
protected:
    // Writes a system variable straight into the variable map, where GetTextSpeed finds the two
    // speeds the cases below rely on.
    void SetVar(const wchar_t* name, float value)
    {
        Vars().variables.pushCurVal()[name] = VNVar(value, VNVarRange::SYSTEM);
    }
};

TEST_F(TextboxStateTest, TheLineSizeIsComputedOnce)
{
    struct Case
    {
        int32_t size;
        int32_t lineSize;
    };
    // The expected value is one and a half times the character size with the fraction dropped: 25
    // gives 37.5 and so 37, 31 gives 46.5 and so 46.
    for (const Case& c : {Case{24, 36}, Case{25, 37}, Case{31, 46}})
    {
        auto textbox = Make(0, 0, c.size);
        sTextbox& state = textbox->GetState();
        EXPECT_EQ(state.getTextLineSize(), c.lineSize) << c.size;
        // The first call above has to come before this change, since it fixes the value. Computed
        // anew at 40, the line size would be 60.
        state.face_settings.setCharacterSize(40);
        EXPECT_EQ(state.getTextLineSize(), c.lineSize) << "kept after the size changed to 40";
    }
}

TEST_F(TextboxStateTest, TextSpeedByReadMode)
{
    struct Case
    {
        const char* name;
        bool hasSpeed;
        int32_t speed;
        bool followAuto;
        TextReadMethod method;
        int32_t expected;
    };
    // The two speeds differ, so the number that comes back shows which variable it was read from.
    SetVar(L"vn_sysTextSpeed", 30.f);
    SetVar(L"vn_sysAutoSpeed", 10.f);
    // A speed of the textbox's own wins even in auto mode, and a negative one counts as 0. Without
    // one, the auto speed applies in auto mode or when the textbox follows it, and the text speed
    // applies otherwise, skipping included.
    const Case cases[] = {
        {"own negative speed", true, -5, false, TextReadMethod::normal, 0},
        {"own speed in auto mode", true, 45, false, TextReadMethod::automatic, 45},
        {"text speed", false, 0, false, TextReadMethod::normal, 30},
        {"auto speed in auto mode", false, 0, false, TextReadMethod::automatic, 10},
        {"auto speed when following it", false, 0, true, TextReadMethod::normal, 10},
        {"text speed while skipping", false, 0, false, TextReadMethod::skip, 30},
    };
    for (const Case& c : cases)
    {
        sTextbox state;
        state.has_text_speed = c.hasSpeed;
        state.textSpeed = c.speed;
        state.text_speed_follow_auto = c.followAuto;
        Vars().sysTextReadMethod = c.method;
        EXPECT_EQ(state.GetTextSpeed(), c.expected) << c.name;
    }
    // The last case left the mode at skip. A fresh state has no speed of its own, so -7 comes from
    // the variable and is raised to 0 just as an own speed of -5 is.
    Vars().sysTextReadMethod = TextReadMethod::normal;
    SetVar(L"vn_sysTextSpeed", -7.f);
    EXPECT_EQ(sTextbox().GetTextSpeed(), 0) << "a negative text speed";
}

TEST_F(TextboxStateTest, ALineFeedGlyphJoinsTheTextButNotTheBounds)
{
    auto textbox = Make(400, 0);
    ASSERT_TRUE(textbox->ShowText(L"ab", true, false, false));
    sTextbox& state = textbox->GetState();
    const CoreMath::RectF bounds = state.text_bounds;
    EXPECT_GT(bounds.w, 0.f);

    std::shared_ptr<NFace> feed = NFace::Create();
    feed->GetFaceBuffer() = state.face_settings;
    feed->GetFaceBuffer().setChar(U'\n');
    // The position lies well outside the 400 wide box, so the bounds would visibly grow if the
    // line feed were counted in them.
    feed->GetFaceBuffer().setBasePos({500.f, 500.f});
    EXPECT_EQ(state.AddGlyph(feed), feed);
    EXPECT_EQ(state.text, L"ab\n");
    EXPECT_EQ(state.wrapped_text, L"ab\n");
    // The line feed ends the line it was added to; adding it opens no new line.
    EXPECT_EQ(state.lines.back().back(), feed);
    EXPECT_EQ(state.text_bounds, bounds);
    // A null glyph is handed back as null, so a caller can pass on a failed creation without
    // checking first.
    EXPECT_EQ(state.AddGlyph(nullptr), nullptr);
}

TEST_F(TextboxStateTest, PoppingOverAnEmptyLastLine)
{
    auto textbox = Make(400, 0);
    ASSERT_TRUE(textbox->ShowText(L"ab\ncd", true, false, false));
    sTextbox& state = textbox->GetState();
    // The empty line a break leaves before the next character comes.
    state.lines.emplace_back();
    // The lines are now "ab\n", "cd" and an empty one.
    ASSERT_EQ(state.lines.size(), 3u);
    // The pop has to look past the empty line to find the d. That line goes as well, which leaves
    // two lines, and both text copies lose the same one character.
    state.PopLastCharacter();
    EXPECT_EQ(LineTexts(*textbox), (std::vector<std::wstring>{L"ab\n", L"c"}));
    EXPECT_EQ(state.text, L"ab\nc");
    EXPECT_EQ(state.wrapped_text, L"ab\nc");

    // With no lines at all the pop does nothing.
    sTextbox empty;
    empty.PopLastCharacter();
    EXPECT_TRUE(empty.text.empty());
    EXPECT_TRUE(empty.lines.empty());
}

TEST(TextboxRubyMarkupTest, TextWithRubyMarkup)
{
    sTextbox state;
    // Both end indexes are inclusive: the first ruby covers a to c, the second b to c. They end on
    // the same character, and one closing tag after the c ends both. Only the second has an
    // absolute offset, so it alone is written in the rubyAt form with its 5.
    state.text = L"abcd";
    RubyText first;
    first.ruby = L"x";
    first.start_idx = 0;
    first.end_idx = 2;
    RubyText second;
    second.ruby = L"y";
    second.start_idx = 1;
    second.end_idx = 2;
    second.absolute_offset = 5;
    state.rubies[0] = first;
    state.rubies[1] = second;
    EXPECT_EQ(state.GetTextWithRubyMarkup(), L"<ruby x>a<rubyAt 5 | ruby y>bc</>d");
}

} // namespace
} // namespace texttest
