#pragma once
// LogClock: a scope timer. Made on the stack at the start of a block, it writes one
// information line "LogClockPassed: <ms>ms (<label>, thread: <id>)" from its destructor
// when the block took at least the threshold (milliseconds), so every exit of the block
// is measured once. A threshold of 0 logs every run. Nothing is written while no log
// manager exists. Construction only copies the label (or keeps the means to make it) and reads the clock.

#include <cstdint>
#include <string>
#include <string_view>

namespace krw {

class LogClock
{
public:
    LogClock(std::wstring_view label, float thresholdMs);
    // Takes over a label built for the timer (fmt::format), saving a copy per block.
    LogClock(std::wstring&& label, float thresholdMs);
    LogClock(const wchar_t* label, float thresholdMs);
    LogClock(std::string_view utf8Label, float thresholdMs);
    // The label is made by makeLabel(context) only when the block took the threshold or
    // longer: for timers on paths run thousands of times a frame, whose label would cost
    // more than the timing. The context must outlive the timer.
    using LabelMaker = std::wstring (*)(const void* context);
    LogClock(LabelMaker makeLabel, const void* context, float thresholdMs);
    ~LogClock();

    LogClock(const LogClock&) = delete;
    LogClock& operator=(const LogClock&) = delete;

    // The clock every timer reads (the process steady clock), in nanoseconds.
    static int64_t NowNs();
    // What a timer with a label maker writes for a block that ran from startNs to endNs, for
    // a caller that reads the clock at the edges of its blocks itself: one reading then ends
    // a block and starts the next.
    static void ReportIfSlow(LabelMaker makeLabel, const void* context, float thresholdMs, int64_t startNs,
                             int64_t endNs) noexcept;


private:
    std::string _labelNarrow;
    std::wstring _labelWide;
    LabelMaker _makeLabel = nullptr;
    const void* _labelContext = nullptr;
    float _thresholdMs;
    int64_t _startNs;
};

} // namespace krw
