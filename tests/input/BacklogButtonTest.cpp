// The backlog's voice buttons over a backlog filled with voiced lines: when they show and
// take the pointer, where they stand beside their lines, and the replay of a line's voice
// through the voice entry point. The trackbar bound to the backlog's scroll position too.
// Then the buttons drawn: nothing at the window's corner in the frames after the backlog opens.

#include "input/Button.h"

#include "buffers/SpriteScene.h"
#include "components/Clickable.h"
#include "components/ColourComponent.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "expr/VNVar.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "input/InputMgr.h"
#include "input/Trackbar.h"
#include "input/UiScene.h"
#include "input/VoiceReplay.h"
#include "objects/ObjMgr.h"
#include "sprites/NSprite.h"
#include "text/BacklogFixture.h"
#include "text/FontFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace krw;
using namespace texttest;

namespace {

struct Replay
{
    std::wstring line;
    bool addToBacklog;
    bool fadeAutoVoices;
    friend bool operator==(const Replay&, const Replay&) = default;
};

class BacklogButtonTest : public BacklogFixture
{
protected:
    void SetUp() override
    {
        BacklogFixture::SetUp();
        SetHandleVoice([this](const std::wstring& line, bool addToBacklog, bool fade) {
            replays.push_back({line, addToBacklog, fade});
            return true;
        });
        textbox = Attach();
        textbox->GetState().FindComponent<CTransform>()->SetPositionXY(200, 100);
        Fill(10);
        Backlog()._voices = {{6, {L"v6.ogg", L"80", L"\"a b\""}}, {8, {L"v8.ogg", L"", L""}}};
    }
    void TearDown() override
    {
        SetHandleVoice(nullptr);
        BacklogFixture::TearDown();
    }
    static std::shared_ptr<NButton> Button(int i)
    {
        return std::dynamic_pointer_cast<NButton>(Find(NBacklog::kVoiceButtonPrefix + std::to_wstring(i)));
    }
    // Opens the backlog on lines 6 to 9: line 6 on row 0, line 8 on row 2.
    void Open() { Backlog().scrollBacklog(-1, true); }
    static void PointAt(float x, float y)
    {
        CInputMgr& input = CInputMgr::GetInstance();
        input.UpdateMouseKrwPosition(input.ScreenToWindowPos({x, y}));
    }

    std::shared_ptr<NTextbox> textbox;
    std::vector<Replay> replays;
};

TEST_F(BacklogButtonTest, VoiceButtonsShowOnlyBesideVoicedLinesOfTheOpenBacklog)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(Button(i), nullptr);
    PointAt(0, 0);
    EXPECT_FALSE(Button(0)->Update_BtnState(BtnState::TOUCHED)) << "closed";
    EXPECT_FALSE(Button(0)->IsPointerOver()) << "closed, with the pointer on its image";
    PointAt(900, 600);

    Open();
    Vars().backlog_voice_button_offset.setCurVal({5, -3});
    const struct
    {
        int button;
        bool shown;
        int row;
    } cases[] = {{0, true, 0}, {1, true, 2}, {2, false, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        const std::shared_ptr<NButton> button = Button(c.button);
        PointAt(900, 600);
        button->Update();
        if (!c.shown)
        {
            EXPECT_FALSE(button->Update_BtnState(BtnState::TOUCHED)) << "too few voiced lines";
            continue;
        }
        // One image width left of the textbox, the image's bottom on the line's bottom.
        const CTransform::Vector2 at = button->GetState().FindComponent<CTransform>()->GetPositionXY();
        EXPECT_FLOAT_EQ(at.x, 200.f - 16.f + 5.f);
        EXPECT_FLOAT_EQ(at.y, 100.f + float((c.row + 1) * 30) - 16.f - 3.f);
        PointAt(at.x + 8.f, at.y + 8.f);
        EXPECT_TRUE(button->IsPointerOver());
        EXPECT_TRUE(button->Update_BtnState(BtnState::TOUCHED));
    }
}

TEST_F(BacklogButtonTest, AClickReplaysTheLinesVoice)
{
    Open();
    const struct
    {
        const char* what;
        bool overwrite;
    } cases[] = {
        {"overwriting playing voices: destroyed at the click", true},
        {"leaving them: destroyed when the replay starts", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        replays.clear();
        Vars().backlog_overwrite_playing_voices.setCurVal(c.overwrite);
        auto voice = std::make_shared<spritetest::NPictureObj>(NType::sound_voice, L"playing");
        ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(voice));
        const std::shared_ptr<NButton> button = Button(0);
        ASSERT_TRUE(button->Update_BtnState(BtnState::PRESSED));
        ASSERT_TRUE(button->Update_BtnState(BtnState::CLICKED));
        EXPECT_EQ(voice->IsAlive(), !c.overwrite);
        EndOfTick();
        EXPECT_EQ(replays, (std::vector<Replay>{{L"voice vn_sysVoice_backlogReplay \"v6.ogg\" 80 \"a b\"", false, true}}));
        EXPECT_FALSE(voice->IsAlive());
        voice->Destroy();
        button->Update_BtnState(BtnState::UNTOUCHED);
    }
    // A voice without extra arguments.
    replays.clear();
    ASSERT_TRUE(Button(1)->Update_BtnState(BtnState::CLICKED));
    EndOfTick();
    EXPECT_EQ(replays, (std::vector<Replay>{{L"voice vn_sysVoice_backlogReplay \"v8.ogg\"", false, true}}));
}

// The open backlog leaves the pointer to every button, one drawn beneath its textbox too: a
// game that wants its story left alone under the backlog opens it in a screen space of its
// own.
TEST_F(BacklogButtonTest, AButtonBeneathTheOpenBacklogStillTakesThePointer)
{
    textbox->GetState().FindComponent<CTransform>()->SetR(10.f);
    const std::shared_ptr<NButton> beneath = NButton::Create(L"beneath", Buttons());
    ASSERT_NE(beneath, nullptr);
    beneath->GetState().FindComponent<CTransform>()->SetR(2.f);
    beneath->Init_BtnState();
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(beneath));
    CClickable* clickable = beneath->GetState().FindComponent<CClickable>();
    ASSERT_NE(clickable, nullptr);
    ASSERT_TRUE(clickable->IsInteractable());

