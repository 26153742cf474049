// The button in the 1280 x 720 scene, driven through its clickable by the pointer and the
// left button: the image of each state read back, the sound lines it queues, the highlight,
// the wait groups, its hit area and the click's command.

#include "input/Button.h"

#include "components/Clickable.h"
#include "components/SpriteAnimation.h"
#include "buffers/TextureMgr.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "expr/VNVar.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "input/UiScene.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

using namespace krw;
using namespace uitest;

namespace {

// Each test places a button, moves the pointer on or off it, and then checks its state, the pixel
// drawn at its middle and the script lines it queued. Step hands a left-button state straight to
// one button's update, for tests of a single transition. Left followed by Tick goes through the
// input manager, so that several events can fall within one tick. Lines() yields what was queued
// since it was last called, so a bare call discards the lines of the setup before the step that
// matters.
class ButtonTest : public UiScene
{
protected:
    // The colour at the middle of a 40 x 20 button whose corner stands at (x, y).
    Rgba Shown(int x = 100, int y = 100)
    {
        // The state changes in the button's update, but the pixel comes from the drawn scene, so a
        // frame has to be drawn first. The default corner (100, 100) samples (120, 110).
        Frame();
        return At(x + 20, y + 10);
    }
    void SetVar(const std::wstring& name, bool value)
    {
        // Assigning through the name replaces an earlier value, so a second call with false ends a
        // condition that a first call with true began.
        Vars().variables.pushCurVal()[name] = VNVar(value, VNVarRange::GLOBAL);
    }
    static std::wstring Sound(const std::wstring& object, const std::wstring& file)
    {
        // Lines are compared as whole strings, so the quotes and single blanks here are part of
        // what is checked. Sound(L"o", L"f.wav") gives soundEffect "o" "f.wav".
        return L"soundEffect \"" + object + L"\" \"" + file + L"\"";
    }
    static UIBasicRes WithSounds()
    {
        // Both sounds are added to the plain images of Res(). Tests that use Res() alone rely on
        // the button queuing no sound line of its own.
        UIBasicRes res = Res();
        res.sound_touched = L"touch.wav";
        res.sound_clicked = L"click.wav";
        return res;
    }
};

TEST_F(ButtonTest, EachStateShowsItsImage)
{
    std::shared_ptr<NButton> button = MakeButton(L"b", Res(), 100, 100);
    ASSERT_NE(button, nullptr);
    struct StepCase
    {
        const char* what;
        bool on;
        TriggerKeyState left;
        BtnState state;
        Rgba colour;
    };
    // The steps run on one button and each starts from the state the last one left, so their order
    // is part of the test. CLICKED lasts for the release step only: the next update with the
    // button up and the pointer still there gives TOUCHED.
    const StepCase steps[] = {
        {"away", false, kUp, BtnState::UNTOUCHED, kRed},
        {"hover", true, kUp, BtnState::TOUCHED, kGreen},
        {"press", true, kDown, BtnState::PRESSED, kBlue},
        {"hold", true, kHeld, BtnState::PRESSED, kBlue},
        {"release: the pressed image stays", true, kLifted, BtnState::CLICKED, kBlue},
        {"after the click", true, kUp, BtnState::TOUCHED, kGreen},
        {"leave", false, kUp, BtnState::UNTOUCHED, kRed},
    };
    for (const StepCase& s : steps)
    {
        SCOPED_TRACE(s.what);
        // The pointer is either 10 right of and 5 below the button's corner, or at (600, 600), far
        // outside the 40 x 20 image.
        PointAt(s.on ? 110.f : 600.f, s.on ? 105.f : 600.f);
        Step(*button, s.left);
        // The state is checked beside the colour because PRESSED and CLICKED both show blue, so
        // the image alone could not tell them apart.
        EXPECT_EQ(button->GetBtnState(), s.state);
        EXPECT_EQ(Shown(), s.colour);
    }
}

TEST_F(ButtonTest, TheTouchedSoundPlaysOnlyFromUntouched)
{
    std::shared_ptr<NButton> button = MakeButton(L"b", WithSounds(), 100, 100);
    ASSERT_NE(button, nullptr);
    // The sound objects' names are made from the button's own name: "b" gives vn_b_touchedSound
    // and vn_b_clickedSound.
    const std::wstring touched = Sound(L"vn_b_touchedSound", L"touch.wav");
    const std::wstring clicked = Sound(L"vn_b_clickedSound", L"click.wav");
    struct StepCase
    {
        const char* what;
        bool on;
        TriggerKeyState left;
        std::vector<std::wstring> lines;
    };
    // The fourth step is the one to watch: it enters TOUCHED from CLICKED and stays silent, while
    // the last step enters TOUCHED from UNTOUCHED and sounds again. The press queues the clicked
    // sound alone, as no touched sound object exists here to be faded out.
    const StepCase steps[] = {
        {"hover", true, kUp, {touched}},
        {"press", true, kDown, {clicked}},
        {"release", true, kLifted, {}},
        {"back to touched after the click: no sound", true, kUp, {}},
        {"leave", false, kUp, {}},
        {"hover again", true, kUp, {touched}},
    };
    for (const StepCase& s : steps)
    {
        SCOPED_TRACE(s.what);
        PointAt(s.on ? 110.f : 600.f, s.on ? 105.f : 600.f);
        Step(*button, s.left);
        EXPECT_EQ(Lines(), s.lines);
    }
}

TEST_F(ButtonTest, APressFadesAnExistingTouchedSound)
{
    std::shared_ptr<NButton> button = MakeButton(L"b", WithSounds(), 100, 100);
    ASSERT_NE(button, nullptr);
    PointAt(110, 105);
    Step(*button, kUp);
    // Drops the line the hover queued, so that the check below sees the press alone.
    Lines();
    // What the sound-effect command leaves behind: an object of that name and type.
    AddToRoot(std::make_shared<spritetest::NPictureObj>(NType::sound_effect, L"vn_b_touchedSound"));
    // The same press without such an object queues only the clicked sound. With it, a fade-out of
    // the touched sound is queued ahead of the clicked one.
    Step(*button, kDown);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"fadeout \"vn_b_touchedSound\" 200",
                                                  Sound(L"vn_b_clickedSound", L"click.wav")}));
}

