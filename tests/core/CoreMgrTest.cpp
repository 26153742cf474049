/*
 * Drives the engine core from start to close on a clock that moves only when a test or a callback
 * moves it. EngineHarness holds the core, a recording app and a recorder of manager events. A
 * typical test runs Init, clears the records, sets the clock, calls Update, FixedUpdate or Draw,
 * and then compares the recorded calls, swaps, titles or log lines. The idle frame gate is first
 * tested alone, then through Draw. Init has to succeed before the frame tests mean anything, so
 * the fixture asserts it.
 */
#include "core/CoreMgr.h"
#include "core/IdleFrameGate.h"

#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "core/VNLayerMgr.h"
#include "audio/AudioMgr.h"
#include "buffers/BufferMgr.h"
#include "buffers/TextureMgr.h"
#include "commands/CommandMgr.h"
#include "commands/ParseInfo.h"
#include "commands/script/CmdHandlerSystem.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "foundation/LibraryOutput.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "input/InputMgr.h"
#include "lua/CSVMgr.h"
#include "lua/ExternScriptMgr.h"
#include "objects/ObjMgr.h"
#include "render/PickingMgr.h"
#include "render/RenderMgr.h"
#include "render/ShaderMgr.h"
#include "resources/LogMgr.h"
#include "resources/StreamLoadMgr.h"
#include "resources/StreamMemory.h"
#include "script/ParserMgr.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"
#include "text/FontMgr.h"
#include "tilemaps/ColliderMgr.h"
#include "tilemaps/PathfinderMgr.h"
#include "tilemaps/TilemapBufferMgr.h"
#include "tweens/TweenMgr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <tuple>
#include <sstream>

using namespace krw;
using krwtest::EngineHarness;
using Event = IManagerObserver::Event;
using ::testing::ElementsAreArray;

