/*
 * Moves a fake steady clock by exact nanosecond amounts and checks how CTimeMgr answers, so no
 * test has to wait for real time. The manager remembers a reference point for the update, render
 * and fixed steps; the tests ask whether a lapse has passed since then, record a frame, and look
 * at where the reference and the reported delta end up. Several table tests build a new clock and
 * manager for every row, so that rows start from the default lapses, while the fixture's log and
 * check recorders are shared and must be cleared between rows.
 */
#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace krw;

namespace {

// One millisecond in nanoseconds, the unit the clock counts in.
constexpr int64_t kTimeMs = 1'000'000;

// A clock the test moves by hand.
class TimeManualClock : public ISteadyClock
{
public:
    int64_t NowNs() const override { return now; }
    void AdvanceNs(int64_t ns) { now += ns; }
    // Rounding matters because products such as 2.999 * 1e6 need not be exact in a double; plain
    // truncation could lose a nanosecond and miss a boundary the tests aim at.
    void AdvanceMs(double ms) { now += std::llround(ms * 1e6); }

    // Starts at 100 seconds, not zero. A manager that left its reference points at 0 would see a
    // long lapse at once and fail the rows that expect nothing to be due.
    int64_t now = 100'000 * kTimeMs;
};

// Member order counts: clock must be constructed before time, which is built on it and follows its
// later moves, and destroyed after it.
class TimeMgrTest : public testing::Test
{
protected:
    krwtest::ScopedCoreVars coreVars;
    TimeManualClock clock;
    CTimeMgr time{clock};
    krwtest::LogCapture log;
    krwtest::FailedCheckRecorder checks;
};

TEST_F(TimeMgrTest, StartsWithDefaultLapsesAndMaximum)
{
    EXPECT_DOUBLE_EQ(time.GetUpdateLapseMs(), 2.0);
    EXPECT_DOUBLE_EQ(time.GetFixedUpdateLapseMs(), 20.0);
    EXPECT_DOUBLE_EQ(time.GetRenderLapseMs(), 1000.0 / 60.0);
    EXPECT_DOUBLE_EQ(time.GetMaxUpdateDeltaMs(), 1500.0);
    // 1000/60 is stored as a double slightly above the true quotient, so dividing 1000 by it gives
    // just under 60, which truncates to 59.
    EXPECT_EQ(time.GetRenderFPSSetting(), 59);
    EXPECT_TRUE(checks.Texts().empty());
}

TEST_F(TimeMgrTest, DueQuestionsCompareLapsesWithWholeMicroseconds)
{
    struct Case
    {
        int64_t elapsedNs;
        bool update, render, fixed;
    };
    // A lapse is due when the elapsed time reaches it, equality included. 1'999'999 ns counts as
    // 1999 whole microseconds, or 1.999 ms, which is short of 2; one nanosecond more makes the
    // update due.
    const Case cases[] = {
        {0, false, false, false},
        {1'999'999, false, false, false},
        {2 * kTimeMs, true, false, false},
        // 16.666999 ms truncates to 16.666, short of 1000/60.
        {16'666'999, true, false, false},
        {16'667'000, true, true, false},
        {19'999'999, true, true, false},
        {20 * kTimeMs, true, true, true},
    };
    for (const Case& c : cases)
    {
        TimeManualClock local;
        CTimeMgr mgr(local);
        local.AdvanceNs(c.elapsedNs);
        SCOPED_TRACE(c.elapsedNs);
        EXPECT_EQ(mgr.IsTimeToUpdate(), c.update);
        EXPECT_EQ(mgr.IsTimeToRender(), c.render);
        EXPECT_EQ(mgr.IsTimeToFixedUpdate(), c.fixed);
        EXPECT_EQ(mgr.IsTimeToRenderOrFixedUpdate(), c.render || c.fixed);
        // The variant that takes a time must agree with the one that reads the clock when it is
        // handed the clock's current value.
        EXPECT_EQ(mgr.IsTimeToRenderOrFixedUpdateAt(local.NowNs()), c.render || c.fixed);
    }
}

TEST_F(TimeMgrTest, SettersKeepLapsesOrderedAndRefuseWithTheirCheck)
{
    enum class Setter { Update, Render, Fixed, MaxDelta };
    struct Case
    {
        Setter setter;
        int value;
        bool accepted;
        double lapseAfter;       // the lapse (or maximum) the setter writes
        const wchar_t* refusal;  // failed-check expression or error line; null when accepted
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Every row starts from lapses of 2, 16.67 and 20 ms, and a refused value leaves the old lapse
    // in place. Update 40 means 25 ms, which is not below the fixed 20. Fixed 600 means 1.67 ms
    // and fails against the update lapse; fixed 100 means 10 ms, passes that and fails against the
    // render lapse. The maximum must be strictly above the fixed lapse, so 20 is refused and 21
    // taken.
    const Case cases[] = {
        {Setter::Update, 40, false, 2.0, L"FAILED CHECK: result < _fixed_update_lapse_ai_ms "},
        {Setter::Update, 60, true, 1000.0 / 60.0, nullptr},
        // 0 gives an infinite lapse, which the fixed step cannot exceed; a negative rate is
        // taken as it comes.
        {Setter::Update, 0, false, 2.0, L"FAILED CHECK: result < _fixed_update_lapse_ai_ms "},
        {Setter::Update, -500, true, -2.0, nullptr},
        {Setter::Render, 0, true, inf, nullptr},
        {Setter::Render, -1, false, 1000.0 / 60.0, L"render fps: -1 invalid."},
        // The render rate is not held to the fixed step.
        {Setter::Render, 1000, true, 1.0, nullptr},
        {Setter::Fixed, 600, false, 20.0, L"FAILED CHECK: fixed_update_ms_candidate > _update_lapse_ai_ms "},
        {Setter::Fixed, 100, false, 20.0, L"FAILED CHECK: fixed_update_ms_candidate > _render_lapse_ai_ms "},
        {Setter::Fixed, 0, true, inf, nullptr},
        {Setter::Fixed, -50, false, 20.0, L"FAILED CHECK: fixed_update_ms_candidate > _update_lapse_ai_ms "},
        {Setter::Fixed, 30, true, 1000.0 / 30.0, nullptr},
        {Setter::MaxDelta, 20, false, 1500.0, L"FAILED CHECK: max_ms > _fixed_update_lapse_ai_ms "},
        {Setter::MaxDelta, 21, true, 21.0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "setter " << int(c.setter) << " value " << c.value);
        TimeManualClock local;
        CTimeMgr mgr(local);
        // Cleared after the manager is built, so that only what the setter reports is counted.
        checks.Clear();
        log.Clear();
        bool accepted = true;
        double lapse = 0;
        switch (c.setter)
        {
        case Setter::Update: accepted = mgr.SetUpdateFPS(c.value), lapse = mgr.GetUpdateLapseMs(); break;
        case Setter::Render: accepted = mgr.SetRenderFPS(c.value), lapse = mgr.GetRenderLapseMs(); break;
        case Setter::Fixed: accepted = mgr.SetFixedUpdateFPS(c.value), lapse = mgr.GetFixedUpdateLapseMs(); break;
        case Setter::MaxDelta: mgr.SetMaxUpdateDeltaMs(c.value), lapse = mgr.GetMaxUpdateDeltaMs(); break;
        }
        // No result is taken from SetMaxUpdateDeltaMs, so accepted still holds its initial true; a
        // refusal there shows only in the unchanged maximum and the report.
        if (c.setter != Setter::MaxDelta)
        {
            EXPECT_EQ(accepted, c.accepted);
        }
        EXPECT_DOUBLE_EQ(lapse, c.lapseAfter);

        // Failed checks and log lines go into one list, so a refusal must give exactly one report
        // of either kind and an accepted value none.
        std::vector<std::wstring> reports = checks.Texts();
        for (const auto& line : log.Lines())
            reports.push_back(line.text);
        if (c.refusal == nullptr)
        {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        // Must be an ASSERT: the next lines index reports[0], which does not exist if nothing was
        // reported.
        ASSERT_EQ(reports.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test that lets
        // further text follow the expression.
        EXPECT_EQ(reports[0].rfind(c.refusal, 0), 0u) << NHelper::toUtf8(reports[0]);
        EXPECT_EQ(reports[0].find(L"INFO:"), std::wstring::npos) << NHelper::toUtf8(reports[0]);
    }
}

// The setter table compares only the text; here the severity is checked too.
TEST_F(TimeMgrTest, NegativeRenderRateIsAnErrorLine)
{
    EXPECT_FALSE(time.SetRenderFPS(-1));
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, LogType::Error);
    EXPECT_EQ(lines[0].text, L"render fps: -1 invalid.");
}

// Rate 0 makes the lapse infinite, so even an hour does not reach it, and 1000 divided by infinity
// reads back as 0.
TEST_F(TimeMgrTest, RenderRateZeroNeverFallsDue)
{
    ASSERT_TRUE(time.SetRenderFPS(0));
    clock.AdvanceMs(3'600'000);
    EXPECT_FALSE(time.IsTimeToRender());
    EXPECT_EQ(time.GetRenderFPSSetting(), 0);
    // Until another rate is set.
    ASSERT_TRUE(time.SetRenderFPS(30));
    // Setting a rate does not restart the render reference: the hour already elapsed still counts
    // against the new 33.3 ms lapse.
    EXPECT_TRUE(time.IsTimeToRender());
}

// 1000 / the lapse, truncated: for many rates that lands just below the rate set.
TEST_F(TimeMgrTest, RenderRateSettingIsTheRateOfTheLapseTruncated)
{
    // Rates 1 and 1000 have exact lapses and come back unchanged. The lapse of 144 is inexact, yet
    // its division still gives 144, while the other rates land just below and lose one.
    const std::pair<int, int> cases[] = {{1, 1},     {15, 14},   {30, 29},   {60, 59},   {120, 119},
                                         {144, 144}, {240, 239}, {1000, 1000}};
    for (const auto& [rate, setting] : cases)
    {
        ASSERT_TRUE(time.SetRenderFPS(rate));
        EXPECT_EQ(time.GetRenderFPSSetting(), setting) << rate;
    }
}

TEST_F(TimeMgrTest, UpdateDeltaIsCappedAndLogged)
{
    const std::wstring overMax = L"CTimeMgr::AddUpdateFrame delta_ms_actual (";
    const std::wstring capping = L"CTimeMgr::AddUpdateFrame _delta_update_ms (";
    struct Case
    {
        int64_t elapsedNs;
        bool capToFixed;
        double delta;
        std::vector<std::wstring> warnings;
    };
    // The maximum test includes equality, so 1500 ms warns although the delta is unchanged. With
    // capping on, 2000 ms triggers both warnings in this order, and the second still quotes the
    // measured 2000, not the 1500 it was first cut to.
    const std::vector<Case> cases = {
        {5 * kTimeMs, false, 5.0, {}},
        {5'000'999, false, 5.0, {}},  // whole microseconds
        {1499 * kTimeMs, false, 1499.0, {}},
        {1500 * kTimeMs, false, 1500.0, {overMax + L"1500) >= _delta_update_ms_max"}},
        {2000 * kTimeMs, false, 1500.0, {overMax + L"2000) >= _delta_update_ms_max"}},
        {15 * kTimeMs, true, 15.0, {}},
        {25 * kTimeMs, true, 20.0, {capping + L"25) >= _fixed_update_lapse_ai_ms. capping."}},
        {2000 * kTimeMs,
         true,
         20.0,
         {overMax + L"2000) >= _delta_update_ms_max", capping + L"2000) >= _fixed_update_lapse_ai_ms. capping."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.elapsedNs << " ns, cap " << c.capToFixed);
        CoreHelper::CoreVars().cap_update_dt_to_fixed_update_dt = c.capToFixed;
        TimeManualClock local;
        CTimeMgr mgr(local);
        log.Clear();
        local.AdvanceNs(c.elapsedNs);

        mgr.AddUpdateFrame();

        EXPECT_DOUBLE_EQ(mgr.GetDeltaUpdateMs(), c.delta);
        std::vector<std::wstring> warnings;
        for (const auto& line : log.Lines())
        {
            EXPECT_EQ(line.type, LogType::Warning);
            warnings.push_back(line.text);
        }
        EXPECT_EQ(warnings, c.warnings);
        // The update is counted from now on.
        EXPECT_FALSE(mgr.IsTimeToUpdate());
        // The reference moves to the present even when the delta was cut, so time beyond the cap
        // is dropped: after the 2000 ms row the next update still needs a full 2 ms.
        local.AdvanceMs(2);
        EXPECT_TRUE(mgr.IsTimeToUpdate());
    }
}

TEST_F(TimeMgrTest, FixedStepOvershootBeyondOneStepIsOwed)
{
    struct Case
    {
        int64_t elapsedNs;
        uint8_t method;
        int64_t owedNs;  // how far before now the reference lands
        bool warned;
    };
    // With method 0, the elapsed time less one 20 ms step is owed in whole milliseconds: 37.6
    // leaves 17.6, so 17 is kept, and 39.999 leaves 19. Method 1 owes nothing, and neither does a
    // lapse beyond the 1500 ms maximum, which is logged instead.
    const Case cases[] = {
        {37'600'000, 0, 17 * kTimeMs, false},
        {37'600'000, 1, 0, false},
        {25 * kTimeMs, 0, 5 * kTimeMs, false},
        {39'999'000, 0, 19 * kTimeMs, false},
        {20 * kTimeMs, 0, 0, false},
        // A shorter remainder is not kept.
        {12 * kTimeMs, 0, 0, false},
        {1600 * kTimeMs, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        // The cast makes the trace show a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << c.elapsedNs << " ns, method " << int(c.method));
        CoreHelper::CoreVars().FixedUpdateMethod = c.method;
        TimeManualClock local;
        CTimeMgr mgr(local);
        log.Clear();
        local.AdvanceNs(c.elapsedNs);

        mgr.AddFixedUpdateFrame();

        EXPECT_EQ(mgr.GetFixedUpdateTimePointNs(), local.now - c.owedNs);
        EXPECT_EQ(log.Count(L"CTimeMgr::AddFixedUpdateFrame delta_ms_actual (1600) >= _delta_update_ms_max"),
                  c.warned ? 1u : 0u);
    }
}

// Of 37.6 ms, 17 are owed, so the next 20 ms step is due after only 3 more. FixedUpdateMethod is
// not set here, so the test relies on its starting value behaving like method 0 above.
TEST_F(TimeMgrTest, FixedStepAfterOvershootFallsDueEarlier)
{
    clock.AdvanceNs(37'600'000);
    time.AddFixedUpdateFrame();
    clock.AdvanceMs(2.999);
    EXPECT_FALSE(time.IsTimeToFixedUpdate());
    clock.AdvanceMs(0.001);
    EXPECT_TRUE(time.IsTimeToFixedUpdate());
}

TEST_F(TimeMgrTest, AdvanceFixedUpdateTimeNeverPassesNow)
{
    struct Case
    {
        int64_t elapsedNs;
        int advanceMs;
        int64_t movedNs;
    };
    // The reference moves by the smaller of the requested advance and the whole milliseconds
    // elapsed. With 30.5 ms elapsed and 40 requested it moves 30, leaving it half a millisecond
    // behind the clock.
    const Case cases[] = {
        {60 * kTimeMs, 40, 40 * kTimeMs},
        {60 * kTimeMs, 60, 60 * kTimeMs},
        {30 * kTimeMs, 40, 30 * kTimeMs},
        {30'500'000, 40, 30 * kTimeMs},  // whole milliseconds
        {5 * kTimeMs, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.elapsedNs << " ns, advance " << c.advanceMs);
        TimeManualClock local;
        CTimeMgr mgr(local);
        const int64_t before = mgr.GetFixedUpdateTimePointNs();
        local.AdvanceNs(c.elapsedNs);
        mgr.AdvanceFixedUpdateTime(c.advanceMs);
        EXPECT_EQ(mgr.GetFixedUpdateTimePointNs(), before + c.movedNs);
    }
}

TEST_F(TimeMgrTest, RenderFrameReturnsTimeSinceThePreviousOne)
{
    clock.AdvanceNs(16'700'400);
    // 16'700'400 ns is cut to 16'700 microseconds, so the last 400 ns do not appear in the delta.
    EXPECT_DOUBLE_EQ(time.AddRenderFrame(), 16.7);
    EXPECT_DOUBLE_EQ(time.GetDeltaRenderMs(), 16.7);
    EXPECT_FALSE(time.IsTimeToRender());
    clock.AdvanceMs(5);
    EXPECT_DOUBLE_EQ(time.AddRenderFrame(), 5.0);
}

TEST_F(TimeMgrTest, ResetTimePointsRestartsEveryLapse)
{
    clock.AdvanceMs(100);
    // 100 ms exceeds all three default lapses; without this the later false answers could hold
    // even if the reset did nothing.
    ASSERT_TRUE(time.IsTimeToUpdate() && time.IsTimeToRender() && time.IsTimeToFixedUpdate());
    time.ResetTimePoints();
    EXPECT_FALSE(time.IsTimeToUpdate());
    EXPECT_FALSE(time.IsTimeToRender());
    EXPECT_FALSE(time.IsTimeToFixedUpdate());
    EXPECT_EQ(time.GetFixedUpdateTimePointNs(), clock.now);
}

TEST_F(TimeMgrTest, FrameCountersChangeAtMostOncePerSecond)
{
    // The first window opens at the first call.
    time.UpdateFpsCounters();
    const int64_t windowStart = clock.now;
    // Frames are recorded without moving the clock, so they all fall at the time the step has just
    // set.
    auto countFrames = [&](int updates, int renders) {
        for (int i = 0; i < updates; ++i)
            time.AddUpdateFrame();
        for (int i = 0; i < renders; ++i)
            time.AddRenderFrame();
    };

    struct Step
    {
        int64_t atNs;  // from the window start
        int updates, renders;  // counted before the counters are updated
        int updateFps, renderFps;  // after
    };
    // The first window collects 3 + 2 updates and 2 + 1 renders, and still reads 0 one nanosecond
    // before the full second. Closing it at 1000 ms starts the next, so 1999 ms changes nothing,
    // and the four renders recorded at 2000 ms count in the window closing then.
    const Step steps[] = {
        {100 * kTimeMs, 3, 2, 0, 0},
        {500 * kTimeMs, 2, 1, 0, 0},
        {999'999'999, 0, 0, 0, 0},
        {1000 * kTimeMs, 0, 0, 5, 3},  // the window closes with what it counted
        {1500 * kTimeMs, 1, 0, 5, 3},
        {1999 * kTimeMs, 0, 0, 5, 3},
        {2000 * kTimeMs, 0, 4, 1, 4},
        {3500 * kTimeMs, 0, 0, 0, 0},  // an empty window reads 0
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.atNs);
        clock.now = windowStart + s.atNs;
        countFrames(s.updates, s.renders);
        time.UpdateFpsCounters();
        EXPECT_EQ(time.GetUpdateFPS(), s.updateFps);
        EXPECT_EQ(time.GetRenderFPS(), s.renderFps);
    }
}

// Uses no fixture, because the instance is created without a clock argument.
TEST(TimeMgrSingleton, ReadsTheProcessSteadyClockByDefault)
{
    CTimeMgr::CreateInstance();
    CTimeMgr& mgr = CTimeMgr::GetInstance();
    const int64_t a = mgr.NowNs();
    const int64_t b = mgr.NowNs();
    // Two quick readings may be equal, so the test asks only that time does not run backwards.
    EXPECT_LE(a, b);
    EXPECT_EQ(mgr.GetRenderFPSSetting(), 59);
    // Destroyed here so that the instance does not outlive the test and reach others in the same
    // process.
    CTimeMgr::DestroyInstance();
    EXPECT_FALSE(CTimeMgr::Exists());
}

} // namespace