TEST_F(ButtonTest, TouchModeQueuesBothSoundsOnAFirstPress)
{
    std::shared_ptr<NButton> button = MakeButton(L"b", WithSounds(), 100, 100);
    ASSERT_NE(button, nullptr);
    // The mode has to be set before the first update, since the hover step already behaves
    // differently in it.
    button->GetState().FindComponent<CClickable>()->_touch_mode = CClickable::TouchMode::touch;
    PointAt(110, 105);
    // Pointer on the button with the left button up: in this mode that queues no touched sound.
    Step(*button, kUp);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{});
    // One update goes from no touch to PRESSED, so it has to queue the touched sound that the
    // hover left out, and then the clicked one, in that order.
    Step(*button, kDown);
    EXPECT_EQ(button->GetBtnState(), BtnState::PRESSED);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{Sound(L"vn_b_touchedSound", L"touch.wav"),
                                                  Sound(L"vn_b_clickedSound", L"click.wav")}));
}

TEST_F(ButtonTest, AHighlightedButtonIsSilentButStillClicks)
{
    SetVar(L"chosen", true);
    std::shared_ptr<NButton> button = MakeButton(L"b", WithSounds(), 100, 100);
    ASSERT_NE(button, nullptr);
    // The condition is the name of the variable set above. Changing that variable later starts and
    // ends the highlight at the button's next update.
    button->GetState().highlightCondition = L"chosen";
    button->GetState().FindComponent<CClickable>()->on_clicked_up_krw_command = L"dialogResult picked";
    // The pointer starts away from the button, which shows that the highlight comes from the
    // condition and not from a touch.
    PointAt(600, 600);
    Step(*button, kUp);
    EXPECT_EQ(button->GetBtnState(), BtnState::HIGHLIGHTED);
    EXPECT_EQ(Shown(), kYellow);
    PointAt(110, 105);
    // Hover, press and hold all leave the highlight image in place, where an ordinary button would
    // turn green and then blue.
    for (TriggerKeyState left : {kUp, kDown, kHeld})
    {
        Step(*button, left);
        EXPECT_EQ(Shown(), kYellow);
    }
    Step(*button, kLifted);
    // Lines() has not been called since the button was made, so this one expected line also proves
    // that the hover and the press queued no sound.
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"dialogResult picked"}) << "no sound, but the click's command";

    // The highlight ends: touched under the pointer, untouched away from it, silently.
    SetVar(L"chosen", false);
    Step(*button, kUp);
    EXPECT_EQ(button->GetBtnState(), BtnState::TOUCHED);
    EXPECT_EQ(Shown(), kGreen);
    // The highlight is turned on again so that the second ending also starts from HIGHLIGHTED.
    // From TOUCHED, moving away would only be an ordinary leave.
    SetVar(L"chosen", true);
    Step(*button, kUp);
    SetVar(L"chosen", false);
    PointAt(600, 600);
    Step(*button, kUp);
    EXPECT_EQ(button->GetBtnState(), BtnState::UNTOUCHED);
    EXPECT_EQ(Shown(), kRed);
    // Covers both endings at once, as nothing has read the lines since the click.
    EXPECT_EQ(Lines(), std::vector<std::wstring>{});
}

