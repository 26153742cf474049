// The clickable's state machine driven frame by frame by scripted "l.click" states and hit
// tests, with the callable it calls and the command it offers for each change, and what
// keeps it from taking input.

#include "components/BehaviourFixture.h"
#include "components/Clickable.h"
#include "components/ColourComponent.h"
#include "components/ComponentFixture.h"
#include "components/GoldenElement.h"
#include "components/Transform.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "input/InputMgr.h"
#include "render/CameraMgr.h"
#include "render/PickingMgr.h"
#include "script/TemporaryParseInfo.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "support/TestInputBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <span>

using namespace krw;

namespace {

using State = CClickable::State;
// The names follow the button as a test reads it, not the enumerators: `up` is a button at rest
// (none), while `lifted` is the one frame of the release, whose enumerator is called up. Swapping
// the two would turn clicks into idle frames.
constexpr TriggerKeyState up = TriggerKeyState::none;
constexpr TriggerKeyState down = TriggerKeyState::down;
constexpr TriggerKeyState held = TriggerKeyState::pressed;
constexpr TriggerKeyState lifted = TriggerKeyState::up;

// The object covers the game screen left of this x.
constexpr float kObjectRight = 100.0f;

// One frame: the left button's key state and whether the pointer is on the object.
struct Frame
{
    // Step writes this straight into the key's state, so a scripted release carries no event and
    // therefore no position of its own.
    TriggerKeyState key;
    bool on;
};

// What a frame did: the state, the callables called (0 to 4) and the commands queued.
struct Result
{
    State state;
    // In calling order, since one tick can call two: a tap in touch mode gives 1 and then 2.
    std::vector<int> calls;
    std::vector<std::wstring> commands;

    // Compares the order and number of calls and commands too, so a callable that runs twice or a
    // command that should not have been offered fails the frame.
    friend bool operator==(const Result&, const Result&) = default;
};

// Found by gtest through the namespace of Result; a failed frame then prints as a state number,
// the callables and the quoted commands instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Result& r)
{
    out << "state " << static_cast<int>(r.state) << " calls";
    for (int call : r.calls)
        out << ' ' << call;
    out << " commands";
    for (const std::wstring& command : r.commands)
        out << " '" << NHelper::toUtf8(command) << "'";
    return out;
}

// A run of frames from rest, with what each frame must do.
struct FrameRun
{
    const char* what;
    // With true, a press that leaves the object goes on as held and its release still clicks; with
    // false, leaving gives the press up.
    bool keepPressOutside;
    std::vector<Frame> frames;
    // Needs one entry for each frame, because ExpectRun walks the frames and uses the same index
    // here.
    std::vector<Result> expected;
};

// What the window hands the input manager between two ticks (the pointer onto or off the
// object, the left button's press or release), and the script's input lock.
enum class Event
{
    on,
    off,
    press,
    release,
    lock,
    unlock,
};

// A run of windows of events from rest, each followed by one tick, with what each tick must
// do.
struct EventRun
{
    const char* what;
    CClickable::TouchMode mode;
    bool keepPressOutside;
    // An empty window is a tick in which nothing arrived, which lets a deferred release or the
    // return to idle show.
    std::vector<std::vector<Event>> windows;
    std::vector<Result> expected;
};

// The fixture puts one clickable on an object named btn_yes, with callables that note their number
// and a hit test that looks at the pointer's x. Tests drive it in two ways: Step writes the key
// state directly, while Apply and Tick send events through the input manager and a test device.
// Both end in InputAndPicking, which runs the clickable, lets the picking manager choose and reads
// what was queued. Since that also empties the queue, a test about a command still waiting has to
// make these calls itself.
class ClickableTest : public ::testing::Test
{
protected:
    ClickableTest()
    {
        // Kept for the test in which a click ends this parser's wait for a button.
        main = pictures.StartParsers();
        CInputMgr::CreateInstance();
        CPickingMgr::CreateInstance();
        obj = krwtest::MakeObj(L"btn_yes");
        // Under the root, where the pick callback finds it again by name.
        krwtest::Node(*CoreHelper::Entities().pRoot).AddChild(obj);
        // The clickable needs a transform to offer a command: without one its states still change,
        // but no candidate reaches the picking manager.
        krwtest::Add<CTransform>(*obj);
        clickable = &krwtest::Add<CClickable>(*obj);
        // The lock and the screen space stack are judged by this name, so it has to be the space
        // that the tests lock or cover.
        clickable->_screenspace_name = std::wstring(SysVars::kMainScreenSpace);
        // Replaces the test of the object's real area, so no picture is needed: x 10 is a hit, x
        // 500 is not, and y plays no part.
        clickable->SetHitTest([](CoreMath::Vector2<float> pointer) { return pointer.x < kObjectRight; });
        // Each callable notes its own number, which is also the number of the state it belongs to:
        // 0 idle, 1 touched, 2 pressed, 3 held, 4 released.
        clickable->SetOnState0([this]() { calls.push_back(0); });
        clickable->SetOnState1([this]() { calls.push_back(1); });
        clickable->SetOnState2([this]() { calls.push_back(2); });
        clickable->SetOnState3([this]() { calls.push_back(3); });
        clickable->SetOnState4([this]() { calls.push_back(4); });
        // Start and exit commands are there for each test, while the click command stays empty
        // until a test sets it, so a click offers no command by default.
        clickable->on_touch_start_krw_command = L"print start";
        clickable->on_touch_exit_krw_command = L"print exit";
    }
    ~ClickableTest() override
    {
        // Runs before the members go, so the managers are destroyed while the object, the parser
        // and the picture context still exist, and in the reverse of the order they were created
        // in.
        CPickingMgr::DestroyInstance();
        CInputMgr::DestroyInstance();
    }

