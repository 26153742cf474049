// Key triggers end to end: the engine core started on a test game folder and updated tick
// by tick, key events entering as the application's handlers hand them in, held keys from
// the test's devices, and the bound commands recorded as they run.

#include "input/InputMgr.h"

#include "commands/Command.h"
#include "commands/ParseInfo.h"
#include "components/Clickable.h"
#include "components/ComponentFixture.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NRoot.h"
#include "render/CameraMgr.h"
#include "resources/NFilepath.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"
#include "support/TestInputBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace krw;
using State = TriggerKeyState;

namespace {

// Nanoseconds in a millisecond: the engine's clock counts in ns, the tests in ms.
constexpr int64_t kMs = 1'000'000;
const std::wstring kMain(SysVars::kMainScreenSpace);

// One run of t_key, stored when the command executes, so the order of ran is the order of
// execution.
struct Ran
{
    std::wstring line;
    std::wstring source;
    int32_t parser = -1;
};

// The fixture binds keys to t_key, a command that only records its runs, and then drives the core
// by hand. A key has two sides here: the event passed to the input manager and the held state in
// devices. A test has to keep both in step.
class KeyTriggerTest : public ::testing::Test
{
protected:
    // The script files have to be in the game folder before SetUp calls Init. The second one,
    // side.txt, is there for PushParser.
    KeyTriggerTest()
    {
        // The script waits for ever, so the parsers keep running.
        engine.game.Data("Scripts/main.txt", "wait 10000000\njump main.txt\n").Data("Scripts/side.txt", "wait 10000000\n\n");
    }

    void SetUp() override
    {
        ASSERT_TRUE(engine.Init());
        devices = &krwtest::TestInputBackend::Install(Input());
        // The lambda reads the parse source while the command runs, since that is a current value
        // and not part of info.
        createCommand(
            L"t_key",
            [this](const ParseInfo& info) {
                ran.push_back({info.line, ParseHandler::GetCurParseSource(), info.source_parser_unique_id});
                return CMD_OK;
            },
            {}, -1, -1, 0);
        // Read before the first Update, which sets the clock from it.
        startNs = engine.clock.NowNs();
        Update(); // the script starts waiting
        ran.clear();
    }

    CInputMgr& Input() { return CInputMgr::GetInstance(); }
    SysVars& Sys() { return CoreHelper::SysVars(); }

    // One update of the core, ms after the last.
    void Update(double ms = 16)
    {
        // The clock is worked out from the start and the running total, not stepped, so the cut to
        // whole nanoseconds never adds up. Two default updates after the start give startNs +
        // 32,000,000.
        elapsedMs += ms;
        engine.clock.now = startNs + static_cast<int64_t>(elapsedMs * kMs);
        engine.Core().Update();
    }

    // Binds in the screen space that is on top at the time of the call. False means the name was
    // refused as a key, and the map of triggers keeps its size.
    bool Bind(const std::wstring& key, State state, const std::wstring& command)
    {
        return Input().AddTrigger(key, state, KeyTriggerInfo{command, L"main.txt:1"});
    }

    // A press in the coming window, the key held from then on.
    void Press(const std::wstring& key)
    {
        // The false marks a press. The event alone gives the down; the codes added below let later
        // ticks read the key as still held, until a test clears heldKeycodes to let go of it.
        Input().UpdateKrwKeyState(key, false);
        if (const auto* codes = Input().ImplCodesOfKey(key))
            devices->heldKeycodes.insert(codes->begin(), codes->end());
    }

    // Puts a screen space on top by hand, without a script command. The main parser is entered as
    // its source.
    void StartScreenSpace(const std::wstring& name)
    {
        SysVars::ScreenSpaceInfo info;
        info.name = name;
        info.source_parser_unique_id = CParserMgr::GetInstance().MainParser()->unique_id;
        Sys().screenSpaceStack.pushCurVal().push_back(info);
    }
    // Needs a screen space started before it, as pop_back on an empty list is undefined.
    void EndScreenSpace() { Sys().screenSpaceStack.pushCurVal().pop_back(); }

    std::vector<std::wstring> Lines() const
    {
        std::vector<std::wstring> lines;
        for (const Ran& r : ran)
            lines.push_back(r.line);
        return lines;
    }

    // Runs at the start of the tick's StartFrame, after the trigger passes.
    void AtEndOfTick(std::function<void()> hook)
    {
        // There is one observer slot, so a second call replaces the first hook. The hook stays for
        // later ticks too, and what it captures by reference must outlive them.
        engine.managers.onEvent = [hook](krw::IManagerObserver::Event, std::string_view what) {
            if (what == "CInputMgr::StartFrame")
                hook();
        };
    }