    Open();
    ASSERT_TRUE(Vars().backlog_showing.getCurVal());
    EXPECT_TRUE(clickable->IsInteractable());
}

TEST_F(BacklogButtonTest, ATrackbarOnTheScrollPosition)
{
    const std::wstring knob = L"voice_a.png";
    UIBasicRes res;
    res.image_untouched = knob;
    res = UIBasicRes::WithDefaults(res);
    std::shared_ptr<NTrackbar> bar =
        NTrackbar::Create(L"scroll", 700, 100, 0, false, 300, NTrackbar::kBacklogPosition, 0, 0, res, 0);
    ASSERT_NE(bar, nullptr);
    CTransform& ball = *bar->GetTrackball()->GetState().FindComponent<CTransform>();
    EXPECT_FLOAT_EQ(ball.GetPositionXY().y, 300.f - 8.f) << "closed: the ratio is 1";

    Open();
    Backlog().scrollBacklog(-3, true);
    bar->Update();
    const float ratio = Backlog().GetScrollRatio();
    EXPECT_FLOAT_EQ(ratio, 0.5f);
    EXPECT_FLOAT_EQ(ball.GetPositionXY().y, 300.f * ratio - 8.f);

    // A drag to the top scrolls the backlog there.
    PointAt(700, 100 + 300.f * ratio);
    CInputMgr::GetInstance().GetKrwKeyStateInfo(L"l.click").state = TriggerKeyState::none;
    bar->Update();
    CInputMgr::GetInstance().GetKrwKeyStateInfo(L"l.click").state = TriggerKeyState::down;
    bar->Update();
    PointAt(700, 50);
    CInputMgr::GetInstance().GetKrwKeyStateInfo(L"l.click").state = TriggerKeyState::pressed;
    bar->Update();
    CInputMgr::GetInstance().GetKrwKeyStateInfo(L"l.click").state = TriggerKeyState::none;
    EXPECT_FLOAT_EQ(Backlog().GetScrollRatio(), 0.f);
    EXPECT_FLOAT_EQ(ball.GetPositionXY().y, -8.f);
}

} // namespace

// The voice buttons drawn in the scene: a backlog opened after the objects' update and before
// the frame is drawn has its buttons placed only while drawing.
class BacklogButtonPictureTest : public uitest::UiScene
{
protected:
    BacklogButtonPictureTest()
    {
        _engine.Game().Data("Fonts/readme.txt", "fonts are linked in");
        std::filesystem::create_symlink(kDejaVuSansMono,
                                        _engine.Game().ReadPath() / "Data" / "Fonts" / "DejaVuSansMono.ttf");
    }
    void SetUp() override
    {
        UiScene::SetUp();
        Image("voice_a.png", 16, 16, uitest::kBlue);
        Image("voice_b.png", 16, 16, uitest::kGreen);
        Image("voice_c.png", 16, 16, uitest::kYellow);
    }
    void TearDown() override
    {
        Vars().backlog_showing.setCurVal(false);
        UiScene::TearDown();
    }
};

TEST_F(BacklogButtonPictureTest, AVoiceButtonIsDrawnBesideItsLineFromItsFirstFrame)
{
    NBacklog& backlog = *CoreHelper::Entities().pBacklog;
    auto textbox = std::make_shared<NTextbox>(NType::textbox, L"log", 400, 120);
    sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
    ASSERT_TRUE(state.loadFontFromFile(L"DejaVuSansMono.ttf"));
    state.face_settings.setCharacterSize(20);
    state.FindComponent<CTransform>()->SetPositionXY(200, 100);
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(textbox));
    ASSERT_TRUE(backlog.SetBacklogTextbox(textbox));
    UIBasicRes res;
    res.image_untouched = L"voice_a.png";
    res.image_touched = L"voice_b.png";
    res.image_clicked = L"voice_c.png";
    ASSERT_TRUE(backlog.Init(res));
    Vars().backlog_new_page_prefix.setCurVal(L"\\n");
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(backlog.pushNewLine(L"line " + std::to_wstring(i), true));
    backlog._voices = {{6, {L"v6.ogg", L"", L""}}};
    PointAt(900, 600);

    // A frame with the backlog closed keeps the buttons' world matrices for the frames drawn
    // until the next update.
    Frame();
    EXPECT_EQ(At(4, 4), uitest::kClear) << "closed";
    // Opened between two updates: line 6 on the window's first row, its button one image
    // width left of the textbox with its bottom on the row's bottom (184, 114).
    backlog.scrollBacklog(-1, true);
    ASSERT_TRUE(Vars().backlog_showing.getCurVal());
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame();
        EXPECT_EQ(At(4, 4), uitest::kClear) << "nothing at the top-left corner";
        EXPECT_EQ(At(12, 12), uitest::kClear);
        EXPECT_EQ(At(192, 122), uitest::kBlue) << "the button beside its line";
    }
}
