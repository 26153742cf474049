// The backlog's textbox and its voice buttons: adopting, measuring, making the buttons,
// keeping the textbox hidden, and dropping a textbox that died.

#include "text/BacklogFixture.h"

#include "components/Location.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "input/Button.h"
#include "objects/ObjMgr.h"
#include "text/Font.h"

namespace texttest {
namespace {

using namespace krw;

class BacklogTextboxTest : public BacklogFixture
{
protected:
    // Null when no object has the name, and also when the object that has it is not a button.
    static std::shared_ptr<NButton> Button(int i)
    {
        return std::dynamic_pointer_cast<NButton>(Find(NBacklog::kVoiceButtonPrefix + std::to_wstring(i)));
    }
};

TEST_F(BacklogTextboxTest, TextboxesTheBacklogRefuses)
{
    std::shared_ptr<NTextbox> adopted = Attach();
    struct Case
    {
        const char* what;
        // Changes the new textbox before the backlog is offered it. A plain function pointer is
        // enough, as the lambdas capture nothing.
        void (*prepare)(sTextbox&);
        UIBasicRes res;
        bool adopt;
        const wchar_t* error;
    };
    // An indent is refused on adoption, so Init() is not reached. A missing font or image comes to
    // light only in Init(), when the textbox has already been adopted and its type changed.
    const Case cases[] = {
        {"indenting characters", [](sTextbox& s) { s.auto_indent_chars = {L'「'}; }, Buttons(), false,
         L"cannot apply auto indent on backlog textbox"},
        {"an indent offset", [](sTextbox& s) { s.auto_indent_offset = 10; }, Buttons(), false,
         L"cannot apply auto indent on backlog textbox"},
        {"no font", [](sTextbox& s) { s.face_settings.setFont(nullptr); }, Buttons(), true, L"no font set"},
        {"no clicked image", [](sTextbox&) {}, UIBasicRes{L"voice_a.png", L"voice_b.png", L"", L"", L"", L"", L""}, true,
         L"NBacklog::Init button resources not set"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        _log.Clear();
        std::shared_ptr<NTextbox> textbox = Make(400, 120, 20, L"DejaVuSansMono.ttf", NType::textbox,
                                                 L"other" + std::to_wstring(n++));
        c.prepare(textbox->GetState());
        const bool adopted_now = Backlog().SetBacklogTextbox(textbox);
        EXPECT_EQ(adopted_now, c.adopt);
        if (adopted_now)
        {
            EXPECT_FALSE(Backlog().Init(c.res));
        }
        EXPECT_TRUE(_log.Contains(c.error));
        EXPECT_EQ(textbox->GetNType(), c.adopt ? NType::sysBacklogTextbox : NType::textbox);
        if (!adopted_now)
        {
            EXPECT_EQ(Backlog().GetTextboxForFormatting(), adopted.get()) << "the old textbox stays";
            EXPECT_EQ(Vars().curBacklogUseTextboxName.getCurVal(), L"log");
        }
        // Two of the cases adopt their own textbox. Giving the first one back lets every case
        // start from the same state, which the check for the old textbox relies on.
        ASSERT_TRUE(Backlog().SetBacklogTextbox(adopted));
    }
    // Incomplete resources are kept, and the window is measured before they are checked.
    EXPECT_EQ(Backlog()._button_res.image_clicked, L"");
    EXPECT_EQ(Backlog()._max_lines_to_display_in_view, 4);
}

TEST_F(BacklogTextboxTest, TheVoiceButtons)
{
    std::shared_ptr<NTextbox> textbox = Make(400, 120, 20, L"DejaVuSansMono.ttf", NType::textbox, L"log");
    sTextbox& state = textbox->GetState();
    // These values are set so that the buttons can be seen to follow the textbox: they take over
    // the camera relationship and the screenspace name and index, and their R is one more than the
    // textbox's, 3 + 1 = 4.
    state.FindComponent<CTransform>()->SetR(3.f);
    state.FindComponent<CRenderable>()->_camera_relationship = 1;
    state.FindComponent<CLocation>()->screenspace_name = L"menu";
    state.FindComponent<CLocation>()->screenspace_index = 2;
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(textbox));
    ASSERT_TRUE(Backlog().SetBacklogTextbox(textbox));
    EXPECT_EQ(textbox->GetNType(), NType::sysBacklogTextbox);
    EXPECT_FALSE(textbox->GetState().visible);
    EXPECT_EQ(Vars().curBacklogUseTextboxName.getCurVal(), L"log");
    EXPECT_TRUE(textbox->IsBacklogTextbox());

    // From a command the buttons are attached at once.
    ASSERT_TRUE(Backlog().Init(Buttons()));
    ASSERT_EQ(Backlog()._max_lines_to_display_in_view, 4);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const std::shared_ptr<NButton> button = Button(i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetName(), L"~vn_backlog_btn" + std::to_wstring(i));
        EXPECT_EQ(button->GetNType(), NType::button);
        // The number is checked as well as the name, because a saved element holds its type as a
        // number; if the enum shifted, an existing save would name another type.
        EXPECT_EQ(static_cast<int>(button->GetNType()), 11);
        sButton& bs = button->GetState();
        EXPECT_FLOAT_EQ(bs.FindComponent<CTransform>()->GetR(), 4.f);
        EXPECT_EQ(bs.FindComponent<CRenderable>()->_camera_relationship, 1);
        EXPECT_EQ(bs.FindComponent<CLocation>()->screenspace_name, L"menu");
        EXPECT_EQ(bs.FindComponent<CLocation>()->screenspace_index, 2);
        EXPECT_EQ(button->GetBacklogVoiceLine(), i);
        EXPECT_EQ(button->triggerType, NButton::kTriggerBacklogVoice);
        EXPECT_EQ(button->GetBtnState(), BtnState::UNTOUCHED) << "not hit while the backlog is closed";
        EXPECT_EQ(bs.resources, Buttons());
        // The touch area is as large as the button image, 16 x 16.
        EXPECT_EQ(bs.touchArea, (CoreMath::RectF{0.f, 0.f, 16.f, 16.f}));
    }
    // There is one button for each line of the window: 120 / 30 = 4 lines give the buttons 0 to 3.
    EXPECT_EQ(Button(4), nullptr);