    // The type goes into the id, so parsers of different types on the same side.txt get different
    // ids. A failed push is recorded as a test failure, but the pointer is returned all the same.
    std::shared_ptr<Parser> PushParser(uint8_t type)
    {
        const NFilepath path = NFilepath::EvalKrwPath(L"Scripts/", L"side.txt");
        std::shared_ptr<Parser> parser =
            Parser::Create(Parser::MakeCustomId(path, {}, {}) + std::to_wstring(type), path, type);
        EXPECT_TRUE(parser && CParserMgr::GetInstance().PushParser(parser));
        return parser;
    }

    // Declared first and so destroyed last, after the log capture and the recorded runs.
    krwtest::EngineHarness engine;
    krwtest::LogCapture log;
    // Not owned. It is null until SetUp has installed the backend.
    krwtest::TestInputBackend* devices = nullptr;
    std::vector<Ran> ran;
    int64_t startNs = 0;
    double elapsedMs = 0;
};

TEST_F(KeyTriggerTest, TheCommandRunsAtOnceOnTheBaseParserWithTheKeyAsItsSource)
{
    ASSERT_TRUE(Bind(L"q", State::down, L"t_key down"));
    ASSERT_TRUE(Bind(L"q", State::up, L"t_key up"));
    Press(L"q");
    Update();
    // A single tick is enough: the press is read and its command run within the same Update.
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].line, L"t_key down");
    EXPECT_EQ(ran[0].source, L"key: 'q' state: 'down'");
    EXPECT_EQ(ran[0].parser, CParserMgr::GetInstance().BaseParser()->unique_id);
    Update(); // pressed_start: the commands never bind it
    // Letting go is only a change of the held state. The next tick finds the key no longer held
    // and reads up.
    devices->heldKeycodes.clear();
    Update(); // up
    Update(); // none
    // The ticks since the press read down, pressed_start, up and none, and just the two bound
    // states have added a run.
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"t_key down", L"t_key up"}));
    EXPECT_EQ(ran[1].source, L"key: 'q' state: 'up'");
}

TEST_F(KeyTriggerTest, TriggersBelongToTheirScreenSpace)
{
    ASSERT_TRUE(Bind(L"q", State::down, L"t_key in main"));
    StartScreenSpace(L"menu");
    Press(L"q");
    Update();
    EXPECT_TRUE(ran.empty()) << "the main screen space's trigger waits while menu is on top";
    // The press has not made an entry for menu either; one appears with the first trigger bound
    // there.
    EXPECT_EQ(Sys().keyTriggers.getCurVal().count(L"menu"), 0u);

    // keyTriggerReset in menu leaves main's triggers.
    ASSERT_TRUE(Bind(L"w", State::down, L"t_key in menu"));
    // Resets the screen space on top. Its entry stays in the map but is empty, which is why
    // at(L"menu") below does not throw.
    Input().ResetTriggers();
    const SysVars::KeyTriggerMap& map = Sys().keyTriggers.getCurVal();
    EXPECT_TRUE(map.at(L"menu").empty());
    EXPECT_EQ(map.at(kMain).at(L"q").at(State::down).trigger_function, L"t_key in main");

    EndScreenSpace();
    // The key was held all along. It has to pass through up and none before a new press reads as
    // down again.
    devices->heldKeycodes.clear();
    Update();
    Update();
    Press(L"q");
    Update();
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"t_key in main"}));
}

TEST_F(KeyTriggerTest, RegisteringKeepsOneTriggerPerKeyAndStateAndRefusesOtherNames)
{
    ASSERT_TRUE(Bind(L"q", State::down, L"t_key first"));
    // Same key and same state: the later command takes the place of the first, and the press at
    // the end runs only the second.
    ASSERT_TRUE(Bind(L"q", State::down, L"t_key second"));
    EXPECT_TRUE(Bind(L"wheel.up", State::down, L"t_key wheel"));
    EXPECT_EQ(Sys().keyTriggers.getCurVal().at(kMain).at(L"q").at(State::down).created_at, L"main.txt:1");

    // A copy, not a reference, so that it keeps the size from before the refused call: two keys, q
    // and wheel.up.
    const SysVars::KeyTriggerMap before = Sys().keyTriggers.getCurVal();
    EXPECT_FALSE(Bind(L"tab", State::down, L"t_key tab"));
    EXPECT_TRUE(log.Contains(L"invalid krwkey: 'tab'\n("));
    EXPECT_TRUE(log.Contains(L":AddTrigger)"));
    EXPECT_EQ(Sys().keyTriggers.getCurVal().at(kMain).size(), before.at(kMain).size());

    Press(L"q");
    Update();
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"t_key second"}));
}