TEST_F(ButtonTest, AClickedWaitGroupMemberFreezesItsPrefix)
{
    // The group starts with no member clicked and lists ch_a and ch_b only. The third button,
    // ch_c, shares the prefix but is left off the list on purpose.
    Vars().btn_wait_group_prefixes.pushCurVal()[L"ch_"] = {L"ch_", false, {L"ch_a", L"ch_b"}};
    std::shared_ptr<NButton> a = MakeButton(L"ch_a", Res(), 100, 100);
    std::shared_ptr<NButton> b = MakeButton(L"ch_b", Res(), 100, 200);
    std::shared_ptr<NButton> c = MakeButton(L"ch_c", Res(), 100, 300);
    std::shared_ptr<NButton> other = MakeButton(L"other", Res(), 100, 400);
    ASSERT_TRUE(a && b && c && other);
    PointAt(110, 105);
    // Hover, press and release, each in its own update, make one complete click on the first
    // member.
    for (TriggerKeyState left : {kUp, kDown, kLifted})
        Step(*a, left);
    EXPECT_TRUE(Vars().btn_wait_group_prefixes.getCurVal().at(L"ch_").one_clicked);

    PointAt(600, 600);
    // An ordinary button would go back to its red image once the pointer left. This one stays blue
    // because its group has a clicked member.
    Step(*a, kUp);
    EXPECT_EQ(Shown(100, 100), kBlue) << "the clicked member keeps its pressed image";
    // After the click no button whose name starts with the prefix can be hit, not even ch_c, which
    // the group does not list. The button named other stays usable. Each y lies 5 below the top of
    // its button, such as 305 for the one at 300.
    const struct
    {
        std::shared_ptr<NButton> button;
        float y;
        bool hit;
    } cases[] = {{a, 105, false}, {b, 205, false}, {c, 305, false}, {other, 405, true}};
    for (const auto& hit : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(hit.button->GetName()));
        PointAt(110, hit.y);
        EXPECT_EQ(hit.button->IsPointerOver(), hit.hit);
    }
    // Destroying a member takes its name out of the group.
    b->Destroy();
    // Only ch_a is left, which also shows that making ch_c did not add its name to the group.
    EXPECT_EQ(Vars().btn_wait_group_prefixes.getCurVal().at(L"ch_").names, std::unordered_set<std::wstring>{L"ch_a"});
}

