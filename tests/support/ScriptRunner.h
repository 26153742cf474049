#pragma once
// A headless script runner: the engine pieces that read a script, started in-process on a
// temporary game folder with no window, driven tick by tick.
//
//   krwtest::ScriptRunner run;
//   run.Script("main.txt", "t_rec a\nt_rec b\n");
//   ASSERT_TRUE(run.Start());                // loader, game state, commands, expressions,
//                                            // the main parser on Scripts/main.txt, reading
//   run.Tick(16);                            // CParserMgr::Continue(16)
//   EXPECT_EQ(run.Recorded(), (std::vector<std::wstring>{L"t_rec a", L"t_rec b"}));
//
// The folder has settings.xml naming the sample game's command file (copied into Config/)
// and the scripts under Data/Scripts/. The log is captured in memory (log), failed checks
// go to the recording application's fatal boxes. CoreVars and the line handler's current
// line are back at their initial values once the runner is gone.
//
// Time: the update delta of each tick is the test's choice; whether a render or a
// fixed-update frame is due is the test's choice too (SetFrameDue for whole ticks,
// FrameDueAfterCommands for the middle of one). A background fetch can be held busy
// (HoldFetch) until the test releases it.
//
// Test commands (added by Start):
//   t_rec ...        records its line, answers 0
//   t_result N ...   answers the command result N (records nothing)
//   t_once N ...     answers N the first time its line runs, 0 afterwards
//   t_delay MS       Parser::SetScriptDelay(MS) on its source parser
//   t_spend US       moves the clock US microseconds on, as a command that takes that long
//   t_stop           asks the program to end, as SIGTERM does (cleared with the runner)
//   t_call PATH [parallel]
//                    starts Scripts/PATH above the stack as an ordinary script (its caller
//                    waits for it) or as a parallel script; it reads from the next step on

#include "support/EngineHarness.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"

#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace krw {
class CParserMgr;
class Parser;
class SysVars;
} // namespace krw

namespace krwtest {

class ScriptRunner
{
public:
    ScriptRunner();
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // A script under Data/Scripts/ (before or after Start). A final line feed starts no
    // line, and a wait on a script's last line ends with the script (the next read meets
    // the end first): scripts that must stay waiting end with an empty line ("wait\n\n").
    ScriptRunner& Script(std::string_view name, std::string_view text);

    // Starts the pieces and the main parser on Scripts/<initialScript>, in PARSE_CONT. False
    // when the command manager or the parser manager refuses to start.
    bool Start(std::wstring_view initialScript = L"main.txt");

    // One script step with the update delta.
    void Tick(double deltaMs = 16.0);
    // Ticks until the main parser stops in a state other than a yield, at most maxTicks.
    void TickUntilSettled(int maxTicks = 100, double deltaMs = 16.0);

    // From now on every tick starts with a render or fixed-update frame due (or none).
    void SetFrameDue(bool due) { _frameDue = due; }
    // In the coming ticks, the frame falls due once n test commands have run.
    void FrameDueAfterCommands(int n) { _dueAfterCommands = n; }

    // Holds the stream loader's worker busy on a fetch until ReleaseFetch.
    void HoldFetch();
    // Lets the held fetch finish and waits until the loader is idle again.
    void ReleaseFetch();

    krw::CParserMgr& Parsers();
    std::shared_ptr<krw::Parser> Main();
    krw::SysVars& Sys();

    // The lines of t_rec, in order.
    const std::vector<std::wstring>& Recorded() const { return _recorded; }
    void ClearRecorded() { _recorded.clear(); }
    // How many test commands ran.
    int CommandsRun() const { return _commandsRun; }

    // CoreVars at their initial values from before the runner starts to after it is gone.
    ScopedCoreVars coreVars;
    GameFolder game;
    FakeClock clock;
    RecordingApp app;
    LogCapture log;

private:
    void AddTestCommands();
    void CountCommand();
    void MakeFrameDue();
    void MakeFrameNotDue();

    std::optional<LoaderSession> _loader;
    bool _frameDue = false;
    int _dueAfterCommands = -1;
    int _commandsRun = 0;
    int _holdCount = 0;
    std::vector<std::wstring> _recorded;
    std::set<std::wstring> _onceRun;
    std::optional<std::promise<void>> _heldFetch;
};

} // namespace krwtest