TEST_F(KeyTriggerTest, ALockedScreenSpaceUsesTheKeyAndRunsNothing)
{
    ASSERT_TRUE(Bind(L"q", State::down, L"t_key q"));
    Sys().input_locked_screenspaces.pushCurVal().insert(kMain);
    bool triggered = false;
    // Sampled inside the tick, once the trigger passes are over. A locked screen space still marks
    // the key as triggered although no command follows.
    AtEndOfTick([this, &triggered] { triggered = Input().GetKrwKeyStateInfo(L"q").triggered; });
    Press(L"q");
    Update();
    EXPECT_TRUE(triggered);
    EXPECT_TRUE(ran.empty());

    // Unlocking alone brings no late run. The key goes through up and none first, and the fresh
    // press then gives the single line expected.
    Sys().input_locked_screenspaces.pushCurVal().erase(kMain);
    devices->heldKeycodes.clear();
    Update();
    Update();
    Press(L"q");
    Update();
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"t_key q"}));
}

TEST_F(KeyTriggerTest, AHeldKeyFiresItsPressTriggerOncePerDueFixedStep)
{
    ASSERT_TRUE(Bind(L"q", State::pressed, L"t_key held"));
    Press(L"q");
    Update();
    // Neither of these two ticks counts as pressed, so the trigger has not run when the loop
    // starts.
    Update(); // down, pressed_start
    ASSERT_TRUE(ran.empty());
    size_t passesBefore = engine.managers.CountCalls("CInputMgr::ExecuteTriggers_Pressed");
    size_t ticksWithAStep = 0;
    for (int tick = 0; tick < 20; ++tick)
    {
        const size_t runsBefore = ran.size();
        // The count of passes before and after the update tells whether a fixed step was due. A
        // step of 20 ms is longer than a tick of 16 ms, so at most one falls in a tick.
        const size_t passes = engine.managers.CountCalls("CInputMgr::ExecuteTriggers_Pressed");
        Update();
        const bool stepped = engine.managers.CountCalls("CInputMgr::ExecuteTriggers_Pressed") > passes;
        ticksWithAStep += stepped ? 1 : 0;
        EXPECT_EQ(ran.size() - runsBefore, stepped ? 1u : 0u) << "tick " << tick;
    }
    // Steps of 20 ms fall due in some ticks of 16 ms, not in all.
    EXPECT_GT(ticksWithAStep, 0u);
    // The 20 ticks cover 320 ms, room for about 16 steps of 20 ms, so some ticks must go without
    // one.
    EXPECT_LT(ticksWithAStep, 20u);
    EXPECT_EQ(ran.size(), ticksWithAStep);
    EXPECT_GT(engine.managers.CountCalls("CInputMgr::ExecuteTriggers_Pressed"), passesBefore);
}

TEST_F(KeyTriggerTest, ATriggerRemovedBeforeItsEventRunsDoesNotRun)
{
    ASSERT_TRUE(Bind(L"q", State::down, L"t_key q"));
    // The hook empties the triggers after the pass has seen the press but before the command has
    // run. The command runs only if its trigger is still registered at that point.
    AtEndOfTick([this] { Input().ResetTriggers(); });
    Press(L"q");
    Update();
    EXPECT_TRUE(ran.empty());
}

TEST_F(KeyTriggerTest, NothingFiresWhileTriggersAreOff)
{
    const struct
    {
        const char* name;
        // Turns off one condition only, so each case shows that this condition is enough to stop
        // the trigger.
        std::function<void()> off;
    } cases[] = {
        {"FreeCamera", [] { CCameraMgr::GetInstance().SetFreeCameraMode(1); }},
        {"KeyTriggersInactive", [this] { Sys().keyTriggersActive.setCurVal(false); }},
        {"OutsideGameplay", [] { CoreHelper::CoreVars().gameplaymode = false; }},
    };
    ASSERT_TRUE(CCameraMgr::Exists());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Bind(L"q", State::down, L"t_key q"));
        c.off();
        Press(L"q");
        Update();
        EXPECT_TRUE(ran.empty());
        // All three switches are put back whichever one the case used. The key is then released
        // and two ticks pass, so the next case starts from an idle key.
        CCameraMgr::GetInstance().SetFreeCameraMode(0);
        Sys().keyTriggersActive.setCurVal(true);
        CoreHelper::CoreVars().gameplaymode = true;
        devices->heldKeycodes.clear();
        Update();
        Update();
        ran.clear();
    }
}