TEST_F(ButtonTest, TheHitArea)
{
    Image("holed.png", 40, 20, kRed, true);
    UIBasicRes holed;
    holed.image_untouched = L"holed.png";
    struct HitCase
    {
        const char* what;
        const wchar_t* image;
        CoreMath::RectF touchArea;
        std::optional<CoreMath::RectF> screenArea;
        bool ignoreTrans;
        float x, y;
        bool hit;
    };
    const CoreMath::RectF whole{0, 0, 40, 20};
    // A touch area is given as x, y, width and height from the button's corner. With the button at
    // (100, 100) this one covers x from 120 up to 140 and y from 100 up to 110, so (130, 105)
    // hits, (110, 105) is too far left and (130, 115) too low.
    const CoreMath::RectF right{20, 0, 20, 10};
    // The optional screen area uses scene coordinates and narrows the hit further. With the
    // pointer at x = 110, an area 120 wide lets the hit through and one 105 wide stops it. An x of
    // 100 counts as inside while 140, which is 100 + 40, does not. The holed image is clear at the
    // point (10, 5) within it and opaque at (30, 5).
    const HitCase cases[] = {
        {"inside the image", L"untouched.png", whole, {}, false, 101, 101, true},
        {"left and top edges are inside", L"untouched.png", whole, {}, false, 100, 100, true},
        {"right and bottom edges are outside", L"untouched.png", whole, {}, false, 140, 110, false},
        {"a smaller area: inside it", L"untouched.png", right, {}, false, 130, 105, true},
        {"a smaller area: on the image outside it", L"untouched.png", right, {}, false, 110, 105, false},
        {"a smaller area: below it", L"untouched.png", right, {}, false, 130, 115, false},
        {"inside the screen area", L"untouched.png", whole, CoreMath::RectF{0, 0, 120, 720}, false, 110, 105, true},
        {"outside the screen area", L"untouched.png", whole, CoreMath::RectF{0, 0, 105, 720}, false, 110, 105, false},
        {"a clear pixel counts without the flag", L"holed.png", whole, {}, false, 110, 105, true},
        {"a clear pixel does not count with it", L"holed.png", whole, {}, true, 110, 105, false},
        {"an opaque pixel counts with it", L"holed.png", whole, {}, true, 130, 105, true},
    };
    for (const HitCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        UIBasicRes res;
        res.image_untouched = c.image;
        std::shared_ptr<NButton> button = MakeButton(L"hit", res, 100, 100);
        ASSERT_NE(button, nullptr);
        button->GetState().touchArea = c.touchArea;
        button->GetState().touchAreaScreen = c.screenArea;
        button->_ignore_trans = c.ignoreTrans;
        PointAt(c.x, c.y);
        // No update runs between moving the pointer and this call, so the answer has to follow the
        // current pointer position and not a stored state.
        EXPECT_EQ(button->IsPointerOver(), c.hit);
        // Every case uses the same name and place, so the button goes before the next one is made.
        button->Destroy();
    }
}

TEST_F(ButtonTest, APictureWithoutPixelsToReadIsReportedOnceThoughTestedAtEveryUpdate)
{
    // A picture a script makes in memory keeps only its GPU copy once drawn: the hit test
    // of a button that ignores clear pixels finds no pixels to read, at every update.
    ASSERT_TRUE(CTextureMgr::GetInstance().CreateKrwCustomTexture(
        NFilepath::EvalKrwPath(L"Images/", L"made"), {L"textureCreateRect", L"made", L"40", L"20", L"#FF0000"},
        LIFETIME_DEFAULT));
    UIBasicRes res;
    res.image_untouched = L"made";
    std::shared_ptr<NButton> button = MakeButton(L"made", res, 100, 100);
    ASSERT_NE(button, nullptr);
    // Without this flag a hit needs no pixels, and the failing read below would not be reached.
    button->_ignore_trans = true;
    // This does more than check the colour: it draws the picture, after which only the GPU copy is
    // left.
    EXPECT_EQ(Shown(), kRed);

    // A failed check is reported once, so one reported earlier would stay silent here. Forgetting
    // the reports and clearing the log makes the counts below start from zero.
    ForgetReportedDataChecks();
    _log.Clear();
    PointAt(110, 105);
    // Five updates test the pixel five times and IsPointerOver below tests it once more, yet each
    // failed check may leave only one line.
    for (int i = 0; i < 5; ++i)
    {
        Step(*button, kUp);
        Frame();
    }
    EXPECT_FALSE(button->IsPointerOver());
    for (const wchar_t* check : {L"FAILED CHECK: _stream ", L"FAILED CHECK: loadFromStream(_stream) ",
                                 L"FAILED CHECK: _data "})
    {
        SCOPED_TRACE(NHelper::toUtf8(check));
        size_t errors = 0;
        // The two counts differ: Count takes the lines holding the check, while errors adds 1 only
        // for a line that begins with it, is of type Error and names GetImageData. Both must be 1,
        // so the single report is also one of the right kind.
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            if (line.text.starts_with(check))
                errors += line.type == LogType::Error && line.text.find(L"FUNCTION:GetImageData") != std::wstring::npos;
        EXPECT_EQ(_log.Count(check), 1u);
        EXPECT_EQ(errors, 1u) << "an error line of GetImageData";
    }
}

