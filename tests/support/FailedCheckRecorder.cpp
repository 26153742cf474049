/*
 * Registers itself as the log route and keeps failed-check texts behind a mutex, so checks may
 * arrive from several threads.
 */
#include "support/FailedCheckRecorder.h"

namespace krwtest {

FailedCheckRecorder::FailedCheckRecorder() { krw::SetLogRoute(this); }
FailedCheckRecorder::~FailedCheckRecorder() { krw::SetLogRoute(nullptr); }

void FailedCheckRecorder::LogFailedCheck(const std::wstring& text)
{
    std::lock_guard lock(_mutex);
    _texts.push_back(text);
}

std::vector<std::wstring> FailedCheckRecorder::Texts() const
{
    std::lock_guard lock(_mutex);
    // The copy is made before the lock is released.
    return _texts;
}

void FailedCheckRecorder::Clear()
{
    std::lock_guard lock(_mutex);
    _texts.clear();
}

} // namespace krwtest