    // A smaller window remakes the buttons it needs and leaves the others.
    const std::shared_ptr<NButton> third = Button(2);
    const std::shared_ptr<NButton> first = Button(0);
    // 60 / 30 = 2 lines, so Init() replaces the buttons 0 and 1 and does not touch button 2.
    textbox->GetState().SetSize(400, 60);
    ASSERT_TRUE(Backlog().Init(Buttons()));
    EXPECT_EQ(Backlog()._max_lines_to_display_in_view, 2);
    EXPECT_NE(Button(0), first);
    EXPECT_FALSE(first->IsAlive());
    EXPECT_EQ(Button(2), third);
    EXPECT_TRUE(third->IsAlive());

    // From the backlog's update, inside the object manager's walk, at the end of the tick.
    Backlog().ForgetTextbox();
    // The update finds the textbox by this name, so it is written again after the backlog has
    // forgotten its textbox.
    Vars().curBacklogUseTextboxName.setCurVal(L"log");
    // The textbox is still 60 pixels high, so button 1 is the last one that the update remakes.
    const std::shared_ptr<NButton> before = Button(1);
    CObjMgr::GetInstance().Update();
    EXPECT_EQ(Backlog().GetTextboxForFormatting(), textbox.get());
    EXPECT_EQ(Button(1), nullptr) << "the old button is gone, the new one waits";
    // Runs the queued step that adds the new buttons to the tree; until then a search by name
    // finds none.
    EndOfTick();
    ASSERT_NE(Button(1), nullptr);
    EXPECT_NE(Button(1), before);
}

TEST_F(BacklogTextboxTest, ANameUsedByAnotherType)
{
    // Takes the name of the second button before the buttons are made. They are made in order, so
    // button 0 exists by the time Init() fails at button 1.
    std::shared_ptr<NTextbox> squatter =
        Make(10, 10, 20, L"DejaVuSansMono.ttf", NType::textbox, L"~vn_backlog_btn1");
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(squatter));
    // Done by hand because Attach() expects Init() to succeed.
    std::shared_ptr<NTextbox> textbox = Make(400, 120, 20, L"DejaVuSansMono.ttf", NType::textbox, L"log");
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(textbox));
    ASSERT_TRUE(Backlog().SetBacklogTextbox(textbox));
    EXPECT_FALSE(Backlog().Init(Buttons()));
    EXPECT_TRUE(_log.Contains(L"name:'~vn_backlog_btn1' is being used by different ntype!"));
    EXPECT_NE(Button(0), nullptr) << "buttons already made stay";
    EXPECT_EQ(Find(L"~vn_backlog_btn1"), squatter);
}

