#pragma once
// Takes the failed checks reported while it lives, in place of a log manager (which would
// show the fatal box). Log lines then go nowhere but to a LogCapture.
//
//   krwtest::FailedCheckRecorder checks;
//   ... checks.Texts()

#include "foundation/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace krwtest {

class FailedCheckRecorder : public krw::ILogRoute
{
public:
    FailedCheckRecorder();
    ~FailedCheckRecorder() override;
    FailedCheckRecorder(const FailedCheckRecorder&) = delete;
    FailedCheckRecorder& operator=(const FailedCheckRecorder&) = delete;

    void LogActual(const std::wstring& text, krw::LogType type, bool wait) override {}
    void LogFailedCheck(const std::wstring& text) override;
    std::vector<std::wstring> Texts() const;
    void Clear();

private:
    mutable std::mutex _mutex;
    std::vector<std::wstring> _texts;
};

} // namespace krwtest
