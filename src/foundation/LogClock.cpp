#include "foundation/LogClock.h"

#include "foundation/Helper.h"
#include "foundation/Log.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace krw {

namespace {
int64_t SteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

LogClock::LogClock(std::wstring_view label, float thresholdMs)
    : _labelWide(label), _thresholdMs(thresholdMs), _startNs(SteadyNowNs())
{
}

LogClock::LogClock(std::string_view utf8Label, float thresholdMs)
    : _labelNarrow(utf8Label), _thresholdMs(thresholdMs), _startNs(SteadyNowNs())
{
}

LogClock::~LogClock()
{
    // Whole microseconds, then milliseconds as a float.
    const int64_t elapsedUs = (SteadyNowNs() - _startNs) / 1000;
    const float elapsedMs = static_cast<float>(elapsedUs) / 1000.0f;
    // The log manager registers its route while it exists.
    if (elapsedMs < _thresholdMs || GetLogRoute() == nullptr)
        return;
    try
    {
        std::wostringstream thread;
        thread << std::this_thread::get_id();
        const std::wstring label = _labelNarrow.empty() ? _labelWide : NHelper::fromUtf8(_labelNarrow);
        Logf(LogType::Info, L"LogClockPassed: {:.2f}ms ({}, thread: {})", elapsedMs, label, thread.str());
    }
    catch (...)
    {
        // A destructor may run during unwinding; a failed report must not end the process.
    }
}

} // namespace krw
