#pragma once
// LogClock: a scope timer. Made on the stack at the start of a block, it writes one
// information line "LogClockPassed: <ms>ms (<label>, thread: <id>)" from its destructor
// when the block took at least the threshold (milliseconds), so every exit of the block
// is measured once. A threshold of 0 logs every run. Nothing is written while no log
// manager exists. Construction only copies the label and reads the clock.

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
    ~LogClock();

    LogClock(const LogClock&) = delete;
    LogClock& operator=(const LogClock&) = delete;

private:
    std::string _labelNarrow;
    std::wstring _labelWide;
    float _thresholdMs;
    int64_t _startNs;
};

} // namespace krw
