#include "support/LogCapture.h"

#include "foundation/Helper.h"

namespace krwtest {

LogCapture::LogCapture() { krw::SetLogSink(this); }
LogCapture::~LogCapture() { krw::SetLogSink(nullptr); }

void LogCapture::OnLog(krw::LogType type, const std::wstring& text)
{
    std::lock_guard lock(_mutex);
    _lines.push_back({type, text});
}

std::vector<LogCapture::Line> LogCapture::Lines() const
{
    std::lock_guard lock(_mutex);
    return _lines;
}

std::vector<std::wstring> LogCapture::Texts() const
{
    std::lock_guard lock(_mutex);
    std::vector<std::wstring> texts;
    for (const auto& line : _lines)
        texts.push_back(line.text);
    return texts;
}

bool LogCapture::Contains(std::wstring_view text) const { return Count(text) > 0; }

size_t LogCapture::Count(std::wstring_view text) const
{
    // A timing report quotes the label of what it timed (often a script line) and is only
    // written when that took long enough: it counts only in a search for timing reports,
    // which names the report or the frame around its label.
    constexpr std::wstring_view kTimingReport = L"LogClockPassed: ";
    const bool timing =
        text.starts_with(kTimingReport.substr(0, text.size())) || text.find(L", thread: ") != std::wstring_view::npos;
    std::lock_guard lock(_mutex);
    size_t n = 0;
    for (const auto& line : _lines)
        if ((timing || !line.text.starts_with(kTimingReport)) && line.text.find(text) != std::wstring::npos)
            ++n;
    return n;
}

testing::AssertionResult LogCapture::ErrorsLoggedIn(std::wstring_view text, std::wstring_view function) const
{
    const std::wstring location = L":" + std::wstring(function) + L")";
    std::lock_guard lock(_mutex);
    for (const auto& line : _lines)
        if (line.text.find(text) != std::wstring::npos &&
            (line.type != krw::LogType::Error || line.text.find(location) == std::wstring::npos))
            return testing::AssertionFailure() << "type " << static_cast<int>(line.type) << ": "
                                               << NHelper::toUtf8(line.text);
    return testing::AssertionSuccess();
}

void LogCapture::Clear()
{
    std::lock_guard lock(_mutex);
    _lines.clear();
}

} // namespace krwtest