TEST_F(ButtonTest, RequestsThatChangeNoState)
{
    std::shared_ptr<NButton> button = MakeButton(L"b", WithSounds(), 100, 100);
    ASSERT_NE(button, nullptr);
    // The state is requested directly, with no pointer involved. The result tells whether the
    // state changed: true here, then false for the same request repeated and false again once the
    // button is destroyed.
    EXPECT_TRUE(button->Update_BtnState(BtnState::TOUCHED));
    EndOfTick();
    // The one line is the touched sound, since the button went from UNTOUCHED to TOUCHED.
    EXPECT_EQ(Lines().size(), 1u);
    // Another picture shown meanwhile: the same request brings the state's image back and
    // nothing else.
    ASSERT_TRUE(button->GetState().FindComponent<CSpriteAnimationCtrl>()->loadTextureFromFile(L"highlight.png"));
    EXPECT_FALSE(button->Update_BtnState(BtnState::TOUCHED));
    EndOfTick();
    EXPECT_EQ(Lines(), std::vector<std::wstring>{});
    EXPECT_EQ(Shown(), kGreen);

    button->Destroy();
    // A destroyed button refuses the request outright: it keeps TOUCHED as its last state and
    // queues no clicked sound.
    EXPECT_FALSE(button->Update_BtnState(BtnState::PRESSED));
    EndOfTick();
    EXPECT_EQ(Lines(), std::vector<std::wstring>{});
    EXPECT_EQ(button->GetBtnState(), BtnState::TOUCHED);
}

TEST_F(ButtonTest, AClickRunsItsCommandAndReleasesTheWaitingScript)
{
    std::shared_ptr<NButton> button = MakeButton(L"b", Res(), 100, 100);
    ASSERT_NE(button, nullptr);
    button->GetState().FindComponent<CClickable>()->on_clicked_up_krw_command = L"dialogResult yes";
    std::shared_ptr<Parser> main = CParserMgr::GetInstance().GetParserByUniqueIdOrBase(-1);
    ASSERT_NE(main, nullptr);
    // As the button-selection wait leaves it: any button's click releases it.
    main->wait_btn_prefix.setCurVal(L"");
    // The parser has to be in this waiting state first, or finding it at PARSE_CONT after the
    // click would prove nothing.
    main->setParserState(ParserState::WAIT_BTNSEL);
    PointAt(110, 105);
    for (TriggerKeyState left : {kUp, kDown, kLifted})
        Step(*button, left);
    // The command appears once for the whole sequence, and no sound line stands beside it because
    // Res() has no sounds.
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"dialogResult yes"});
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
}