TEST_F(KeyTriggerTest, ALeftClickTakenByAClickableFiresNoTrigger)
{
    ASSERT_TRUE(Bind(L"l.click", State::down, L"t_key click"));
    std::shared_ptr<krwtest::TestObj> button = krwtest::MakeObj(L"button");
    krwtest::Node(*CoreHelper::Entities().pRoot).AddChild(button);
    krwtest::Add<CTransform>(*button);
    CClickable& clickable = krwtest::Add<CClickable>(*button);
    // The clickable has to belong to the screen space on top, the same one the trigger is bound
    // in, to compete for the click.
    clickable._screenspace_name = kMain;
    // A fixed answer replaces the real hit test, so the pointer's position plays no part.
    clickable.SetHitTest([](CoreMath::Vector2<float>) { return true; });

    // The mask is the button's held state, the call after it is the event. A click needs both,
    // like Press for keys.
    devices->buttonMask = SDL_BUTTON_LMASK;
    Input().UpdateKrwKeyState(L"l.click", false);
    Update();
    EXPECT_TRUE(ran.empty());

    // Off the button the click fires its trigger.
    clickable.SetHitTest([](CoreMath::Vector2<float>) { return false; });
    // Two ticks with the button up separate the clicks; without them the second would not be a new
    // down.
    devices->buttonMask = 0;
    Update();
    Update();
    devices->buttonMask = SDL_BUTTON_LMASK;
    Input().UpdateKrwKeyState(L"l.click", false);
    Update();
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"t_key click"}));
}

TEST_F(KeyTriggerTest, ARightClickEndsEveryFreeMovieWaitAndFiresNoTrigger)
{
    ASSERT_TRUE(Bind(L"r.click", State::down, L"t_key right"));
    const struct
    {
        const char* name;
        ParserState wait;
        int above; // 0 none, else the script type of a parser above the waiting one
        // Also decides the trigger: a click that ends a wait is used up, one that ends none runs
        // t_key right.
        bool released;
    } cases[] = {
        {"FreeMovieWait", ParserState::WAIT_MOVIEFIN_FREE, 0, true},
        {"UnderAParallelScript", ParserState::WAIT_MOVIEFIN_FREE, Parser::kScriptTypeParallel, true},
        {"UnderAnOrdinaryScript", ParserState::WAIT_MOVIEFIN_FREE, Parser::kScriptTypeOrdinary, true},
        {"PlainMovieWait", ParserState::WAIT_MOVIEFIN, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser();
        std::shared_ptr<Parser> above;
        if (c.above != 0)
        {
            above = PushParser(static_cast<uint8_t>(c.above));
            // The upper parser is put in a wait of its own, so that it stays above the main one
            // during the click.
            above->setParserState(ParserState::WAIT_CORE_UPDATE);
        }
        // Out of the script's own wait first: one wait never follows another.
        main->setParserState(ParserState::PARSE_CONT);
        // setParserState can refuse a change, and a refused wait would make the case meaningless,
        // hence the assert.
        ASSERT_TRUE(main->setParserState(c.wait));
        // A new capture for each case, so the count of END MOVIE lines starts from zero.
        krwtest::LogCapture movieLog;
        ran.clear();
        devices->buttonMask = SDL_BUTTON_RMASK;
        Input().UpdateKrwKeyState(L"r.click", false);
        Update();
        EXPECT_EQ(main->getParserState() == ParserState::PARSE_CONT, c.released);
        EXPECT_EQ(movieLog.Count(L"UpdateMouse::END MOVIE"), c.released ? 1u : 0u);
        EXPECT_EQ(Lines(), c.released ? std::vector<std::wstring>{} : std::vector<std::wstring>{L"t_key right"});
        if (above)
            above->setParserState(ParserState::PARSE_SCRIPT_FIN);
        // Brings the main parser out of the wait that PlainMovieWait leaves standing, then the
        // button is released for two ticks.
        main->setParserState(ParserState::PARSE_CONT);
        devices->buttonMask = 0;
        Update();
        Update();
    }
}

TEST_F(KeyTriggerTest, NothingFiresWhileTheScriptWaitsForTypedText)
{
    ASSERT_TRUE(Bind(L"q", State::down, L"t_key q"));
    std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser();
    // Leaves the script's own wait first, as a wait is not accepted straight after another.
    main->setParserState(ParserState::PARSE_CONT);
    ASSERT_TRUE(main->setParserState(ParserState::WAIT_TEXTINPUT));
    Press(L"q");
    Update();
    EXPECT_TRUE(ran.empty());
}

} // namespace