    // The pointer onto the object or off it.
    static void PointerOn(bool on)
    {
        CInputMgr& input = CInputMgr::GetInstance();
        // The input manager takes window coordinates but the hit test compares game screen ones,
        // so the wanted screen position is converted back to a window position first.
        input.UpdateMouseKrwPosition(input.ScreenToWindowPos({on ? 10.0f : 500.0f, 10.0f}));
    }

    // One tick: the input step, then the picking step, which queues the offered commands.
    Result Step(const Frame& frame)
    {
        // Set before UpdateInput reads it, and without any ageing: the key keeps this value in
        // later steps until a test writes another.
        CInputMgr::GetInstance().GetKrwKeyStateInfo(L"l.click").state = frame.key;
        PointerOn(frame.on);
        return InputAndPicking();
    }

    Result InputAndPicking()
    {
        // Empties the notes first, so the result holds this tick's calls and none from an earlier
        // tick or from the test's own setup.
        calls.clear();
        clickable->UpdateInput();
        // Has to follow UpdateInput: the clickable only offers candidates there, and it is this
        // step that turns the chosen one into a queued line.
        CPickingMgr::GetInstance().Evaluate();
        Result result{clickable->GetState(), calls, {}};
        // Dropped after reading, as if they had run: the clickable takes input again.
        auto& queue = CParserMgr::GetInstance().GetTemporaries();
        for (const TemporaryParseInfo& line : queue)
            result.commands.push_back(line.line);
        // A click command left in the queue would keep the clickable from taking input in the next
        // step, and it would be counted again in the next result.
        queue.clear();
        return result;
    }

    void ExpectRun(const std::vector<Frame>& frames, const std::vector<Result>& expected)
    {
        for (size_t i = 0; i < frames.size(); ++i)
        {
            // Adds the frame's index to a failure; the check goes on after a mismatch, so one
            // wrong transition shows its effect on the frames behind it.
            SCOPED_TRACE(i);
            EXPECT_EQ(Step(frames[i]), expected[i]);
        }
    }

    // Each run from rest and back to rest, with "print click" as the command on a click.
    void ExpectRuns(std::span<const FrameRun> runs)
    {
        for (const FrameRun& run : runs)
        {
            SCOPED_TRACE(run.what);
            // The button at rest and the pointer away bring the clickable to idle. The result is
            // not checked, as it depends on what ran before.
            Step({up, false});
            clickable->on_clicked_up_krw_command = L"print click";
            clickable->SetKeepPressOutside(run.keepPressOutside);
            ExpectRun(run.frames, run.expected);
            // Cleared before the closing step, so that step cannot offer a click command whatever
            // state the run ended in.
            clickable->on_clicked_up_krw_command.clear();
            Step({up, false});
        }
    }

    // The window's events as the application hands them to the input manager; the device
    // holds the left button from its press to its release.
    void Apply(Event event)
    {
        CInputMgr& input = CInputMgr::GetInstance();
        auto& locked = CoreHelper::SysVars().input_locked_screenspaces;
        switch (event)
        {
        case Event::on:
        case Event::off: PointerOn(event == Event::on); break;
        case Event::press:
        case Event::release:
            // The device's mask and the key event change together. With the event alone, the
            // manager would be told of a press while the device reports no button down.
            Devices().buttonMask = event == Event::press ? SDL_BUTTON_LMASK : 0;
            // The second argument is true for a release and false for a press.
            input.UpdateKrwKeyState(L"l.click", event == Event::release);
            break;
        // Locks the clickable's own screen space, which makes it keep its state and call nothing
        // until the set is emptied again.
        case Event::lock: locked.pushCurVal().insert(std::wstring(SysVars::kMainScreenSpace)); break;
        case Event::unlock: locked.pushCurVal().clear(); break;
        }
    }

