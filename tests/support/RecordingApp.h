#pragma once
// An application interface for tests: records every message box instead of showing it,
// and a scope that makes a CoreMgr around it.
//
//   krwtest::RecordingApp app;
//   krwtest::ScopedCore core(app);      // CoreMgr exists while core lives
//   ... app.ErrorBoxes(), app.FatalBoxes()

#include "platform/MyAppAbstract.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace krwtest {

class RecordingApp : public CoreApp::MyAppAbstract
{
public:
    explicit RecordingApp(int runMode = 1) : MyAppAbstract(runMode) {}

    void Quit() override {}
    void setWindowTitle(const std::string&) override {}
    void setWindowSize(CoreMath::Vector2<int>) override {}
    CoreMath::Vector2<int> GetWindowSize() override { return {}; }
    CoreMath::Vector2<int> GetWindowSizeUnscaled() override { return {}; }
    void swapBuffers() override {}
    void setScreenMode(int, CoreMath::Vector2<int>) override {}
    void setCursor(bool) override {}
    bool IsWindowShown() override { return true; }
    bool HasInputFocus() override { return true; }

    void ShowNativeMessageBox(const std::string& text, const std::string& title) override;
    void ShowNativeMessageBoxError(const std::string& text) override;
    void ShowFatalMessageBox(const std::string& text) override;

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
