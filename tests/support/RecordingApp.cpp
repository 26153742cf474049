/*
 * Appends the text of each message box to a list of its kind under one mutex, and hands out copies
 * of the lists, so a test can read them while another thread reports.
 */
#include "support/RecordingApp.h"

#include "core/CoreMgr.h"

namespace krwtest {

void RecordingApp::ShowNativeMessageBox(const std::string& text, const std::string& title)
{
    std::lock_guard lock(_mutex);
    _plain.push_back(text);
    _plainTitles.push_back(title);
}

void RecordingApp::ShowNativeMessageBoxError(const std::string& text)
{
    std::lock_guard lock(_mutex);
    _error.push_back(text);
}

void RecordingApp::ShowFatalMessageBox(const std::string& text)
{
    // The callback runs before the lock is taken, so it may call FatalBoxes() without deadlocking;
    // the list does not hold this text yet.
    if (onFatalBox)
        onFatalBox(text);
    std::lock_guard lock(_mutex);
    _fatal.push_back(text);
}

std::vector<std::string> RecordingApp::PlainBoxes() const
{
    std::lock_guard lock(_mutex);
    return _plain;
}

std::vector<std::string> RecordingApp::PlainBoxTitles() const
{
    std::lock_guard lock(_mutex);
    return _plainTitles;
}

std::vector<std::string> RecordingApp::ErrorBoxes() const
{
    std::lock_guard lock(_mutex);
    return _error;
}

std::vector<std::string> RecordingApp::FatalBoxes() const
{
    std::lock_guard lock(_mutex);
    return _fatal;
}

ScopedCore::ScopedCore(CoreApp::MyAppAbstract& app)
{
    krw::CoreMgr::CreateInstance(&app);
}

ScopedCore::~ScopedCore()
{
    krw::CoreMgr::DestroyInstance();
}

} // namespace krwtest