    // One tick as the core runs it: the ageing of the keys, the input step and the picking
    // step, the end-of-tick reset and the deferred events.
    Result Tick()
    {
        CInputMgr& input = CInputMgr::GetInstance();
        // Ageing comes before the clickable reads the key. A press and its release in one window
        // are therefore seen as a press in this tick and as a release in the next.
        input.UpdateHeldKeyStates();
        Result result = InputAndPicking();
        // Comes after the result is taken, since the reset ends the frame whose key states the
        // clickable and the picking step have just used.
        input.StartFrame();
        CoreMgr::GetInstance().ProcessEventFunctionQueues();
        return result;
    }

    // Each run from rest (nothing held, the pointer off the object) with "print click" as the
    // command on a click.
    void ExpectEventRuns(std::span<const EventRun> runs)
    {
        for (const EventRun& run : runs)
        {
            SCOPED_TRACE(run.what);
            // The unlock has to come before the ticks below: a locked clickable keeps its state,
            // so a run that ended locked would never settle to idle.
            Apply(Event::unlock);
            Apply(Event::off);
            Devices().buttonMask = 0;
            // Drops a press or release left by the run before, together with the device's mask
            // above; otherwise it could be read as the first event of this run.
            CInputMgr::GetInstance().ResetAllKeyStates();
            clickable->_touch_mode = run.mode;
            clickable->SetKeepPressOutside(run.keepPressOutside);
            Tick();
            Tick();
            // Stops here if the ticks did not bring it to idle, because the expectations of a run
            // assume that start and would all be shifted otherwise.
            ASSERT_EQ(clickable->GetState(), State::idle);
            // Set after the settling ticks, so they cannot offer it.
            clickable->on_clicked_up_krw_command = L"print click";
            // The loop uses one index for both lists, so a table row with a missing result ends
            // the test instead of reading past the end.
            ASSERT_EQ(run.windows.size(), run.expected.size());
            for (size_t i = 0; i < run.windows.size(); ++i)
            {
                SCOPED_TRACE(i);
                for (Event event : run.windows[i])
                    Apply(event);
                EXPECT_EQ(Tick(), run.expected[i]);
            }
            clickable->on_clicked_up_krw_command.clear();
        }
    }

    // Installs the test device at the first use, so tests that only call Step leave the manager's
    // own device alone. Later calls give the same one, whose mask must last from a press to its
    // release.
    krwtest::TestInputBackend& Devices()
    {
        if (devices == nullptr)
            devices = &krwtest::TestInputBackend::Install(CInputMgr::GetInstance());
        return *devices;
    }