namespace {

// Nanoseconds in a millisecond, in 64 bits: the 9000 ms case below is nine billion nanoseconds and
// would not fit in 32.
constexpr int64_t kCoreMs = 1'000'000;

// The managers the core creates itself, in the order it must create them.
const std::vector<std::string> kCreationOrder = {
    "CTimeMgr",     "CRenderMgr",     "CBufferMgr",   "CTextureMgr",   "CFontMgr",
    "CTilemapBufferMgr", "CAudioMgr", "CShaderMgr",   "CCSVMgr",       "CCommandMgr",
    "CObjMgr",      "CInputMgr",      "CPickingMgr",  "CGameStateMgr", "CColliderMgr",
    "CPathfinderMgr", "CVarParserMgr", "CTweenMgr",   "CExternScriptMgr",
};

// The managers CloseEngine destroys, in its order (the log manager last, after these).
const std::vector<std::string> kDestructionOrder = {
    "CObjMgr",   "CCommandMgr", "CParserMgr",   "CRenderMgr",     "CTextureMgr", "CTilemapBufferMgr",
    "CFontMgr",  "CAudioMgr",   "CShaderMgr",   "CBufferMgr",     "CColliderMgr", "CPathfinderMgr",
};

// Only the managers of kCreationOrder, in the order they were created.
std::vector<std::string> CoreCreated(const krwtest::ManagerRecorder& recorder)
{
    // Repeats are kept, so a manager created twice makes the comparison with kCreationOrder fail
    // just as a wrong order does.
    std::vector<std::string> created;
    for (const std::string& name : recorder.Names(Event::Created))
        if (std::find(kCreationOrder.begin(), kCreationOrder.end(), name) != kCreationOrder.end())
            created.push_back(name);
    return created;
}

// The managers that must outlive CloseEngine.
bool SurvivorsExist()
{
    return CStreamLoadMgr::Exists() && CTimeMgr::Exists() && CCSVMgr::Exists() && CVNLayerMgr::Exists() &&
           CInputMgr::Exists() && CPickingMgr::Exists() && CGameStateMgr::Exists() && CVarParserMgr::Exists() &&
           CTweenMgr::Exists() && CExternScriptMgr::Exists() && CoreMgr::Exists();
}

class CoreMgrStartCloseTest : public ::testing::Test
{
protected:
    EngineHarness engine;
    krwtest::LogCapture log;
};

TEST_F(CoreMgrStartCloseTest, CreatesTheManagersInOrderAndDestroysTheClosedOnesInOrder)
{
    // The layer manager comes between the command and the object manager.
    bool layerBeforeObjects = false;
    // Looks at the moment the object manager's creation is reported. The layer manager is not in
    // kCreationOrder, so its place has to be checked by whether it exists by then.
    engine.managers.onEvent = [&](Event event, std::string_view what) {
        if (event == Event::Created && what == "CObjMgr")
            layerBeforeObjects = CVNLayerMgr::Exists();
    };
    ASSERT_TRUE(engine.Init());
    EXPECT_THAT(CoreCreated(engine.managers), ElementsAreArray(kCreationOrder));
    EXPECT_TRUE(layerBeforeObjects);

    const std::vector<std::wstring> lines = log.Texts();
    // Gives the index of the first line that contains the text, or -1 when none does.
    const auto position = [&lines](std::wstring_view text) {
        auto found = std::find_if(lines.begin(), lines.end(),
                                  [text](const std::wstring& line) { return line.find(text) != std::wstring::npos; });
        return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
    };
    const int warning = position(L"CoreMgr::InitManagers: logmgr created before here!");
    const int readDir = position(L"krw read directory: '" + engine.game.ReadDirectory() + L"'");
    const int writeDir = position(L"krw write directory: '" + engine.game.WriteDirectory() + L"'");
    const int complete = position(L"CoreMgr::Init complete");
    // Only the first position needs its own check for presence. Each later one must be greater
    // than the one before it, which a missing line with its -1 cannot be.
    ASSERT_GE(warning, 0);
    EXPECT_LT(warning, readDir);
    EXPECT_LT(readDir, writeDir);
    EXPECT_LT(writeDir, complete);

    // Drops the events of the start, so that the names compared next come from the close alone.
    engine.managers.Clear();
    engine.Core().CloseEngine();
    EXPECT_THAT(engine.managers.Names(Event::Destroyed), ElementsAreArray(kDestructionOrder));
    // The log manager is not in the list just compared, so its end is checked on its own.
    EXPECT_FALSE(CLogMgr::Exists());
    EXPECT_TRUE(SurvivorsExist());
    EXPECT_TRUE(CoreHelper::CoreVars().closeRequested);
    EXPECT_TRUE(engine.Core().GetVNStates().empty());
    EXPECT_EQ(engine.app.quitCount, 1);
}

TEST_F(CoreMgrStartCloseTest, CloseEngineRunsOnceAndKeepsOnlyTheImmediateAndLazyQueues)
{
    ASSERT_TRUE(engine.Init());
    CoreMgr& core = engine.Core();
    int ran = 0;
    // One event goes into each of the three queues. The shared counter shows at the end that
    // closing ran none of them: the main queue's event is dropped, the other two are still
    // waiting.
    core.PushEventFunction(EventFunction::Generic(L"main", [&ran] { ++ran; }), EventPushMode::Merge);
    core.PushEventFunction_Immediate(EventFunction::Generic(L"immediate", [&ran] { ++ran; }), EventPushMode::Merge);
    core.PushEventFunction_Lazy(EventFunction::Generic(L"lazy", [&ran] { ++ran; }), EventPushMode::Merge);

    core.CloseEngine();
    // Cleared after the first close, so that anything the second close or the update does to a
    // manager would show up as a record.
    engine.managers.Clear();
    core.CloseEngine();
    core.Update(); // a close request left set closes again: still nothing
    EXPECT_EQ(engine.app.quitCount, 1);
    EXPECT_EQ(log.Count(L"CloseEngine "), 1u);
    EXPECT_TRUE(engine.managers.records.empty());

    const EventFunctionQueues& queues = core.GetEventFunctionQueues();
    EXPECT_EQ(queues.QueueSize(EventQueueId::Main), 0u);
    EXPECT_EQ(queues.QueueSize(EventQueueId::Immediate), 1u);
    EXPECT_EQ(queues.QueueSize(EventQueueId::Lazy), 1u);
    EXPECT_EQ(ran, 0);
}

TEST_F(CoreMgrStartCloseTest, CloseEngineWritesTheSystemVariablesToTheSettings)
{
    ASSERT_TRUE(engine.Init());
    // Given the SYSTEM range, which the settings file writes as range 4. The two searches below
    // check the name with its range, and the value, in the written file.
    CoreHelper::SysVars().variables.getCurVal().insert_or_assign(L"vn_sysTextSpeed", VNVar(80, VNVarRange::SYSTEM));
    engine.Core().CloseEngine();
    const std::string settings = engine.game.ReadWritten("settings.xml");
    EXPECT_NE(settings.find(R"(name="vn_sysTextSpeed" range="4")"), std::string::npos) << settings;
    EXPECT_NE(settings.find(R"(number="80")"), std::string::npos) << settings;
}

// What a failed start names as its cause: the first error line of the step that failed,
// not one of a step that went well before it.
struct StartErrorCase
{
    const char* name;
    bool scriptMissing;
    // Logs an error in a step that then succeeds, to show that such a line is not taken for the
    // cause.
    bool errorWhileCreatingTheAudioManager;
    bool started;
    const wchar_t* cause; // the start of GetStartError; empty: nothing
};

void PrintTo(const StartErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class CoreMgrStartErrorTest : public ::testing::TestWithParam<StartErrorCase>
{
};

TEST_P(CoreMgrStartErrorTest, NamesTheFirstErrorLineOfTheStepThatFailed)
{
    const StartErrorCase& c = GetParam();
    EngineHarness engine;
    // Done before Init, so the script is already gone when the start looks for it.
    if (c.scriptMissing)
        std::filesystem::remove(engine.game.ReadPath() / "Data/Scripts/main.txt");
    engine.managers.onEvent = [&c](Event event, std::string_view what) {
        if (c.errorWhileCreatingTheAudioManager && event == Event::Created && what == "CAudioMgr")
            Log(LogType::Error, L"no sound here");
    };
    // The failed check's box is shown while the start still runs.
    std::wstring causeDuringTheBox;
    // The callback runs while Init is still on the stack. Reading the cause here shows that it is
    // already set when the user sees the box, not only after Init has returned.
    engine.app.onFatalBox = [&causeDuringTheBox](const std::string&) {
        causeDuringTheBox = CoreMgr::GetInstance().GetStartError();
    };
    EXPECT_TRUE(engine.Core().GetStartError().empty());

    EXPECT_EQ(engine.Init(), c.started);
    const std::wstring cause = engine.Core().GetStartError();
    // rfind with position 0 matches only at the beginning, so this is a starts-with test. The
    // expected text stops at the opening bracket because what follows it is not fixed by the case.
    if (*c.cause)
        EXPECT_EQ(cause.rfind(c.cause, 0), 0u) << cause;
    else
        EXPECT_EQ(cause, L"");
    // In the started cases no box is expected, so the string stays empty. In the failed ones the
    // box and the caller of Init must see the same cause.
    EXPECT_EQ(causeDuringTheBox, c.started ? L"" : cause);
}

// In EarlierErrorThenMissingScript the audio line is logged first, yet the script line must be
// named, since the audio step went well. In EarlierErrorOnly the same audio line leaves the cause
// empty because the start succeeds.
INSTANTIATE_TEST_SUITE_P(
    Starts, CoreMgrStartErrorTest,
    ::testing::Values(StartErrorCase{"Clean", false, false, true, L""},
                      StartErrorCase{"MissingScript", true, false, false, L"script: /scripts/main.txt does not exist\n("},
                      StartErrorCase{"EarlierErrorThenMissingScript", true, true, false,
                                     L"script: /scripts/main.txt does not exist\n("},
                      StartErrorCase{"EarlierErrorOnly", false, true, true, L""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShaderCase
{
    const char* name;
    const char* versionText;
    bool started;
};

void PrintTo(const ShaderCase& c, std::ostream* out)
{
    *out << c.name;
}

class CoreMgrShaderTest : public ::testing::TestWithParam<ShaderCase>
{
};

// The version query is a plain function without captures, so the case hands over its text through
// this variable, which must be set before Init.
std::string g_versionText;
std::string VersionFromCase() { return g_versionText; }

TEST_P(CoreMgrShaderTest, AFailingShaderInitStopsTheManagerCreationThere)
{
    const ShaderCase& c = GetParam();
    EngineHarness engine;
    g_versionText = c.versionText;
    CShaderMgr::SetVersionQuery(&VersionFromCase);
    std::ostringstream errors;
    bool started = false;
    {
        // The scope ends right after Init, so only the start's error output is captured, and the
        // redirect is gone before the stream it points to.
        LibraryOutput::ScopedRedirect redirect(LibraryOutput::Stream::Error, &errors);
        started = engine.Init();
    }
    EXPECT_EQ(started, c.started);
    if (c.started)
    {
        EXPECT_TRUE(CExternScriptMgr::Exists());
        return;
    }
    const std::vector<std::string> created = CoreCreated(engine.managers);
    ASSERT_FALSE(created.empty());
    // The failing manager has been created and stays; it is its Init that fails. None of the
    // managers that follow it in kCreationOrder may appear.
    EXPECT_EQ(created.back(), "CShaderMgr");
    EXPECT_TRUE(CShaderMgr::Exists());
    EXPECT_FALSE(CCSVMgr::Exists() || CCommandMgr::Exists() || CVNLayerMgr::Exists() || CObjMgr::Exists() ||
                 CGameStateMgr::Exists() || CExternScriptMgr::Exists());
    EXPECT_NE(errors.str().find("glsl required version 300 is not supported"), std::string::npos) << errors.str();
    ASSERT_FALSE(engine.app.FatalBoxes().empty());
    EXPECT_NE(engine.app.FatalBoxes().back().find("CShaderMgr::GetInstance().Init()"), std::string::npos);

    // Closing after the failed start touches only what exists and saves nothing.
    const std::string settingsBefore = engine.game.ReadWritten("settings.xml");
    engine.managers.Clear();
    engine.Core().CloseEngine();
    // This is kDestructionOrder without the object, command, parser, collider and pathfinder
    // managers. The ones that remain keep their relative order.
    EXPECT_THAT(engine.managers.Names(Event::Destroyed),
                ElementsAreArray({"CRenderMgr", "CTextureMgr", "CTilemapBufferMgr", "CFontMgr", "CAudioMgr",
                                  "CShaderMgr", "CBufferMgr"}));
    EXPECT_EQ(engine.managers.CountCalls("CGameStateMgr::SaveGlobal"), 0u);
    EXPECT_EQ(engine.game.ReadWritten("settings.xml"), settingsBefore);
    EXPECT_EQ(engine.app.quitCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, CoreMgrShaderTest,
                         ::testing::Values(ShaderCase{"Es300", "OpenGL ES GLSL ES 3.00", true},
                                           ShaderCase{"Es320Mesa", "OpenGL ES GLSL ES 3.20 Mesa 22.3.6", true},
                                           ShaderCase{"Es100", "OpenGL ES GLSL ES 1.00", false},
                                           ShaderCase{"NoContext", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The frame loop -------------------------------------------------------------------

class CoreMgrFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running. The records are then cleared and
        // the start time is taken after Init, so the tests see neither the calls nor the time of
        // the start.
        ASSERT_TRUE(engine.Init());
        engine.managers.Clear();
        startNs = engine.clock.NowNs();
    }

    // Moves the clock to start + ms, then one Update.
    void UpdateAt(double ms)
    {
        // The time counts from the start of the test, not from the last call: UpdateAt(20)
        // followed by UpdateAt(21) moves the clock by 1 ms.
        engine.clock.now = startNs + static_cast<int64_t>(ms * kCoreMs);
        engine.Core().Update();
    }

    // Counts the exact call CObjMgr::Update and uses it as the sign that a full manager update
    // ran.
    size_t ManagerUpdates() const { return engine.managers.CountCalls("CObjMgr::Update"); }

    EngineHarness engine;
    krwtest::LogCapture log;
    int64_t startNs = 0;
};

struct SleepCase
{
    const char* name;
    int32_t cpuLowUsageMode;
    bool gameplay;
    // The ticks, in ms since the start, at which a sleep is expected.
    std::vector<int> sleepsAtMs;
};

void PrintTo(const SleepCase& c, std::ostream* out)
{
    *out << c.name;
}

class CoreMgrSleepTest : public CoreMgrFrameTest, public ::testing::WithParamInterface<SleepCase>
{
};

TEST_P(CoreMgrSleepTest, SleepsBetweenUpdatesAsTheLowUsageLevelAllows)
{
    // At 60 updates a second the ticks 0 to 40 hold two updates, at 17 and 34, and a tick that
    // updates does not sleep. Level 1 sleeps at 10, then at 20, which is 10 ms later and past the
    // first update. Tick 30 is far enough from 20 but belongs to the same gap between updates, so
    // the next sleep is at 35. From level 3 on, the first free tick of each gap is taken: 0, 18
    // and 35.
    const SleepCase& c = GetParam();
    // An update every 16.67 ms (at 17 and 34 below) leaves room for several sleeps.
    ASSERT_TRUE(CTimeMgr::GetInstance().SetUpdateFPS(60));
    CoreVars& vars = CoreHelper::CoreVars();
    vars.cpu_low_usage_mode = c.cpuLowUsageMode;
    vars.gameplaymode = c.gameplay;
    for (int ms = 0; ms <= 40; ++ms)
        UpdateAt(ms);
    // The recorded times are absolute nanoseconds and are turned into whole milliseconds since the
    // start.
    std::vector<int> sleeps;
    for (int64_t at : engine.sleepsAtNs)
        sleeps.push_back(static_cast<int>((at - startNs) / kCoreMs));
    EXPECT_EQ(sleeps, c.sleepsAtMs);
    EXPECT_EQ(ManagerUpdates(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, CoreMgrSleepTest,
    ::testing::Values(SleepCase{"GameplayLevel0NeverSleeps", 0, true, {}},
                      // Level 1: at most once between updates, not within 10 ms of the last sleep.
                      SleepCase{"GameplayLevel1", 1, true, {10, 20, 35}},
                      SleepCase{"GameplayLevel2", 2, true, {5, 18, 35}},
                      SleepCase{"GameplayLevel3", 3, true, {0, 18, 35}},
                      SleepCase{"GameplayLevel5", 5, true, {0, 18, 35}},
                      // Outside gameplay mode: once between updates at any level.
                      SleepCase{"OutsideGameplayLevel0", 0, false, {0, 18, 35}},
                      SleepCase{"OutsideGameplayLevel1", 1, false, {0, 18, 35}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreMgrFrameTest, ThreeLongHitchesAreDroppedAndTheFourthIsProcessed)
{
    UpdateAt(20);
    ASSERT_EQ(ManagerUpdates(), 1u);
    // The clock goes to 1220, 2420, 3620 and 4820 ms, so each gap is 1200 ms. The first three are
    // dropped and leave the count of updates at 1; the fourth is taken as real time and raises it
    // to 2.
    for (int hitch = 1; hitch <= 4; ++hitch)
    {
        UpdateAt(20 + 1200.0 * hitch);
        EXPECT_EQ(ManagerUpdates(), hitch <= 3 ? 1u : 2u) << "hitch " << hitch;
    }
    for (int count = 1; count <= 3; ++count)
        EXPECT_TRUE(log.Contains(fmt::format(L"skipping odd long-delay frame. delta-ms: 1200. count: {}", count)));
    EXPECT_EQ(log.Count(L"skipping odd long-delay frame"), 3u);
    for (const krwtest::LogCapture::Line& line : log.Lines())
        if (line.text.find(L"skipping odd long-delay frame") != std::wstring::npos)
        {
            EXPECT_EQ(line.type, LogType::Verbose);
        }

    // A normal update starts the count again.
    UpdateAt(20 + 1200.0 * 4 + 5);
    // At 4825 ms a normal update follows, 5 ms after the processed hitch, and makes the third. The
    // gap up to 6025 ms is then dropped with a fourth log line; without the fresh count it would
    // have been processed like the fourth hitch.
    UpdateAt(20 + 1200.0 * 5 + 5);
    EXPECT_EQ(log.Count(L"skipping odd long-delay frame"), 4u);
    EXPECT_EQ(ManagerUpdates(), 3u);
}

TEST_F(CoreMgrFrameTest, ADroppedHitchRestartsTheClocksSoNoFixedCatchUpFollows)
{
    // Long enough to be dropped on the first update after the start.
    UpdateAt(1200);
    EXPECT_EQ(ManagerUpdates(), 0u);
    UpdateAt(1205);
    EXPECT_EQ(ManagerUpdates(), 1u);
    // At 1205 ms only 5 ms have passed since the dropped hitch, less than a 20 ms fixed step. Had
    // the fixed time point stayed behind, the whole 1205 ms would have been caught up here.
    EXPECT_EQ(engine.managers.CountCalls("CObjMgr::Update_Fixed"), 0u);
}

struct FixedCase
{
    const char* name;
    // How far the clock is put past the fixed update's time point.
    double backlogMs;
    // How much time each fixed step itself uses up, played by moving the clock from within the
    // step.
    double stepCostMs;
    size_t steps;
    size_t colliderPasses;
    // How far the time point moves on. It can exceed the time of the steps that ran, since steps
    // given up count as done.
    double timePointMovesMs;
    std::vector<std::wstring> verboseLines;
};

void PrintTo(const FixedCase& c, std::ostream* out)
{
    *out << c.name;
}

class CoreMgrFixedTest : public CoreMgrFrameTest, public ::testing::WithParamInterface<FixedCase>
{
};

TEST_P(CoreMgrFixedTest, CatchesUpWholeStepsWithinHalfAStepOfWork)
{
    const FixedCase& c = GetParam();
    CTimeMgr& time = CTimeMgr::GetInstance();
    // The backlog is measured from the fixed update's own time point and not from the fixture's
    // start time, so it is exact for each case.
    const int64_t pointBefore = time.GetFixedUpdateTimePointNs();
    engine.clock.now = pointBefore + static_cast<int64_t>(c.backlogMs * kCoreMs);
    // The core reads the same clock, so advancing it during the call makes the step look slow to
    // the check on the time spent.
    engine.managers.onEvent = [&](Event event, std::string_view what) {
        if (event == Event::Called && what == "CObjMgr::Update_Fixed")
            engine.clock.AdvanceMs(c.stepCostMs);
    };
    engine.Core().FixedUpdate();

    EXPECT_EQ(engine.managers.CountCalls("CObjMgr::Update_Fixed"), c.steps);
    EXPECT_EQ(engine.managers.CountCalls("CTweenMgr::Update_Fixed"), c.steps);
    // The colliders get one pass after the steps, however many ran: three quick steps still make
    // one.
    EXPECT_EQ(engine.managers.CountCalls("CColliderMgr::FixedUpdate"), c.colliderPasses);
    EXPECT_EQ(time.GetFixedUpdateTimePointNs() - pointBefore, static_cast<int64_t>(c.timePointMovesMs * kCoreMs));
    // Each expected line is there, as a verbose line (debugger output only).
    const std::vector<krwtest::LogCapture::Line> lines = log.Lines();
    for (const std::wstring& expected : c.verboseLines)
    {
        auto found = std::find_if(lines.begin(), lines.end(), [&expected](const krwtest::LogCapture::Line& line) {
            return line.text.find(expected) != std::wstring::npos;
        });
        // Fatal, because the iterator is dereferenced on the next line.
        ASSERT_NE(found, lines.end()) << NHelper::toUtf8(expected);
        EXPECT_EQ(found->type, LogType::Verbose) << NHelper::toUtf8(expected);
    }
    // A single step is the normal case and must not write a line.
    if (c.verboseLines.empty())
    {
        EXPECT_EQ(log.Count(L"IsTimeToFixedUpdate"), 0u);
    }
}

// A step is 20 ms, so a 60 ms backlog holds three. With steps of 5.5 ms the work stands at 5.5 ms
// after the first and 11 ms after the second, past the 10 ms budget, so the third is given up
// while the time point still moves the full 60 ms. In the long gaps nothing runs and the point
// moves by whole steps: 9000.5 ms gives 450 steps, or 9000 ms, and the last half millisecond stays
// in the backlog.
INSTANTIATE_TEST_SUITE_P(
    Backlogs, CoreMgrFixedTest,
    ::testing::Values(
        FixedCase{"OneStep", 20, 0, 1, 1, 20, {}},
        FixedCase{"ThreeQuickSteps", 60, 0, 3, 1, 60, {L"IsTimeToFixedUpdate count: 3. catchup-delay: 60ms"}},
        FixedCase{"SlowStepsStopAtTheBudget",
                  60,
                  5.5,
                  2,
                  1,
                  60,
                  {L"IsTimeToFixedUpdate count: 3. catchup-delay: 60ms", L"consecutive fixed updates, stopped at: 2",
                   L"IsTimeToFixedUpdate count: 2 (actual)"}},
        FixedCase{"GapOfFourSecondsRunsNothing",
                  4000,
                  0,
                  0,
                  0,
                  4000,
                  {L"skipping fixed update due to dt_ms_from_now high. value: 4000"}},
        FixedCase{"LongerGapRunsNothing",
                  9000.5,
                  0,
                  0,
                  0,
                  9000,
                  {L"skipping fixed update due to dt_ms_from_now high. value: 9000"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreMgrFrameTest, TheFixedStepRunsInsideTheUpdateWhenDue)
{
    // The fixed step is 20 ms, so none is due at 10 ms and one is at 21 ms.
    UpdateAt(10);
    EXPECT_EQ(engine.managers.CountCalls("CObjMgr::Update_Fixed"), 0u);
    UpdateAt(21);
    EXPECT_EQ(engine.managers.CountCalls("CObjMgr::Update_Fixed"), 1u);
    EXPECT_EQ(engine.managers.CountCalls("CColliderMgr::FixedUpdate"), 1u);
}

TEST_F(CoreMgrFrameTest, UpdateManagersRunsEveryManagerInItsOrder)
{
    UpdateAt(21); // an update with a fixed step due
    std::vector<std::string> calls = engine.managers.Names(Event::Called);
    const std::vector<std::string> order = {
        "CInputMgr::UpdateHeldKeyStates", "CGameStateMgr::Update",    "CObjMgr::Update_First",
        "CColliderMgr::StartFrame",       "CObjMgr::Update",          "CTweenMgr::Update",
        "CPickingMgr::Evaluate",          "CColliderMgr::Update",     "CPathfinderMgr::Update",
        "CCSVMgr::Update",                "CParserMgr::Continue",     "CInputMgr::ExecuteTriggers_Pressed",
        "CObjMgr::Update_Fixed",          "CTweenMgr::Update_Fixed",  "CColliderMgr::FixedUpdate",
        "CInputMgr::ExecuteTriggers",     "CObjMgr::RemoveDead",      "CInputMgr::StartFrame",
    };
    // The calls of the order above, in the order they came (others, such as the free
    // camera and the dialog, are left out).
    std::vector<std::string> seen;
    // The filter keeps repeats, so a manager called twice in the update fails the comparison as
    // well as one called out of order.
    for (const std::string& call : calls)
        if (std::find(order.begin(), order.end(), call) != order.end())
            seen.push_back(call);
    EXPECT_THAT(seen, ElementsAreArray(order));
}

TEST_F(CoreMgrFrameTest, AMinimizedWindowUpdatesWithoutDrawing)
{
    engine.app.shown = false;
    // The update runs as usual; only the draw asks whether the window is shown.
    UpdateAt(20);
    engine.Core().Draw();
    EXPECT_EQ(ManagerUpdates(), 1u);
    EXPECT_EQ(engine.managers.CountCalls("CRenderMgr::Render"), 0u);
    EXPECT_EQ(engine.app.swapCount, 0);

    engine.app.shown = true;
    // The clock has not moved since the draw that did nothing, yet this one is due: a draw while
    // minimized does not use up the frame.
    engine.Core().Draw();
    EXPECT_EQ(engine.managers.CountCalls("CRenderMgr::Render"), 1u);
    EXPECT_EQ(engine.app.swapCount, 1);
    // The next frame is not due yet; a forced one is drawn anyway.
    engine.Core().Draw();
    EXPECT_EQ(engine.managers.CountCalls("CRenderMgr::Render"), 1u);
    engine.Core().Draw(true);
    EXPECT_EQ(engine.managers.CountCalls("CRenderMgr::Render"), 2u);
}

TEST_F(CoreMgrFrameTest, AScreenshotFrameRendersWithoutSwapping)
{
    CoreHelper::CoreVars().engineState = EngineState::saveScreenshot;
    // Forced, so the result does not depend on whether a frame is due. The picture is rendered but
    // not put on screen.
    engine.Core().Draw(true);
    EXPECT_EQ(engine.managers.CountCalls("CRenderMgr::Render"), 1u);
    EXPECT_EQ(engine.app.swapCount, 0);
}

struct TitleCase
{
    const char* name;
    bool fps;
    bool ram;
    const char* suffix;
    // The mark {M} stands for the memory figure, which is known only when the test runs. An empty
    // tail still leaves the blank at the end of the title.
    std::string expectedTail; // after "Demo{suffix} - Kirrow (Tarn Works) "
};

void PrintTo(const TitleCase& c, std::ostream* out)
{
    *out << c.name;
}

class CoreMgrTitleTest : public CoreMgrFrameTest, public ::testing::WithParamInterface<TitleCase>
{
};

TEST_P(CoreMgrTitleTest, TheTitleCarriesTheGameAndTheChosenFigures)
{
    const TitleCase& c = GetParam();
    CoreVars& vars = CoreHelper::CoreVars();
    vars.displayFPS = c.fps;
    vars.displayRAM = c.ram;
    CoreHelper::SysVars().title_suffix.setCurVal(NHelper::fromUtf8(c.suffix));
    // A single update is enough to set the title. No second has been counted by then, which is why
    // the expected frame rates are 0.
    UpdateAt(20);
    ASSERT_FALSE(engine.app.titles.empty());
    // Taken from the same function at run time and put in place of the mark, because the amount
    // differs from run to run.
    const std::string ram = std::to_string(GetStreamMemoryMB());
    std::string tail = c.expectedTail;
    if (auto at = tail.find("{M}"); at != std::string::npos)
        tail.replace(at, 3, ram);
    EXPECT_EQ(engine.app.titles.back(), std::string("Demo") + c.suffix + " - Kirrow (Tarn Works) " + tail);
}

INSTANTIATE_TEST_SUITE_P(Figures, CoreMgrTitleTest,
                         ::testing::Values(TitleCase{"Neither", false, false, "", ""},
                                           TitleCase{"FpsOnly", true, false, "", "(fps render: 0 update: 0)"},
                                           TitleCase{"RamOnly", false, true, "", "(RAM: {M}mb)"},
                                           TitleCase{"Both", true, true, " ~ Chapter 1",
                                                     "(fps render: 0 update: 0 RAM: {M}mb)"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreMgrFrameTest, WithoutAParserNoManagerUpdatesAndClearableWorkIsDropped)
{
    // Removed after a good start, so the parser is the only thing the update lacks.
    CParserMgr::DestroyInstance();
    int ran = 0;
    engine.Core().PushEventFunction(EventFunction::Collision(L"c", [&ran] { ++ran; }), EventPushMode::Merge);
    engine.Core().PushEventFunction(EventFunction::Generic(L"g", [&ran] { ++ran; }), EventPushMode::Merge);
    UpdateAt(20);
    EXPECT_EQ(ManagerUpdates(), 0u);
    // The held keys are reset in place of the update. Of the two events pushed above, the
    // collision one is dropped and the generic one waits, without being run.
    EXPECT_EQ(engine.managers.CountCalls("CInputMgr::ResetAllKeyStates"), 1u);
    EXPECT_EQ(engine.Core().GetEventFunctionQueues().QueueSize(EventQueueId::Main), 1u); // the generic one
    EXPECT_EQ(ran, 0);
}

TEST_F(CoreMgrFrameTest, AtABreakpointOnlyInputAndTheFreeCameraRun)
{
    CoreHelper::CoreVars().engineState = EngineState::breakpoint;
    // A collision event again: the pause drops it from the queue instead of saving it for later.
    engine.Core().PushEventFunction(EventFunction::Collision(L"c", [] {}), EventPushMode::Merge);
    UpdateAt(20);
    EXPECT_EQ(ManagerUpdates(), 0u);
    EXPECT_EQ(engine.managers.CountCalls("CInputMgr::UpdateHeldKeyStates"), 1u);
    EXPECT_EQ(engine.managers.CountCalls("CInputMgr::StartFrame"), 1u);
    EXPECT_EQ(engine.Core().GetEventFunctionQueues().QueueSize(EventQueueId::Main), 0u);
}

// Info lines are left out of the log while the script skips text: a line is judged by the
// read method of the moment it is logged, also when the method changes within a tick.
TEST_F(CoreMgrFrameTest, ALineIsJudgedByTheReadMethodWhenItIsLogged)
{
    CLogMgr& logMgr = CLogMgr::GetInstance();
    UpdateAt(20);
    // Changed after the tick's update has run. A read method remembered from the start of the tick
    // would still let this line through.
    CoreHelper::SysVars().sysTextReadMethod = TextReadMethod::skip;
    Log(LogType::Info, L"skipping began within the tick", true);
    UpdateAt(40);
    CoreHelper::SysVars().sysTextReadMethod = TextReadMethod::normal;
    Log(LogType::Info, L"skipping ended within the tick", true);
    // The log is closed first, and only then is its file read back.
    logMgr.Close();
    const std::string debug = engine.game.ReadWritten("debug.txt");
    EXPECT_EQ(debug.find("skipping began within the tick"), std::string::npos) << debug;
    EXPECT_NE(debug.find("skipping ended within the tick"), std::string::npos) << debug;
}

// Skipping ends on the line that ends the game: the lines logged from then on (the read's
// own line, and the close, which runs at the start of the next tick) are all in the log;
// those logged while skipping are left out.
TEST(CoreMgrCloseTest, AGameEndedAsSkippingEndsLogsItsClose)
{
    EngineHarness engine;
    // The fourth line holds two commands: the first ends skipping, the second ends the game. That
    // line must therefore already be logged with read mode 0, as main:4, while no line with read
    // mode 2 may reach the file.
    engine.game.Data("Scripts/main.txt", "textSkipMode 0\ntextReadSkip true\nwait 50\ntextReadSkip false | endGame\n");
    ASSERT_TRUE(engine.Init());
    // At most 100 ticks of 20 ms, so a script that does not end fails the assertion below instead
    // of looping for good.
    for (int tick = 0; tick < 100 && engine.app.quitCount == 0; ++tick)
    {
        engine.clock.AdvanceMs(20);
        engine.Core().Update();
    }
    ASSERT_EQ(engine.app.quitCount, 1);
    const std::string debug = engine.game.ReadWritten("debug.txt");
    for (const char* line : {"(main:4) (read mode:0)", "[Parser::SaveCurReadlineTracker] saved", "CloseEngine",
                             "destroying CLogMgr"})
        EXPECT_NE(debug.find(line), std::string::npos) << line << "\n" << debug;
    EXPECT_EQ(debug.find("(read mode:2)"), std::string::npos) << debug;
}

// ---- Frames left undrawn while nothing changes -------------------------------------------

struct IdleGateCase
{
    const char* name;
    // The part of the frame that stays the same over the case; live and stamp are filled in for
    // each call.
    IdleFrameGate::Frame frame;
    // Per call: whether activity is noted before it, whether it is live, its stamp.
    std::vector<std::tuple<bool, bool, uint64_t>> calls;
    // The expected answers, one for each call.
    std::vector<bool> undrawn;
};

void PrintTo(const IdleGateCase& c, std::ostream* out)
{
    *out << c.name;
}

class IdleFrameGateTest : public ::testing::TestWithParam<IdleGateCase>
{
};

TEST_P(IdleFrameGateTest, LeavesAFrameUndrawnOnlyWhenTheLastTwoDrawnFoundTheSameQuietScene)
{
    const IdleGateCase& c = GetParam();
    // Each case gets its own gate, so the frames of an earlier case do not count. Activity is
    // noted through a static method, without naming a gate, and has to reach this one all the
    // same.
    IdleFrameGate gate;
    std::vector<bool> undrawn;
    for (const auto& [activity, live, stamp] : c.calls)
    {
        if (activity)
            IdleFrameGate::NoteActivity();
        IdleFrameGate::Frame frame = c.frame;
        frame.live = live;
        frame.stamp = stamp;
        undrawn.push_back(gate.LeaveUndrawn(frame));
    }
    EXPECT_EQ(undrawn, c.undrawn);
}

// The defaults describe the one combination in which a frame may be left undrawn: gameplay, not
// forced, normal state. The cases change them one at a time to show that each is required.
IdleFrameGate::Frame IdleFrame(bool gameplay = true, bool forced = false, bool normalState = true)
{
    IdleFrameGate::Frame frame;
    frame.gameplay = gameplay;
    frame.forced = forced;
    frame.normalState = normalState;
    return frame;
}

const std::vector<std::tuple<bool, bool, uint64_t>> kQuietFrames{
    {false, false, 7}, {false, false, 7}, {false, false, 7}, {false, false, 7}};

// In StampChanges the fourth call brings stamp 8 and is drawn. The fifth is drawn too, since the
// last two drawn frames saw 7 and 8; only the sixth finds two drawn with 8 and is left out. In
// Live the third call is the last live one, the fourth is the one more, and the fifth is left out.
INSTANTIATE_TEST_SUITE_P(
    Frames, IdleFrameGateTest,
    ::testing::Values(
        // After the first frame one more is drawn, then the unchanged scene is left as it is.
        IdleGateCase{"QuietScene", IdleFrame(), kQuietFrames, {false, false, true, true}},
        IdleGateCase{"OutsideGameplay", IdleFrame(false), kQuietFrames, {false, false, false, false}},
        IdleGateCase{"Forced", IdleFrame(true, true), kQuietFrames, {false, false, false, false}},
        IdleGateCase{"BreakpointOrScreenshot", IdleFrame(true, false, false), kQuietFrames,
                     {false, false, false, false}},
        // A changed stamp is drawn, and so is the frame after it.
        IdleGateCase{"StampChanges",
                     IdleFrame(),
                     {{false, false, 7}, {false, false, 7}, {false, false, 7}, {false, false, 8}, {false, false, 8},
                      {false, false, 8}},
                     {false, false, true, false, false, true}},
        // Activity (an event, a command) is drawn even when the stamp stays.
        IdleGateCase{"Activity",
                     IdleFrame(),
                     {{false, false, 7}, {false, false, 7}, {false, false, 7}, {true, false, 7}, {false, false, 7},
                      {false, false, 7}},
                     {false, false, true, false, false, true}},
        // Something that runs by itself keeps every frame drawn, and one more after it.
        IdleGateCase{"Live",
                     IdleFrame(),
                     {{false, true, 7}, {false, true, 7}, {false, true, 7}, {false, false, 7}, {false, false, 7},
                      {false, false, 7}},
                     {false, false, false, false, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The low-usage level and drawing -----------------------------------------------------

// A due frame every 10 ms (render_fps 120); whether each was drawn, by the swaps.
std::vector<bool> DrawDueFrames(EngineHarness& engine, int frames)
{
    std::vector<bool> drawn;
    for (int i = 0; i < frames; ++i)
    {
        // At 120 frames a second a frame is due after about 8.3 ms, so 10 ms is enough for each
        // call. The clock moves on whether or not the last frame was drawn.
        engine.clock.AdvanceMs(10);
        const int swapsBefore = engine.app.swapCount;
        engine.Core().Draw();
        drawn.push_back(engine.app.swapCount != swapsBefore);
    }
    return drawn;
}

class CoreMgrLowUsageStartTest : public ::testing::TestWithParam<const char*>
{
};

// The start does not read the level: only the command sets it, so whatever the settings
// hold, the start runs at level 0, says nothing of the key and leaves it in the file. An
// unchanged scene is drawn twice and then left as it is on screen.
TEST_P(CoreMgrLowUsageStartTest, TheStartLeavesTheLevelAtZeroWhateverTheSettingsHold)
{
    // The parameter is the bare attribute text. It is given to the harness for the settings and
    // searched for later in the written file.
    const std::string settings = GetParam();
    EngineHarness engine(settings);
    krwtest::LogCapture log;
    ASSERT_TRUE(engine.Init());
    EXPECT_EQ(CoreHelper::CoreVars().cpu_low_usage_mode, 0);
    // Neither setting may cause a message, the negative one included.
    EXPECT_FALSE(log.Contains(L"cpu_low_usage_mode"));
    // Four frames are due and two are rendered. The render count below shows that an undrawn frame
    // skips the rendering itself, not just the swap.
    EXPECT_EQ(DrawDueFrames(engine, 4), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(engine.managers.CountCalls("CRenderMgr::Render"), 2u);
    const std::string written = engine.game.ReadWritten("settings.xml");
    EXPECT_EQ(written.find(settings) != std::string::npos, true) << written;
}

INSTANTIATE_TEST_SUITE_P(Settings, CoreMgrLowUsageStartTest,
                         ::testing::Values(R"(cpu_low_usage_mode="3")", R"(cpu_low_usage_mode="-2")"));

// Whatever level a script sets, the next two due frames are drawn after the command (a
// command may change the picture) and the unchanged scene is then left undrawn.
TEST_F(CoreMgrFrameTest, ACommandDrawsAndAnUnchangedSceneIsLeftUndrawnAtAnyLowUsageLevel)
{
    // Level 0 comes last, so going back to it is covered as well as raising the level.
    for (const wchar_t* level : {L"1", L"3", L"0"})
    {
        ParseInfo command;
        // The command's name comes first among the tokens and its argument second.
        command.tokens = {L"cpu_low_usage_mode", level};
        ASSERT_EQ(NCommands::Execute_cpu_low_usage_mode(command), CMD_OK);
        // What the command table notes for every command it runs; the handler is called
        // directly here.
        IdleFrameGate::NoteActivity();
        EXPECT_EQ(DrawDueFrames(engine, 4), (std::vector<bool>{true, true, false, false})) << level;
    }
    // Three levels with two drawn frames each; the other six due frames are not rendered.
    EXPECT_EQ(engine.managers.CountCalls("CRenderMgr::Render"), 6u);
}

TEST_F(CoreMgrFrameTest, AFrameLeftUndrawnStillCountsAndAForcedOneIsAlwaysDrawn)
{
    EXPECT_EQ(DrawDueFrames(engine, 3), (std::vector<bool>{true, true, false}));
    // The undrawn frame was counted: with activity noted, the next is still not due before
    // its time.
    IdleFrameGate::NoteActivity();
    // The clock has not moved since the undrawn frame. Had that frame not been counted, this draw
    // would be due and the noted activity would make it swap.
    const int swaps = engine.app.swapCount;
    engine.Core().Draw();
    EXPECT_EQ(engine.app.swapCount, swaps);
    engine.Core().Draw(true);
    EXPECT_EQ(engine.app.swapCount, swaps + 1);
    // Two from the due frames above and one from the forced draw; the draw that was not due adds
    // nothing.
    EXPECT_EQ(engine.managers.CountCalls("CRenderMgr::Render"), 3u);
    // A forced draw of an unchanged scene is drawn every time.
    engine.Core().Draw(true);
    EXPECT_EQ(engine.app.swapCount, swaps + 2);
}

TEST_F(CoreMgrFrameTest, OutsideTheNormalStateEveryDueFrameIsDrawn)
{
    EXPECT_EQ(DrawDueFrames(engine, 3), (std::vector<bool>{true, true, false}));
    // The scene has just been found unchanged, so drawing in the next three frames can only come
    // from the state.
    CoreHelper::CoreVars().engineState = EngineState::breakpoint;
    EXPECT_EQ(DrawDueFrames(engine, 3), (std::vector<bool>{true, true, true}));
    CoreHelper::CoreVars().engineState = EngineState::normal;
    // The frames drawn at the breakpoint do not count towards the two quiet ones: back in the
    // normal state, two more are drawn before one is left out.
    EXPECT_EQ(DrawDueFrames(engine, 3), (std::vector<bool>{true, true, false}));
}

} // namespace
