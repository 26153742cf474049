#pragma once
// An application interface for tests: records every message box instead of showing it,
// and a scope that makes a CoreMgr around it.
//
//   krwtest::RecordingApp app;
//   krwtest::ScopedCore core(app);      // CoreMgr exists while core lives
//   ... app.ErrorBoxes(), app.FatalBoxes()

#include "support/HeadlessApp.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace krwtest {

// Its window has no size (0 x 0).
class RecordingApp : public HeadlessApp
{
public:
    explicit RecordingApp(int runMode = 1) : HeadlessApp(runMode, {0, 0}) {}

    void ShowNativeMessageBox(const std::string& text, const std::string& title) override;
    void ShowNativeMessageBoxError(const std::string& text) override;
    void ShowFatalMessageBox(const std::string& text) override;

    void StartTextInput() override { ++textInputStarts; }
    int textInputStarts = 0;

    // Every text offered to the clipboard, in order (the run-mode and setting checks are
    // the real application's).
    void CopyToClipboard(const std::string& utf8Text) override { clipboard.push_back(utf8Text); }
    std::vector<std::string> clipboard;

    std::vector<std::string> PlainBoxes() const;
    // The titles of the plain boxes, in the same order.
    std::vector<std::string> PlainBoxTitles() const;
    std::vector<std::string> ErrorBoxes() const;
    std::vector<std::string> FatalBoxes() const;

    // Runs inside ShowFatalMessageBox, while the "user" looks at the box.
    std::function<void(const std::string&)> onFatalBox;

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _plain;
    std::vector<std::string> _plainTitles;
    std::vector<std::string> _error;
    std::vector<std::string> _fatal;
};

// Creates the CoreMgr singleton on the application and destroys it at the end of the scope.
class ScopedCore
{
public:
    explicit ScopedCore(CoreApp::MyAppAbstract& app);
    ~ScopedCore();
    ScopedCore(const ScopedCore&) = delete;
    ScopedCore& operator=(const ScopedCore&) = delete;
};

} // namespace krwtest