    // Declared first and so destroyed last, after the parser and the object that were made within
    // it.
    krwtest::PictureContext pictures;
    krwtest::LogCapture log;
    std::shared_ptr<Parser> main;
    std::shared_ptr<krwtest::TestObj> obj;
    // Points at the component added to obj and does not own it; it is valid as long as obj is
    // held.
    CClickable* clickable = nullptr;
    std::vector<int> calls;
    krwtest::TestInputBackend* devices = nullptr;
};

// In hover mode a press counts only if an earlier frame has already seen the pointer on the
// object. A button that is down as the pointer arrives leaves it idle, and its release merely
// brings the touched state.
TEST_F(ClickableTest, HoverMode)
{
    const std::wstring start = L"print start", exit = L"print exit", click = L"print click";
    // In the first run the frames go touched, pressed, held, released, touched, idle. The second
    // touched calls 1 again but offers no start command, since that belongs to coming from idle.
    // Released lasts one frame: the next one leads to touched with the pointer on the object, to
    // idle with it off, and also to idle if a new press has already begun.
    const FrameRun runs[] = {
        {"hover, press, release, leave", false,
         {{up, true}, {down, true}, {held, true}, {lifted, true}, {up, true}, {up, false}},
         {{State::touched, {1}, {start}},
          {State::pressed, {2}, {}},
          {State::held, {3}, {}},
          {State::released, {4}, {click}},
          {State::touched, {1}, {}},
          {State::idle, {0}, {exit}}}},
        {"held re-entered every frame", false,
         {{up, true}, {down, true}, {held, true}, {held, true}, {held, true}},
         {{State::touched, {1}, {start}},
          {State::pressed, {2}, {}},
          {State::held, {3}, {}},
          {State::held, {3}, {}},
          {State::held, {3}, {}}}},
        {"press dragged onto the object", false,
         {{down, false}, {held, true}, {held, true}, {lifted, true}},
         {{State::idle, {}, {}}, {State::idle, {}, {}}, {State::idle, {}, {}}, {State::touched, {1}, {start}}}},
        {"press leaves the object", false,
         {{up, true}, {down, true}, {held, false}},
         {{State::touched, {1}, {start}}, {State::pressed, {2}, {}}, {State::idle, {0}, {exit}}}},
        // The button read up with the pointer off the object and no release event to say
        // where it was let go (a release of all keys): no click.
        {"up off the object", false,
         {{up, true}, {down, true}, {lifted, false}, {up, false}},
         {{State::touched, {1}, {start}}, {State::pressed, {2}, {}}, {State::idle, {0}, {exit}}, {State::idle, {}, {}}}},
        {"press leaves the object and is kept", true,
         {{up, true}, {down, true}, {held, false}, {lifted, false}, {up, false}},
         {{State::touched, {1}, {start}},
          {State::pressed, {2}, {}},
          {State::held, {3}, {}},
          {State::released, {4}, {click}},
          {State::idle, {0}, {exit}}}},
        // Pointer and press arrive between the same two ticks: no hover was seen, so the press
        // presses nothing and its release only brings the hover; a press once the pointer
        // rests on the object clicks.
        {"pointer arrives and presses within one tick", false,
         {{down, true}, {lifted, true}, {up, true}, {down, true}, {lifted, true}},
         {{State::idle, {}, {}},
          {State::touched, {1}, {start}},
          {State::touched, {}, {}},
          {State::pressed, {2}, {}},
          {State::released, {4}, {click}}}},
        {"pointer arrives with the press and stays held", false,
         {{down, true}, {held, true}, {held, true}, {lifted, true}},
         {{State::idle, {}, {}}, {State::idle, {}, {}}, {State::idle, {}, {}}, {State::touched, {1}, {start}}}},
        {"new press right after a click", false,
         {{up, true}, {down, true}, {lifted, true}, {down, true}},
         {{State::touched, {1}, {start}},
          {State::pressed, {2}, {}},
          {State::released, {4}, {click}},
          {State::idle, {0}, {exit}}}},
    };
    ExpectRuns(runs);
}

// In touch mode a resting pointer does nothing. The first frame with the button down on the object
// goes from idle to pressed at once, calling 1 and 2 and offering the start command, and this also
// holds for a press dragged onto it. After the release it returns to idle even with the pointer
// still on the object.
TEST_F(ClickableTest, TouchMode)
{
    clickable->_touch_mode = CClickable::TouchMode::touch;
    const std::wstring start = L"print start", exit = L"print exit", click = L"print click";
    // In the kept run the pointer leaves in the second frame, yet that frame is held, the third
    // clicks and the fourth calls 0 with the exit command. The same exit without the flag comes in
    // the second frame.
    const FrameRun runs[] = {
        {"tap", false,
         {{up, true}, {down, true}, {lifted, true}, {up, true}},
         {{State::idle, {}, {}},
          {State::pressed, {1, 2}, {start}},
          {State::released, {4}, {click}},
          {State::idle, {0}, {exit}}}},
        {"press dragged onto the object", false,
         {{down, false}, {held, true}, {held, true}},
         {{State::idle, {}, {}}, {State::pressed, {1, 2}, {start}}, {State::held, {3}, {}}}},
        {"press leaves the object and is kept", true,
         {{down, true}, {held, false}, {lifted, false}, {up, false}},
         {{State::pressed, {1, 2}, {start}},
          {State::held, {3}, {}},
          {State::released, {4}, {click}},
          {State::idle, {0}, {exit}}}},
        {"press leaves the object", false,
         {{down, true}, {held, false}},
         {{State::pressed, {1, 2}, {start}}, {State::idle, {0}, {exit}}}},
        {"up off the object", false,
         {{down, true}, {lifted, false}, {up, false}},
         {{State::pressed, {1, 2}, {start}}, {State::idle, {0}, {exit}}, {State::idle, {}, {}}}},
    };
    ExpectRuns(runs);
}

// The pointer and the left button come as the window's events, each window followed by one
// tick. A press or hold ends in a click when the pointer was on the object as the release
// came, also when it has left before the tick that reads the release (a release in its
// press's window counts a tick later, a move after it at once); a release that came off the
// object gives the press up. A clickable that cannot take input keeps its state and is
// judged, once it can again, where the pointer is then.
TEST_F(ClickableTest, AReleaseIsJudgedWhereThePointerWasWhenItCame)
{
    using E = Event;
    constexpr auto hover = CClickable::TouchMode::hover, touch = CClickable::TouchMode::touch;
    const std::wstring start = L"print start", exit = L"print exit", click = L"print click";
    // The results the rows share. stillPressed, with no calls and no commands, is a tick in which
    // the clickable took no input; tapped is the touch mode's pressed, which includes the touched
    // callable and the start command.
    const Result touched{State::touched, {1}, {start}}, pressed{State::pressed, {2}, {}},
        stillPressed{State::pressed, {}, {}}, tapped{State::pressed, {1, 2}, {start}},
        clicked{State::released, {4}, {click}}, left{State::idle, {0}, {exit}}, rest{State::idle, {}, {}};
    // In the first row the second window holds both press and release, but its tick gives pressed.
    // The third tick reads the release, and though the pointer has gone by then it clicks, because
    // the release came on the object. The fourth goes to idle. In the locked rows pressed outlasts
    // the release by several ticks, and the first tick after the unlock decides between click and
    // exit.
    const EventRun runs[] = {
        {"a quick click, the pointer gone before its release counts", hover, false,
         {{E::on}, {E::press, E::release}, {E::off}, {}},
         {touched, pressed, clicked, left}},
        {"released on the object, moved off in the same window", hover, false,
         {{E::on}, {E::press}, {E::release, E::off}, {}},
         {touched, pressed, clicked, left}},
        {"moved off and released in one window", hover, false,
         {{E::on}, {E::press}, {E::off, E::release}, {}},
         {touched, pressed, left, rest}},
        {"moved off and released in one window, the press kept outside", hover, true,
         {{E::on}, {E::press}, {E::off, E::release}, {}},
         {touched, pressed, clicked, left}},
        {"let go off the object while locked", hover, false,
         {{E::on}, {E::press}, {E::lock, E::off}, {E::release}, {}, {E::unlock}, {}},
         {touched, pressed, stillPressed, stillPressed, stillPressed, left, rest}},
        {"let go on the object while locked, off it at the unlock", hover, false,
         {{E::on}, {E::press}, {E::lock}, {E::release}, {E::off}, {E::unlock}},
         {touched, pressed, stillPressed, stillPressed, stillPressed, left}},
        {"let go on the object while locked, still on it at the unlock", hover, false,
         {{E::on}, {E::press}, {E::lock}, {E::release}, {}, {E::unlock}},
         {touched, pressed, stillPressed, stillPressed, stillPressed, clicked}},
        {"a quick tap, the pointer gone before its release counts", touch, false,
         {{E::on, E::press, E::release}, {E::off}, {}},
         {tapped, clicked, left}},
        {"a tap moved off and released in one window", touch, false,
         {{E::on, E::press}, {E::off, E::release}, {}},
         {tapped, left, rest}},
        {"a tap let go off the object while locked", touch, false,
         {{E::on, E::press}, {E::lock, E::off, E::release}, {}, {E::unlock}},
         {tapped, stillPressed, stillPressed, left}},
    };
    ExpectEventRuns(runs);
}

TEST_F(ClickableTest, WhatKeepsTheClickableFromTakingInput)
{
    // The object's alpha counts against the clickable's touch_min_alpha, which is 255 by default,
    // so 254.9 is already too little.
    CColour& colour = krwtest::Add<CColour>(*obj);
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        // Has to take the obstacle away completely, since the cases share one clickable and the
        // next one starts by hovering it.
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"world alpha 254.9",
         [&colour] { colour.SetColour({255, 255, 255, 254.9f}); },
         [&colour] { colour.SetColour({255, 255, 255, 255}); }},
        {"another screen space on top",
         [] {
             // The clickable's own space is still on the stack, but no longer the top one, and
             // that is enough to stop it.
             CoreHelper::SysVars().screenSpaceStack.pushCurVal().push_back(
                 {.name = L"menu", .source_parser_unique_id = -1, .created_at = {}});
         },
         [] { CoreHelper::SysVars().screenSpaceStack.pushCurVal().pop_back(); }},
        {"its screen space locked",
         [] { CoreHelper::SysVars().input_locked_screenspaces.pushCurVal().insert(L"vn_screen_space_main"); },
         [] { CoreHelper::SysVars().input_locked_screenspaces.pushCurVal().clear(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Step({up, true});
        ASSERT_EQ(clickable->GetState(), State::touched);
        c.arrange();
        EXPECT_FALSE(clickable->IsInteractable());
        // Taken as input, this press would lead to pressed and the next frame, with the pointer
        // away, to idle. That neither happens and nothing is called shows that the frames are
        // ignored, not put off.
        EXPECT_EQ(Step({down, true}), (Result{State::touched, {}, {}})) << "the state stays";
        EXPECT_EQ(Step({up, false}), (Result{State::touched, {}, {}}));
        c.undo();
        EXPECT_TRUE(clickable->IsInteractable());
        // It goes on from the touched state it had kept, so leaving the object still calls 0 and
        // offers the exit command that matches the earlier start.
        EXPECT_EQ(Step({up, false}), (Result{State::idle, {0}, {L"print exit"}}));
    }
}

TEST_F(ClickableTest, AQueuedClickBlocksInputUntilItsCommandHasRun)
{
    clickable->on_clicked_up_krw_command = L"print click";
    Step({up, true});
    Step({down, true});
    // The release is played by hand, because Step would empty the queue and with it the wait that
    // this test looks at.
    CInputMgr::GetInstance().GetKrwKeyStateInfo(L"l.click").state = lifted;
    clickable->UpdateInput();
    CPickingMgr::GetInstance().Evaluate();
    ASSERT_EQ(clickable->GetState(), State::released);
    ASSERT_TRUE(clickable->waiting_for_parse_info_id);
    // The id names the queued line itself, so the clickable can ask the parser manager whether
    // that line is still there.
    const int32_t id = *clickable->waiting_for_parse_info_id;
    EXPECT_TRUE(CParserMgr::GetInstance().HasParseInfoTemporary(id));

    EXPECT_FALSE(clickable->IsInteractable());
    // A button at rest with the pointer on the object would lead from released to touched; the
    // state stays because the command is still queued.
    CInputMgr::GetInstance().GetKrwKeyStateInfo(L"l.click").state = up;
    clickable->UpdateInput();
    EXPECT_EQ(clickable->GetState(), State::released);

    // Stands for the command having run. The wait ends with the line's absence alone, with no
    // further UpdateInput in between.
    CParserMgr::GetInstance().GetTemporaries().clear();
    EXPECT_TRUE(clickable->IsInteractable());
    EXPECT_FALSE(clickable->waiting_for_parse_info_id);

    // A click without a command waits for nothing.
    clickable->on_clicked_up_krw_command.clear();
    Step({down, true});
    Step({held, true});
    Step({lifted, true});
    EXPECT_FALSE(clickable->waiting_for_parse_info_id);
    EXPECT_TRUE(clickable->IsInteractable());
}

TEST_F(ClickableTest, AForcedStateReplacesThePointer)
{
    clickable->on_clicked_up_krw_command = L"print click";
    clickable->state_forced = State::pressed;
    // Forcing pressed plays a whole click in one step, with the pointer off the object and no
    // button down: 2 and then 4 are called and the click command is offered.
    EXPECT_EQ(Step({up, false}), (Result{State::released, {2, 4}, {L"print click"}}));
    // The forced value moves on to released with the state. It is not cleared, so the pointer and
    // the button stay without effect in the next step.
    EXPECT_EQ(clickable->state_forced, State::released);
    EXPECT_EQ(Step({down, true}), (Result{State::released, {}, {}}));
    clickable->state_forced.reset();
    // Once the force is gone the pointer counts again. The state comes from released and not from
    // idle, so 1 is called without the start command.
    EXPECT_EQ(Step({up, true}), (Result{State::touched, {1}, {}}));
}

TEST_F(ClickableTest, FreeCameraAndDyingOwnerRestInIdle)
{
    Step({up, true});
    // Created only here: the step above shows that the clickable also works with no camera manager
    // at all.
    CCameraMgr::CreateInstance(nullptr);
    CCameraMgr::GetInstance().SetFreeCameraMode(1);
    // The free camera does more than block input. A hovered clickable is sent to idle, with its
    // callable and exit command, even though the pointer is on it.
    EXPECT_EQ(Step({down, true}), (Result{State::idle, {0}, {L"print exit"}}));
    CCameraMgr::DestroyInstance();
    EXPECT_EQ(Step({up, true}), (Result{State::touched, {1}, {L"print start"}}));
    // The fixture still holds the object, so the clickable can be stepped after this. Just the
    // state is compared, which leaves the calls and commands of a dying owner open.
    obj->Destroy();
    EXPECT_EQ(Step({down, true}).state, State::idle);
}

// A touch mode outside the two known ones (no command stores one): the failed check
// "false" with nothing appended, at every frame that meets it; the clickable stays at rest.
TEST_F(ClickableTest, AnUnknownTouchModeIsTheFailedCheckFalseEveryFrame)
{
    krwtest::FailedCheckRecorder checks;
    clickable->_touch_mode = static_cast<CClickable::TouchMode>(7);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(Step({down, true}), (Result{State::idle, {}, {}}));
    // One record for each of the three frames: this check is not limited to its first failure.
    ASSERT_EQ(checks.Texts().size(), 3u);
    for (const std::wstring& text : checks.Texts())
    {
        // rfind with position 0 tests for a beginning: the text must start with the check,
        // directly followed by the line break.
        EXPECT_EQ(text.rfind(L"FAILED CHECK: false \n", 0), 0u);
        EXPECT_NE(text.find(L"FUNCTION:UpdateInput"), std::wstring::npos);
        EXPECT_EQ(text.find(L"INFO:"), std::wstring::npos);
    }
}

TEST_F(ClickableTest, APressOnTheObjectTakesTheClickFromKeyTriggers)
{
    struct Case
    {
        Frame frame;
        bool taken;
    };
    CInputMgr& input = CInputMgr::GetInstance();
    // The click is taken when the press comes with the pointer on the object, even in the first
    // case, where hover mode leaves the state idle. In the last case the pointer has left while
    // the button is held, the press is given up and the click is free again.
    for (const Case& c : {Case{{down, true}, true}, Case{{up, true}, false}, Case{{down, false}, false},
                          Case{{up, true}, false}, Case{{down, true}, true}, Case{{held, false}, false}})
    {
        input.UpdateHeldKeyStates();
        Step(c.frame);
        // Runs after the clickable has seen the frame, so a press on the object is claimed before
        // key triggers get their turn. The flag is read before StartFrame ends the frame.
        input.ExecuteTriggers();
        EXPECT_EQ(input.FindKrwKeyStateInfo(L"l.click")->triggered, c.taken);
        input.StartFrame();
    }
    clickable->SetKeepPressOutside(true);
    // The same leaving with the button held, now with the press kept: the clickable is still held,
    // so the click stays taken.
    for (const Case& c : {Case{{up, true}, false}, Case{{down, true}, true}, Case{{held, false}, true}})
    {
        input.UpdateHeldKeyStates();
        Step(c.frame);
        input.ExecuteTriggers();
        EXPECT_EQ(input.FindKrwKeyStateInfo(L"l.click")->triggered, c.taken) << "a press kept outside";
        input.StartFrame();
    }
}

TEST_F(ClickableTest, ACandidateCarriesTheObjectsNameAndDepth)
{
    CTransform& transform = *krwtest::State(*obj).FindComponent<CTransform>();
    // The third value is the depth that the candidate carries as its order.
    transform.SetPositionXYR(0, 0, 2.5f);
    PointerOn(true);
    CInputMgr::GetInstance().GetKrwKeyStateInfo(L"l.click").state = up;
    // Called without the picking step, because Evaluate empties the list that is checked next.
    clickable->UpdateInput();
    const std::vector<PickCandidate>& candidates = CPickingMgr::GetInstance().GetCandidates();
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].name, L"btn_yes");
    EXPECT_FLOAT_EQ(candidates[0].order, 2.5f);
    CPickingMgr::GetInstance().Evaluate();
    EXPECT_TRUE(CPickingMgr::GetInstance().GetCandidates().empty());

