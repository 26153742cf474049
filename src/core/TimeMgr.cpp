/*
 * Paces updates, fixed steps and render frames by comparing the time since a reference point with
 * a lapse in milliseconds. The IsTimeTo questions change nothing; the matching Add call, made once
 * the work is due, measures the elapsed time and moves the reference. Update and render calls also
 * raise counts that UpdateFpsCounters turns into the displayed rates. The caller must therefore
 * pair each due answer with its Add call, or the same work stays due.
 */
#include "core/TimeMgr.h"

#include "core/CoreHelper.h"
#include "core/ManagerTrace.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>

namespace krw {

namespace {
constexpr int64_t kTimeNsPerMs = 1'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;
} // namespace

int64_t SystemSteadyClock::NowNs() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const SystemSteadyClock& SystemSteadyClock::Instance()
{
    // ReadsSystemClock compares addresses, so the process clock has to be this single object.
    static const SystemSteadyClock s_clock;
    return s_clock;
}

CTimeMgr::CTimeMgr() : CTimeMgr(SystemSteadyClock::Instance()) {}

CTimeMgr::CTimeMgr(const ISteadyClock& clock) : _clock(&clock)
{
    ManagerTrace::Created("CTimeMgr");
    // One reading for all three references, so the paces start from the same instant.
    const int64_t now = NowNs();
    _update_time_point_ns = now;
    _fixed_update_time_point_ns = now;
    _render_time_point_ns = now;
    // The fixed step first: the update and render rates are checked against it.
    SetFixedUpdateFPS(50);
    SetUpdateFPS(500);
    SetRenderFPS(60);
}

CTimeMgr::~CTimeMgr() { ManagerTrace::Destroyed("CTimeMgr"); }

double CTimeMgr::MsBetween(int64_t fromNs, int64_t toNs)
{
    // The integer division drops the part below a microsecond: 1,234,567 ns becomes 1234 and then
    // 1.234 ms.
    return static_cast<double>((toNs - fromNs) / 1000) / 1000.0;
}

bool CTimeMgr::SetFixedUpdateFPS(int fps)
{
    const double fixed_update_ms_candidate = 1000.0 / fps;
    // An equal lapse is refused too. With updates every 2 ms, 500 fps is rejected and the old step
    // stays. In the constructor both other lapses are still 0, so the first rate of 50 (20 ms)
    // passes.
    if (fixed_update_ms_candidate <= _update_lapse_ai_ms)
    {
        KRW_FAILED_CHECK("fixed_update_ms_candidate > _update_lapse_ai_ms", "");
        return false;
    }
    if (fixed_update_ms_candidate <= _render_lapse_ai_ms)
    {
        KRW_FAILED_CHECK("fixed_update_ms_candidate > _render_lapse_ai_ms", "");
        return false;
    }
    _fixed_update_lapse_ai_ms = fixed_update_ms_candidate;
    return true;
}

bool CTimeMgr::SetUpdateFPS(int fps)
{
    const double result = 1000.0 / fps;
    // The comparison is strict: with a 20 ms fixed step, 50 fps is refused and 51 is accepted.
    // Rate 0 gives an infinite lapse and is refused as well.
    if (_fixed_update_lapse_ai_ms > result)
    {
        _update_lapse_ai_ms = result;
        return true;
    }
    KRW_FAILED_CHECK("result < _fixed_update_lapse_ai_ms", "");
    return false;
}

bool CTimeMgr::SetRenderFPS(int fps)
{
    if (fps < 0)
    {
        Logf(LogType::Error, L"render fps: {} invalid.", fps);
        return false;
    }
    // fps 0 gives an infinite lapse: no unforced frame falls due until another rate is set.
    _render_lapse_ai_ms = 1000.0 / fps;
    return true;
}

void CTimeMgr::SetMaxUpdateDeltaMs(int ms)
{
    // The cap must exceed one fixed step, otherwise AddFixedUpdateFrame would treat every normal
    // step as too long and carry nothing over.
    if (ms > _fixed_update_lapse_ai_ms)
        _delta_update_ms_max = static_cast<double>(static_cast<float>(ms));
    else
        KRW_FAILED_CHECK("max_ms > _fixed_update_lapse_ai_ms", "");
}

bool CTimeMgr::IsTimeToUpdate() const
{
    return _update_lapse_ai_ms <= MsBetween(_update_time_point_ns, NowNs());
}

bool CTimeMgr::IsTimeToRender() const
{
    return _render_lapse_ai_ms <= MsBetween(_render_time_point_ns, NowNs());
}

bool CTimeMgr::IsTimeToFixedUpdate() const
{
    return _fixed_update_lapse_ai_ms <= MsBetween(_fixed_update_time_point_ns, NowNs());
}

// Both halves are judged at a single clock reading.
bool CTimeMgr::IsTimeToRenderOrFixedUpdate() const { return IsTimeToRenderOrFixedUpdateAt(NowNs()); }

bool CTimeMgr::IsTimeToRenderOrFixedUpdateAt(int64_t nowNs) const
{
    return _render_lapse_ai_ms <= MsBetween(_render_time_point_ns, nowNs) ||
           _fixed_update_lapse_ai_ms <= MsBetween(_fixed_update_time_point_ns, nowNs);
}

void CTimeMgr::AddUpdateFrame()
{
    ++_update_count;
    // The first reading becomes the next reference and the second ends this measurement, so the
    // sliver between them is counted in both deltas and never lost.
    const int64_t t1 = NowNs();
    const int64_t t2 = NowNs();
    const double measured = MsBetween(_update_time_point_ns, t2);
    if (measured >= _delta_update_ms_max)
    {
        Logf(LogType::Warning, L"CTimeMgr::AddUpdateFrame delta_ms_actual ({}) >= _delta_update_ms_max",
             measured);
        _delta_update_ms = _delta_update_ms_max;
    }
    else
    {
        _delta_update_ms = measured;
    }
    // Runs after the maximum cap, so with a 20 ms step a measured 1600 ms is first cut to 1500 and
    // then to 20. The log line still shows the 1600.
    if (CoreHelper::CoreVars().cap_update_dt_to_fixed_update_dt &&
        _delta_update_ms > _fixed_update_lapse_ai_ms)
    {
        Logf(LogType::Warning,
             L"CTimeMgr::AddUpdateFrame _delta_update_ms ({}) >= _fixed_update_lapse_ai_ms. capping.",
             measured);
        _delta_update_ms = _fixed_update_lapse_ai_ms;
    }
    _update_time_point_ns = t1;
}

void CTimeMgr::AddFixedUpdateFrame()
{
    const int64_t t1 = NowNs();
    const int64_t t2 = NowNs();
    const double measured = MsBetween(_fixed_update_time_point_ns, t2);
    if (measured >= _delta_update_ms_max)
    {
        Logf(LogType::Warning,
             L"CTimeMgr::AddFixedUpdateFrame delta_ms_actual ({}) >= _delta_update_ms_max", measured);
        // After a stall as long as the cap, the reference restarts with nothing owed, which
        // prevents a burst of catch-up steps.
        _fixed_update_time_point_ns = t1;
        return;
    }
    _fixed_update_time_point_ns = t1;
    // Only an overshoot of more than one whole step is carried over; a shorter remainder
    // is dropped.
    if (CoreHelper::CoreVars().FixedUpdateMethod == 0 && measured > _fixed_update_lapse_ai_ms)
    {
        // Moving the reference back makes the next step due sooner. With a 20 ms step, a measured
        // 50.6 ms owes 30 ms, so another step is due at once; 25.7 ms owes 5. The fraction of a
        // millisecond is dropped.
        const int64_t owedMs = static_cast<int64_t>(measured - _fixed_update_lapse_ai_ms);
        _fixed_update_time_point_ns -= owedMs * kTimeNsPerMs;
    }
}

double CTimeMgr::AddRenderFrame()
{
    ++_render_count;
    const int64_t t1 = NowNs();
    const int64_t t2 = NowNs();
    _delta_render_ms = MsBetween(_render_time_point_ns, t2);
    _render_time_point_ns = t1;
    return _delta_render_ms;
}

void CTimeMgr::AdvanceFixedUpdateTime(int ms)
{
    // Whole milliseconds only: 12.7 ms after the reference, a request for 20 moves it by 12 and
    // leaves 0.7 ms pending.
    const int64_t wholeMsSince = (NowNs() - _fixed_update_time_point_ns) / kTimeNsPerMs;
    _fixed_update_time_point_ns += std::min<int64_t>(wholeMsSince, ms) * kTimeNsPerMs;
}

// The frame counts, their window and the last measured deltas are left alone.
void CTimeMgr::ResetTimePoints()
{
    const int64_t now = NowNs();
    _update_time_point_ns = now;
    _fixed_update_time_point_ns = now;
    _render_time_point_ns = now;
}

void CTimeMgr::UpdateFpsCounters()
{
    const int64_t t1 = NowNs();
    const int64_t t2 = NowNs();
    // Until a full second has passed the counts keep growing and the getters return the previous
    // window's rates.
    if (t2 - _counter_window_start_ns < kNsPerSecond)
        return;
    // The counts of the window that just closed, which may be a little longer than a
    // second; they are not scaled.
    _update_fps = _update_count;
    // 63 frames in a window of 1.05 seconds are reported as 63.
    _render_fps = _render_count;
    _update_count = 0;
    _render_count = 0;
    _counter_window_start_ns = t1;
}

void CTimeMgr::PerFrameSettingsHook()
{
    // Rates change per frame only in the editor's run mode, which this program never has.
}

int CTimeMgr::GetRenderFPSSetting() const
{
    // Truncated: 1000 / (1000 / fps) comes out a hair below fps for many rates (60 gives
    // 59). The infinite lapse of rate 0 gives 0.
    return static_cast<int>(1000.0 / _render_lapse_ai_ms);
}

} // namespace krw
