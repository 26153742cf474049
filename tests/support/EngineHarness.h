#pragma once
// The engine core started in-process on a temporary game folder, for tests of the frame
// loop and of start-up and close:
//
//   krwtest::EngineHarness engine;          // game folder, loader, log, CoreMgr
//   ASSERT_TRUE(engine.Init());             // CoreMgr::Init
//   engine.clock.AdvanceMs(20); engine.Core().Update();
//
// Time comes from a FakeClock that moves only when told; the application is a TestApp
// that records titles, swaps and quits; a ManagerRecorder sees the managers' creation,
// destruction and calls. Every engine singleton is destroyed with the harness.

#include "core/ManagerTrace.h"
#include "core/TimeMgr.h"
#include "support/GameFolder.h"
#include "support/RecordingApp.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace krw {
class CoreMgr;
}

namespace krwtest {

class FakeClock : public krw::ISteadyClock
{
public:
    int64_t NowNs() const override { return now.load(); }
    void AdvanceMs(double ms) { now += static_cast<int64_t>(ms * 1'000'000.0); }
    // Far from 0, so time points before the start are representable.
    std::atomic<int64_t> now{1'000'000'000'000};
};

class TestApp : public RecordingApp
{
public:
    void Quit() override { ++quitCount; }
    void setWindowTitle(const std::string& title) override { titles.push_back(title); }
    void swapBuffers() override { ++swapCount; }
    bool IsWindowShown() override { return shown; }
    CoreMath::Vector2<int> GetWindowSize() override { return windowSize; }
    void setCursor(bool visible) override { cursorCalls.push_back(visible); }

    int quitCount = 0;
    int swapCount = 0;
    bool shown = true;
    CoreMath::Vector2<int> windowSize{1280, 720};
    std::vector<std::string> titles;
    // What each setCursor asked: true the system arrow, false no system cursor.
    std::vector<bool> cursorCalls;
};

// Records manager events while it lives (one at a time).
class ManagerRecorder : public krw::IManagerObserver
{
public:
    struct Record
    {
        Event event;
        std::string what;
    };

    ManagerRecorder();
    ~ManagerRecorder() override;
    void OnManagerEvent(Event event, std::string_view what) override;

    // The names of the events of one kind, in order.
    std::vector<std::string> Names(Event event) const;
    size_t CountCalls(std::string_view operation) const;
    void Clear() { records.clear(); }

    std::vector<Record> records;
    // Runs after each event is recorded (a test may move the clock here).
    std::function<void(Event, std::string_view)> onEvent;
};

// Destroys every engine singleton the core and its start-up create, and resets CoreVars.
void DestroyEngineSingletons();

class EngineHarness
{
public:
    // settings.xml with NovelTitle "Demo" and a 1280 x 720 window, InitialScript main.txt at
    // 1280 x 720, the command file Config/commands.xml (language "jap") and a one-line
    // Scripts/main.txt; extra attributes go into Settings / GameSettings.
    explicit EngineHarness(std::string_view extraSettings = {}, std::string_view extraGameSettings = {});
    ~EngineHarness();
    EngineHarness(const EngineHarness&) = delete;
    EngineHarness& operator=(const EngineHarness&) = delete;

    // CoreMgr::Init.
    bool Init();
    krw::CoreMgr& Core();
    // Drops the sleeps the pacing asks for, recording the clock at each.
    std::vector<int64_t> sleepsAtNs;

    GameFolder game;
    FakeClock clock;
    TestApp app;
    ManagerRecorder managers;

private:
    std::optional<LoaderSession> _loader;
};

} // namespace krwtest