    // Without a transform nothing is offered; the state machine still runs.
    auto bare = krwtest::MakeObj(L"bare");
    CClickable& plain = krwtest::Add<CClickable>(*bare);
    plain._screenspace_name = std::wstring(SysVars::kMainScreenSpace);
    plain.SetHitTest([](CoreMath::Vector2<float>) { return true; });
    plain.UpdateInput();
    // The missing transform does not count as an obstacle to input: the hover is still seen.
    EXPECT_EQ(plain.GetState(), State::touched);
    EXPECT_TRUE(CPickingMgr::GetInstance().GetCandidates().empty());
}

TEST_F(ClickableTest, ACommandGetsItsExpressionsSubstitutedWhenOffered)
{
    clickable->on_touch_start_krw_command = L"print {{1 + 2}}";
    // The line is already computed when it enters the queue, so it carries the value from the
    // moment of the offer.
    EXPECT_EQ(Step({up, true}).commands, std::vector<std::wstring>{L"print 3"});
}

TEST_F(ClickableTest, ClickReleasesTheScriptWaitingForAButtonOfItsPrefix)
{
    struct Case
    {
        const wchar_t* button;
        const wchar_t* prefix;
        bool released;
    };
    // The button's name has to begin with the prefix the script waits for: btn_yes fits btn_,
    // other does not, and an empty prefix lets any of the names through.
    const Case cases[] = {
        {L"btn_yes", L"btn_", true},
        {L"other", L"btn_", false},
        {L"other", L"", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.button);
        auto button = krwtest::MakeObj(c.button);
        krwtest::Add<CTransform>(*button);
        // Hides the fixture's member of the same name. That one is never updated in this test, so
        // it offers nothing and cannot end the wait.
        CClickable& clickable = krwtest::Add<CClickable>(*button);
        clickable._screenspace_name = std::wstring(SysVars::kMainScreenSpace);
        clickable.SetHitTest([](CoreMath::Vector2<float>) { return true; });
        // Brings the hover first, without which the press below would not count. From the second
        // case on the key still reads as lifted, which leads from idle to touched just the same.
        clickable.UpdateInput();
        // Ends a wait left by the case before: the second case is meant to leave the script
        // waiting.
        main->setParserState(ParserState::PARSE_CONT);
        const std::wstring customId = main->GetCustomId();
        main->wait_btn_prefix.setCurVal(c.prefix);
        ASSERT_TRUE(main->setParserState(ParserState::WAIT_BTNSEL));

        for (TriggerKeyState key : {down, lifted})
        {
            CInputMgr::GetInstance().GetKrwKeyStateInfo(L"l.click").state = key;
            clickable.UpdateInput();
            CPickingMgr::GetInstance().Evaluate();
        }
        ASSERT_EQ(clickable.GetState(), State::released);
        EXPECT_EQ(main->getParserState(), ParserState::WAIT_BTNSEL) << "released at the end of the tick";
        // The click only queues the end of the wait, and it takes effect here. The prefix is
        // emptied with it, while a button that does not fit leaves both the wait and the prefix
        // alone.
        CoreMgr::GetInstance().ProcessEventFunctionQueues();
        EXPECT_EQ(main->getParserState(), c.released ? ParserState::PARSE_CONT : ParserState::WAIT_BTNSEL);
        EXPECT_EQ(main->GetWaitBtnPrefix(), c.released ? L"" : c.prefix);
        EXPECT_EQ(main->GetCustomId(), customId) << "the script keeps its id";
        CParserMgr::GetInstance().GetTemporaries().clear();
    }
}

