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

// The calling thread's id as the standard stream writes it, worked out once per thread:
// timers with a threshold of 0 report on every run, and a stream per report costs more
// than the rest of the report.
const std::wstring& ThisThreadIdText()
{
    thread_local const std::wstring text = [] {
        std::wostringstream id;
        id << std::this_thread::get_id();
        return id.str();
    }();
    return text;
}

} // namespace

LogClock::LogClock(std::wstring_view label, float thresholdMs)
    : _labelWide(label), _thresholdMs(thresholdMs), _startNs(SteadyNowNs())
{
}

LogClock::LogClock(std::wstring&& label, float thresholdMs)
    : _labelWide(std::move(label)), _thresholdMs(thresholdMs), _startNs(SteadyNowNs())
{
}

LogClock::LogClock(const wchar_t* label, float thresholdMs) : LogClock(std::wstring_view(label), thresholdMs) {}

LogClock::LogClock(std::string_view utf8Label, float thresholdMs)
    : _labelNarrow(utf8Label), _thresholdMs(thresholdMs), _startNs(SteadyNowNs())
{
}

LogClock::LogClock(LabelMaker makeLabel, const void* context, float thresholdMs)
    : _makeLabel(makeLabel), _labelContext(context), _thresholdMs(thresholdMs), _startNs(SteadyNowNs())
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
        if (_makeLabel)
            _labelWide = _makeLabel(_labelContext);
        // A wide label is formatted as it is; only a narrow one needs converting.
        if (_labelNarrow.empty())
            Logf(LogType::Info, L"LogClockPassed: {:.2f}ms ({}, thread: {})", elapsedMs, _labelWide,
                 ThisThreadIdText());
        else
            Logf(LogType::Info, L"LogClockPassed: {:.2f}ms ({}, thread: {})", elapsedMs,
                 NHelper::fromUtf8(_labelNarrow), ThisThreadIdText());
    }
    catch (...)
    {
        // A destructor may run during unwinding; a failed report must not end the process.
    }
}

int64_t LogClock::NowNs() { return SteadyNowNs(); }

void LogClock::ReportIfSlow(LabelMaker makeLabel, const void* context, float thresholdMs, int64_t startNs,
                            int64_t endNs) noexcept
{
    // Measured and written exactly as the destructor does it.
    const int64_t elapsedUs = (endNs - startNs) / 1000;
    const float elapsedMs = static_cast<float>(elapsedUs) / 1000.0f;
    if (elapsedMs < thresholdMs || GetLogRoute() == nullptr)
        return;
    try
    {
        Logf(LogType::Info, L"LogClockPassed: {:.2f}ms ({}, thread: {})", elapsedMs, makeLabel(context),
             ThisThreadIdText());
    }
    catch (...)
    {
        // Called while an exception leaves the block too: a failed report must not replace it.
    }
}

} // namespace krw