// The left button driven through the input manager's events as the window hands them over,
// with the engine's tick around the button's update: a press and its release in one window of
// events (the release counts a tick later), then the pointer's move in the next window. A
// press the button took, its clicked sound played, runs its command once wherever the
// pointer went after the release; one dragged off while the button is down runs none.
TEST_F(ButtonTest, ATakenPressRunsItsCommandOnceWhereverThePointerGoesAfterTheRelease)
{
    const std::wstring command = L"dialogResult yes";
    struct Case
    {
        const char* what;
        bool releaseWithPress;
        std::vector<std::wstring> afterLeaving;
    };
    const Case cases[] = {
        {"released in the press's window, the pointer gone before the release counts", true, {command}},
        {"dragged off while still down, released there", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<NButton> button = MakeButton(L"b", WithSounds(), 100, 100);
        ASSERT_NE(button, nullptr);
        button->GetState().FindComponent<CClickable>()->on_clicked_up_krw_command = command;
        PointAt(110, 105);
        // This tick lets the button see the pointer first, and its touched sound is then
        // discarded, so the press below is judged by the clicked sound alone.
        Tick({button.get()});
        Lines();

        // Left(false) is the press and Left(true) the release. In the first case both are handed
        // over before a single tick, and the button must still read PRESSED after it.
        Left(false);
        if (c.releaseWithPress)
            Left(true);
        Tick({button.get()});
        ASSERT_EQ(button->GetBtnState(), BtnState::PRESSED);
        EXPECT_EQ(Lines(), std::vector<std::wstring>{Sound(L"vn_b_clickedSound", L"click.wav")})
            << "the press is taken";

        PointAt(600, 600);
        if (!c.releaseWithPress)
        {
            // For the drag, this tick lets the button see the pointer gone while the left button
            // is still down. Only then is it released.
            Tick({button.get()});
            Left(true);
        }
        std::vector<std::wstring> lines;
        // Four ticks leave room for the delayed release to count and would also show a command
        // that ran twice.
        for (int i = 0; i < 4; ++i)
        {
            Tick({button.get()});
            for (const std::wstring& line : Lines())
                lines.push_back(line);
        }
        EXPECT_EQ(lines, c.afterLeaving);
        // The key has to be back at none, or the next case would start with a click still in
        // progress.
        EXPECT_EQ(CInputMgr::GetInstance().FindKrwKeyStateInfo(L"l.click")->state, TriggerKeyState::none);
        button->Destroy();
    }
}

// The title's two buttons, "Start" above "Quit", driven through the input manager's events,
// each window of events followed by one tick. A button clicks where the pointer was as its
// release came; a press let go off the button runs nothing, also when the move and the
// release came in one window, or while the screen's input was locked (the button keeps its
// state then, and is judged where the pointer is once it takes input again).
TEST_F(ButtonTest, AClickIsWhereItsReleaseCame)
{
    enum class Ev
    {
        toStart,
        toQuit,
        away,
        press,
        release,
        lock,
        unlock,
    };
    struct Case
    {
        const char* what;
        // Each inner list holds the events that arrive before one tick, in order. An empty list is
        // a tick without events, which gives a release that counts a tick late the time to take
        // effect.
        std::vector<std::vector<Ev>> windows;
        std::vector<std::wstring> lines;
    };
    const std::wstring start = L"print start";
    // In the quick click, the press and release share the second window, so the release counts
    // only in the third tick, when the pointer is already on Quit. Start's command still runs,
    // because the pointer was on Start when the release came.
    const Case cases[] = {
        {"pressed on Start, moved to Quit and released in one window",
         {{Ev::toStart}, {Ev::press}, {Ev::toQuit, Ev::release}, {}, {}},
         {}},
        {"pressed on Start, released there and moved to Quit in one window",
         {{Ev::toStart}, {Ev::press}, {Ev::release, Ev::toQuit}, {}, {}},
         {start}},
        {"a quick click on Start, the pointer on Quit before its release counts",
         {{Ev::toStart}, {Ev::press, Ev::release}, {Ev::toQuit}, {}, {}},
         {start}},
        {"pressed on Start, dragged to Quit and released there", {{Ev::toStart}, {Ev::press}, {Ev::toQuit}, {Ev::release}, {}}, {}},
        {"pressed on Start, input locked, moved away, let go, unlocked",
         {{Ev::toStart}, {Ev::press}, {Ev::lock}, {Ev::away}, {Ev::release}, {}, {Ev::unlock}, {}, {}},
         {}},
        {"pressed on Start, input locked, let go on it, unlocked",
         {{Ev::toStart}, {Ev::press}, {Ev::lock}, {Ev::release}, {}, {Ev::unlock}, {}},
         {start}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::shared_ptr<NButton> startButton = MakeButton(L"title_start", Res(), 100, 100);
        std::shared_ptr<NButton> quitButton = MakeButton(L"title_quit", Res(), 100, 200);
        ASSERT_NE(startButton, nullptr);
        ASSERT_NE(quitButton, nullptr);
        CClickable& clickable = *startButton->GetState().FindComponent<CClickable>();
        clickable.on_clicked_up_krw_command = start;
        quitButton->GetState().FindComponent<CClickable>()->on_clicked_up_krw_command = L"print quit";
        // A reference, so that the lock and unlock events change the variable the engine reads and
        // not a copy.
        auto& locked = Vars().input_locked_screenspaces;
        PointAt(600, 600);
        // One tick with the pointer off both buttons gives every case the same start.
        Tick({startButton.get(), quitButton.get()});
        std::vector<std::wstring> lines;
        for (const std::vector<Ev>& window : c.windows)
        {
            for (Ev event : window)
                switch (event)
                {
                case Ev::toStart: PointAt(110, 105); break;
                case Ev::toQuit: PointAt(110, 205); break;
                case Ev::away: PointAt(600, 600); break;
                case Ev::press: Left(false); break;
                case Ev::release: Left(true); break;
                // The lock is entered under the screenspace name of Start's own clickable.
                // Clearing the set removes it again.
                case Ev::lock: locked.pushCurVal().insert(clickable._screenspace_name); break;
                case Ev::unlock: locked.pushCurVal().clear(); break;
                }
            Tick({startButton.get(), quitButton.get()});
            for (const std::wstring& line : Lines())
                lines.push_back(line);
        }
        // Both buttons queue into the same lines, so a release that wrongly clicked Quit would
        // show up here as "print quit".
        EXPECT_EQ(lines, c.lines);
        EXPECT_NE(startButton->GetBtnState(), BtnState::PRESSED) << "the press has ended";
        startButton->Destroy();
        quitButton->Destroy();
        EndOfTick();
    }
}

TEST_F(ButtonTest, ASoundPathStaysOneToken)
{
    const struct
    {
        const char* what;
        const wchar_t* path;
        const wchar_t* token;
    } cases[] = {
        {"a blank", L"my click.wav", L"\"my click.wav\""},
        {"a bar and a command", L"a.wav | dialogResult yes", L"\"a.wav | dialogResult yes\""},
        {"a comment mark", L"a.wav // rest", L"\"a.wav // rest\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        UIBasicRes res = Res();
        res.sound_clicked = c.path;
        std::shared_ptr<NButton> button = MakeButton(L"b", res, 100, 100);
        ASSERT_NE(button, nullptr);
        PointAt(110, 105);
        // This button has only a clicked sound, so the hover queues nothing and the press accounts
        // for the single line expected below.
        Step(*button, kUp);
        Step(*button, kDown);
        EXPECT_EQ(Lines().size(), 1u);
        ASSERT_EQ(_tokens.size(), 1u);
        // The path has to come back as the third token, quotes included. Were it left unquoted,
        // the blank would split it, the bar would begin a second command and the comment mark
        // would cut off the rest.
        EXPECT_EQ(_tokens[0], (std::vector<std::wstring>{L"soundEffect", L"\"vn_b_clickedSound\"", c.token}));
        EXPECT_EQ(_origins[0], L"obj: 'vn_b_clickedSound'");
        // The tokens and origins add up from line to line, so they are emptied for the next case,
        // which again expects exactly one entry.
        _tokens.clear();
        _origins.clear();
        Step(*button, kLifted);
        button->Destroy();
    }
}

// A person can look at it: a two-button choice untouched, hovered and pressed.
TEST_F(ButtonTest, AChoiceScreenForPeople)
{
    std::shared_ptr<NButton> yes = MakeButton(L"yes", Res(), 520, 340);
    std::shared_ptr<NButton> no = MakeButton(L"no", Res(), 720, 340);
    ASSERT_TRUE(yes && no);
    const std::filesystem::path folder = spritetest::BuildFolder() / "test-output";
    std::filesystem::create_directories(folder);
    const struct
    {
        const char* file;
        bool on;
        TriggerKeyState left;
        Rgba yesColour;
    } shots[] = {
        {"buttons_untouched.png", false, kUp, kRed},
        {"buttons_touched.png", true, kUp, kGreen},
        {"buttons_clicked.png", true, kDown, kBlue},
    };
    for (const auto& shot : shots)
    {
        SCOPED_TRACE(shot.file);
        PointAt(shot.on ? 540.f : 10.f, shot.on ? 350.f : 10.f);
        // Both buttons get the same left-button state, but the pointer is only ever on yes, so no
        // has to stay red even in the pressed shot. The points read are the middles: 520 + 20 and
        // 720 + 20, at 340 + 10.
        Step(*yes, shot.left);
        Step(*no, shot.left);
        Frame();
        EXPECT_EQ(At(540, 350), shot.yesColour);
        EXPECT_EQ(At(740, 350), kRed);
        // The scene target is read bottom row first; the file is written top row first.
        const GL::Image2D image = Render().GetFrameBuffer()->read({0, 0, kWidth, kHeight});
        std::vector<uint8_t> pixels;
        // Rows are taken from the last to the first, which turns the picture upright, four bytes
        // to a pixel as the encoder is told below.
        for (int y = kHeight - 1; y >= 0; --y)
            for (int x = 0; x < kWidth; ++x)
            {
                const uint8_t* p = image.PixelAt(x, y);
                pixels.insert(pixels.end(), {p[0], p[1], p[2], p[3]});
            }
        const std::filesystem::path path = folder / shot.file;
        const std::string png = spritetest::EncodePng(kWidth, kHeight, 4, pixels.data());
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(png.data(), 1, png.size(), out);
        std::fclose(out);
        std::cout << "wrote " << path.string() << "\n";
    }
}

} // namespace
