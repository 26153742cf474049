#pragma once
// Captures every line handed to the log entry point while it lives.

#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace krwtest {

class LogCapture : public krw::ILogSink
{
public:
    struct Line
    {
        krw::LogType type;
        std::wstring text;
    };

    LogCapture();
    ~LogCapture() override;

    void OnLog(krw::LogType type, const std::wstring& text) override;

    std::vector<Line> Lines() const;
    std::vector<std::wstring> Texts() const;
    // True when some line contains the text. Timing reports, written or not with the machine's
    // speed, count only for a text that begins like one or holds the ", thread: " of one.
    bool Contains(std::wstring_view text) const;
    size_t Count(std::wstring_view text) const;
    // Whether every line that contains the text is an error logged in the named function
    // (its location ends in ":function)"); a failure quotes the first line that is not.
    testing::AssertionResult ErrorsLoggedIn(std::wstring_view text, std::wstring_view function) const;
    void Clear();

private:
    mutable std::mutex _mutex;
    std::vector<Line> _lines;
};

} // namespace krwtest
