#pragma once
// CTimeMgr: the engine's clock. It decides when an update, a render frame and a fixed step
// are due, measures each of them, caps the update delta and counts frames per second for
// the window title. Everything runs on the core thread.
//
// Time comes from an ISteadyClock so tests can drive the pacing without wall time; the
// engine uses the process steady clock. Every question reads the clock afresh: nothing is
// cached between calls, and deltas have microsecond resolution.

#include "foundation/Singleton.h"

#include <cstdint>

namespace krw {

// A monotonic clock in nanoseconds.
class ISteadyClock
{
public:
    virtual ~ISteadyClock() = default;
    virtual int64_t NowNs() const = 0;
};

// std::chrono::steady_clock.
class SystemSteadyClock final : public ISteadyClock
{
public:
    int64_t NowNs() const override;
    // One process-wide instance, alive for the whole run.
    static const SystemSteadyClock& Instance();
};

class CTimeMgr : public CoreUtility::Singleton<CTimeMgr>
{
public:
    // Reads the process steady clock.
    CTimeMgr();
    // Reads the given clock, which must outlive the manager.
    explicit CTimeMgr(const ISteadyClock& clock);
    virtual ~CTimeMgr();

    // Rate setters. They keep the lapses ordered (update and render lapse < fixed step <
    // delta cap) and refuse, with a failed check, a value that would break that order.
    bool SetFixedUpdateFPS(int fps);
    bool SetUpdateFPS(int fps);
    // 0 stops unforced render frames; a negative rate is logged and refused.
    bool SetRenderFPS(int fps);
    void SetMaxUpdateDeltaMs(int ms);

    bool IsTimeToUpdate() const;
    bool IsTimeToRender() const;
    bool IsTimeToFixedUpdate() const;
    virtual bool IsTimeToRenderOrFixedUpdate() const;
    // The same at a reading of the clock the caller made itself (a reading of NowNs()).
    bool IsTimeToRenderOrFixedUpdateAt(int64_t nowNs) const;
    // The manager reads the process steady clock, so a reading of that clock taken for
    // another purpose answers its questions too.
    bool ReadsSystemClock() const { return _clock == &SystemSteadyClock::Instance(); }

    // Counts an update and measures its delta, capped at the maximum (and at the fixed
    // step when cap_update_dt_to_fixed_update_dt is set).
    void AddUpdateFrame();
    // Restarts the fixed-step reference; with FixedUpdateMethod 0 an overshoot of more
    // than one step is owed to the next fixed step.
    void AddFixedUpdateFrame();
    // Counts a render frame; returns the time since the previous one in ms.
    double AddRenderFrame();
    // Moves the fixed-step reference forward by ms, but never past now.
    void AdvanceFixedUpdateTime(int ms);
    void ResetTimePoints();
    // Closes the frame-counting window once it has run for a full second.
    void UpdateFpsCounters();
    // Run-mode hook at the start of every due update. The engine runs in application mode
    // only, where it has nothing to do.
    void PerFrameSettingsHook();

    double GetDeltaUpdateMs() const { return _delta_update_ms; }
    double GetDeltaRenderMs() const { return _delta_render_ms; }
    double GetFixedUpdateLapseMs() const { return _fixed_update_lapse_ai_ms; }
    double GetUpdateLapseMs() const { return _update_lapse_ai_ms; }
    double GetRenderLapseMs() const { return _render_lapse_ai_ms; }
    double GetMaxUpdateDeltaMs() const { return _delta_update_ms_max; }
    int GetUpdateFPS() const { return _update_fps; }
    int GetRenderFPS() const { return _render_fps; }
    // The render rate currently set (0 when rendering is stopped).
    int GetRenderFPSSetting() const;

    // The clock all pacing reads; the frame loop measures its own waits with it too.
    int64_t NowNs() const { return _clock->NowNs(); }
    int64_t GetFixedUpdateTimePointNs() const { return _fixed_update_time_point_ns; }

private:
    // Milliseconds from a time point to now, truncated to whole microseconds.
    static double MsBetween(int64_t fromNs, int64_t toNs);

    const ISteadyClock* _clock;

    double _render_lapse_ai_ms = 0.0;
    double _update_lapse_ai_ms = 0.0;
    double _fixed_update_lapse_ai_ms = 0.0;
    int64_t _update_time_point_ns = 0;
    int64_t _fixed_update_time_point_ns = 0;
    int64_t _render_time_point_ns = 0;
    int64_t _counter_window_start_ns = 0;
    int _update_fps = 0;
    int _update_count = 0;
    int _render_fps = 0;
    int _render_count = 0;
    double _delta_update_ms_max = 1500.0;
    double _delta_update_ms = 0.0;
    double _delta_render_ms = 0.0;
};

} // namespace krw
