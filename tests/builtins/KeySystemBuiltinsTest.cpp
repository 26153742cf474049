// The key and krSystem:: built-ins: key states tick by tick from the input manager, and
// the window, viewport and script state from the engine.

#include "BuiltinsFixture.h"

#include "input/InputMgr.h"
#include "script/ParserMgr.h"
#include "support/ScriptRunner.h"
#include "support/TestInputBackend.h"

#include <SDL_keycode.h>

#include <gtest/gtest.h>

#include <set>

using namespace builtintest;
using krw::CInputMgr;

namespace {

// Checks what the key built-ins answer while a test plays the part of the window and the input
// devices, and what the krSystem:: built-ins read from the engine's state. Key states depend on
// the order within a tick: first the window's event, then the ageing of the held keys, then the
// questions. A last test leaves the fixture aside and lets a running script change the state
// itself.
class KeySystemBuiltinsTest : public testing::Test
{
protected:
    // Must stay declared before devices: members are initialised in this order, and devices asks
    // for the input manager that f's constructor creates.
    BuiltinsFixture f;
    // The keys the test holds down between ticks.
    krwtest::TestInputBackend& devices = krwtest::TestInputBackend::Install(CInputMgr::GetInstance());
};

TEST_F(KeySystemBuiltinsTest, KeyAnswersFollowTheSpaceKeyTickByTick)
{
    enum class Event { none, down, up };
    // The three answers are not exhaustive: in the tick right after "down" all of them are false,
    // and krKeyPressed turns true only one tick later. A release makes the key free in the same
    // tick.
    const struct
    {
        const char* tick;
        Event event;   // the window's event for the key in this tick
        bool held;     // whether the key is still held when the tick ages the keys
        std::wstring free, down, pressed;
    } ticks[] = {
        {"never used", Event::none, false, L"true", L"false", L"false"},
        {"down", Event::down, true, L"false", L"true", L"false"},
        {"pressed_start", Event::none, true, L"false", L"false", L"false"},
        {"pressed", Event::none, true, L"false", L"false", L"true"},
        {"still pressed", Event::none, true, L"false", L"false", L"true"},
        {"up", Event::up, false, L"true", L"false", L"false"},
        {"none", Event::none, false, L"true", L"false", L"false"},
    };
    CInputMgr& input = CInputMgr::GetInstance();
    input.StartFrame();
    for (const auto& t : ticks)
    {
        SCOPED_TRACE(t.tick);
        // The second argument is true for a release. Ticks without an event send nothing, so only
        // the held keys decide how the state moves on.
        if (t.event != Event::none)
            input.UpdateImplKeyState(SDLK_SPACE, t.event == Event::up);
        // Has to be set before UpdateHeldKeyStates, which ages the keys by what the backend
        // reports as held.
        devices.heldKeycodes = t.held ? std::set<int32_t>{SDLK_SPACE} : std::set<int32_t>{};
        input.UpdateHeldKeyStates();
        f.Check({
            {L"krKeyFree(\"space\")", t.free},
            {L"krKeyDown(\"space\")", t.down},
            {L"krKeyPressed(\"space\")", t.pressed},
        });
        // The next tick begins only after the checks have read this one.
        input.StartFrame();
    }
}

TEST_F(KeySystemBuiltinsTest, KeyArgumentsThatDoNotFit)
{
    // Key names are matched with their letter case, so "Space" is refused. An unknown name fails
    // and does not answer false.
    f.Check({
        {L"krKeyFree(\"l.click\")", L"true"},
        {L"krKeyFree(\"nosuchkey\")", L"INVALID", {L"invalid input"}},
        {L"krKeyDown(\"Space\")", L"INVALID", {L"invalid input"}},
        {L"krKeyFree(1)", L"INVALID", {L"invalid input"}},
        {L"krKeyFree(\"space\", \"enter\")", L"INVALID", {L"invalid input"}},
        {L"krKeyPressed()", L"INVALID", {L"invalid input"}},
    });
}

TEST_F(KeySystemBuiltinsTest, SystemValues)
{
    // Set apart from the window's size to show that the two differ in source: the viewport follows
    // this value, while the window's 1280 x 720 is divided by the scaling of 2 into 640 x 360.
    f.coreVars->appResolution = {1920, 1080};
    f.Check({
        {L"krSystem::InputType()", L"0"},
        {L"krSystem::WindowMode()", L"1"},
        {L"krSystem::WindowSize()", L"[640, 360]"},
        {L"krSystem::ViewportSize()", L"[1920, 1080]"},
        {L"krSystem::IsFixedWindowSize()", L"false"},
        {L"krSystem::IsRunForever()", L"false"},
        {L"krSystem::IsDesktop()", L"true"},
        {L"krSystem::IsPausingLowerScripts()", L"false"},
        {L"krSystem::IsDesktop(1)", L"INVALID", {L"invalid input"}},
        {L"krSystem::WindowSize(1)", L"INVALID", {L"invalid input"}},
        {L"krSystem::InputType(\"a\")", L"INVALID", {L"invalid input"}},
        {L"krSystem::IsPausingLowerScripts(true)", L"INVALID", {L"invalid input"}},
    });
    f.coreVars->windowMode = 4;
    // 0 counts as an id that is set, so the answer turns to true.
    f.Sys().prevent_scripts_under_unique_id.setCurVal(0);
    f.Check({{L"krSystem::WindowMode()", L"4"}, {L"krSystem::IsPausingLowerScripts()", L"true"}});
}

// The screen and pauseLowerScripts commands of a running script change the answers.
TEST(KeySystemBuiltinsScriptTest, ScreenAndPauseLowerScriptsChangeTheAnswers)
{
    krwtest::ScriptRunner run;
    // Each {{...}} is evaluated when its own line runs, so the same expression can answer 1 before
    // the screen command and 3 after it.
    run.Script("main.txt", "t_rec {{krSystem::WindowMode()}} {{krSystem::IsPausingLowerScripts()}}\n"
                           "screen 3\n"
                           "t_rec {{krSystem::WindowMode()}}\n"
                           "pauseLowerScripts true\n"
                           "t_rec {{krSystem::IsPausingLowerScripts()}}\n"
                           "pauseLowerScripts false\n"
                           "t_rec {{krSystem::IsPausingLowerScripts()}}\n");
    ASSERT_TRUE(run.Start());
    run.TickUntilSettled();
    EXPECT_EQ(run.Recorded(),
              (std::vector<std::wstring>{L"t_rec 1 false", L"t_rec 3", L"t_rec true", L"t_rec false"}));
}

} // namespace