TEST_F(BacklogTextboxTest, TheLineHeight)
{
    std::shared_ptr<NTextbox> textbox = Attach();
    // Read from the font, so that the heights in the cases below stay multiples of the real
    // spacing.
    const int32_t spacing = int32_t(textbox->GetState().face_settings.getFont()->getLineSpacing(20));
    ASSERT_GT(spacing, 0);
    struct Case
    {
        const char* what;
        int32_t lineSize;
        int32_t height;
        int32_t window;
    };
    // The window is the height divided by the line height, in whole lines: 120 / 40 = 3, and the
    // one pixel beyond five spacings is dropped. Only 0 and -1 stand for the font's spacing; -5 is
    // used as it is, 120 / -5 = -24, and Init() still returns true.
    const Case cases[] = {
        {"the line size set", 40, 120, 3},
        {"a line size of 0 takes the font's line spacing", 0, spacing * 5 + 1, 5},
        {"so does -1", -1, spacing * 2, 2},
        // Any other negative size divides the height: no whole line, no button.
        {"a negative line size", -5, 120, -24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        sTextbox& state = textbox->GetState();
        state.textLineSize = c.lineSize;
        state.has_text_line_size = true;
        state.SetSize(400, c.height);
        EXPECT_TRUE(Backlog().Init(Buttons()));
        EXPECT_EQ(Backlog()._max_lines_to_display_in_view, c.window);
        EXPECT_EQ(NBacklog::LineHeight(state), c.lineSize == 0 || c.lineSize == -1 ? spacing : c.lineSize);
    }
}

TEST_F(BacklogTextboxTest, TheTextboxIsHiddenWhileTheBacklogIsClosed)
{
    std::shared_ptr<NTextbox> textbox = Attach();
    Fill(2);
    // The visibility is set against the state of the backlog here and again below, to show that
    // the update overwrites it in both directions.
    textbox->SetVisible(true);
    CObjMgr::GetInstance().Update();
    EXPECT_FALSE(textbox->GetState().visible);
    // The scroll opens the backlog, so from here on the update has to show the textbox.
    Backlog().scrollBacklog(-1, true);
    textbox->SetVisible(false);
    CObjMgr::GetInstance().Update();
    EXPECT_TRUE(textbox->GetState().visible);
    // Only the variable changes; the textbox stays visible until the next update reads it.
    Vars().backlog_showing.setCurVal(false);
    CObjMgr::GetInstance().Update();
    EXPECT_FALSE(textbox->GetState().visible);
}

TEST_F(BacklogTextboxTest, ATextboxThatDiedIsDropped)
{
    struct Case
    {
        const char* what;
        void (*after)(NBacklog&);
    };
    // Each case is a different first call into the backlog after the textbox has died. Whichever
    // comes first drops the textbox together with its name, the lines and the voices, and leaves
    // the backlog closed. The late push returns true like one without a textbox and stores
    // nothing.
    const Case cases[] = {
        {"at the next update", [](NBacklog&) { CObjMgr::GetInstance().Update(); }},
        {"at a line pushed in the same tick", [](NBacklog& b) { EXPECT_TRUE(b.pushNewLine(L"late", true)); }},
        {"at a scroll", [](NBacklog& b) { b.scrollBacklog(-1, true); }},
        {"at the window text", [](NBacklog& b) { b.ApplyPendingText(); }},
        {"at a measure", [](NBacklog& b) { EXPECT_FALSE(b.Init(Buttons())); }},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<NTextbox> textbox = Attach(400, 120, L"log" + std::to_wstring(n++));
        Fill(3);
        Backlog()._voices = {{1, {L"v", L"", L""}}};
        // Gives ApplyPendingText() a text to write when it meets the dead textbox.
        Backlog()._pending_text = L"line 0";
        // The local pointer still holds the textbox, so the object outlives its destruction. The
        // backlog has to notice that it is no longer alive and cannot wait for the pointer to
        // become empty.
        ASSERT_TRUE(textbox->Destroy());
        c.after(Backlog());
        EXPECT_EQ(Backlog().GetTextboxForFormatting(), nullptr);
        EXPECT_EQ(Vars().curBacklogUseTextboxName.getCurVal(), L"");
        EXPECT_TRUE(Backlog()._lines.empty());
        EXPECT_TRUE(Backlog()._voices.empty());
        EXPECT_FALSE(Vars().backlog_showing.getCurVal());
        Backlog()._pending_text.clear();
    }
    // The log is not cleared in the loop, so the errors of single cases can be looked for here;
    // this one comes from the scroll.
    EXPECT_TRUE(_log.Contains(L"attempting to scroll backlog when not initialised"));
    EXPECT_TRUE(_log.Contains(L"FAILED CHECK: _textbox_for_formatting.getCurVal()"));
}

} // namespace
} // namespace texttest