TEST_F(ClickableTest, SaveWritesTheStatesCommandsAndWait)
{
    // Without a forced state or a queued command there is no attribute for either, whereas an
    // empty click command is written as an empty one.
    EXPECT_EQ(krwtest::SavedText(*clickable),
              R"(<CClickable state="0" state_prev="0" on_touch_start_krw_command="print start" )"
              R"(on_touch_exit_krw_command="print exit" on_clicked_up_krw_command="" touch_min_alpha="255"/>)");
    CClickable saved;
    saved.state_forced = State::pressed;
    saved.waiting_for_parse_info_id = 12;
    saved.touch_min_alpha = 128.5f;
    // The quotes have to survive being written inside a quoted attribute and read back.
    saved.on_clicked_up_krw_command = L"goto \"end\"";
    saved.UpdateState(State::touched);
    EXPECT_EQ(krwtest::SavedElement(saved), krwtest::Golden("clickable.xml"));

    // Set after the golden comparison and differing from the default, so the check below shows
    // that loading does not bring the mode back.
    saved._touch_mode = CClickable::TouchMode::touch;
    krwtest::XmlDoc doc(krwtest::SavedText(saved));
    std::unique_ptr<CClickable> loaded = CClickable::CreateFromData(doc.Root());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetState(), State::touched);
    EXPECT_EQ(loaded->GetPreviousState(), State::idle);
    EXPECT_EQ(loaded->state_forced, State::pressed);
    EXPECT_EQ(loaded->waiting_for_parse_info_id, 12);
    EXPECT_EQ(loaded->touch_min_alpha, 128.5f);
    EXPECT_EQ(loaded->on_clicked_up_krw_command, L"goto \"end\"");
    EXPECT_EQ(loaded->_touch_mode, CClickable::TouchMode::hover) << "the engine's default";

    struct Case
    {
        const char* element;
        bool loads;
        State state;
        float alpha;
    };
    // Numbers outside the states do not make loading fail: 5 and -1 become idle, and a forced 9
    // counts as no forced state. Only the wrong element name gives no clickable, so the state and
    // alpha of that row are never compared.
    const Case cases[] = {
        {"<CClickable/>", true, State::idle, 255.0f},
        {R"(<CClickable state="5" state_prev="-1" touch_min_alpha="10"/>)", true, State::idle, 10.0f},
        {R"(<CClickable state="3" state_forced="9"/>)", true, State::held, 255.0f},
        {"<CClick/>", false, State::idle, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        krwtest::XmlDoc element(c.element);
        std::unique_ptr<CClickable> back = CClickable::CreateFromData(element.Root());
        ASSERT_EQ(static_cast<bool>(back), c.loads);
        if (!back)
            continue;
        EXPECT_EQ(back->GetState(), c.state);
        EXPECT_EQ(back->GetPreviousState(), State::idle);
        EXPECT_EQ(back->touch_min_alpha, c.alpha);
        EXPECT_FALSE(back->state_forced);
        EXPECT_FALSE(back->waiting_for_parse_info_id);
    }
    // The replaced values are not dropped silently; each of these two leaves its name and number
    // in the log.
    EXPECT_TRUE(log.Contains(L"state: 5"));
    EXPECT_TRUE(log.Contains(L"state_forced: 9"));
}

TEST_F(ClickableTest, CloneCopiesTheCallables)
{
    std::unique_ptr<CComponent> clone = clickable->Clone();
    auto& copy = static_cast<CClickable&>(*clone);
    PointerOn(true);
    // The copy reaches touched with the pointer on the object, so the hit test and the screen
    // space came along as well. Its callable writes to the fixture's own list, because the copied
    // function still refers to the fixture.
    copy.UpdateInput();
    EXPECT_EQ(copy.GetState(), State::touched);
    EXPECT_EQ(calls, std::vector<int>{1});
}

} // namespace
