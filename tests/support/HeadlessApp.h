#pragma once
// The application the core holds when there is no window: every window query answers with
// a window of the given size (1280 x 720 unless told otherwise) that is shown and has focus,
// window requests change nothing, and message boxes go nowhere. Tests, benchmarks and the
// fuzz entries derive from it where they need more (recording the boxes, for one).

#include "platform/MyAppAbstract.h"

#include <string>

namespace krwtest {

class HeadlessApp : public CoreApp::MyAppAbstract
{
public:
    explicit HeadlessApp(int runMode = 1, CoreMath::Vector2<int> windowSize = {1280, 720})
        : MyAppAbstract(runMode), _windowSize(windowSize)
    {
    }

    void Quit() override {}
    void setWindowTitle(const std::string&) override {}
    void setWindowSize(CoreMath::Vector2<int>) override {}
    CoreMath::Vector2<int> GetWindowSize() override { return _windowSize; }
    CoreMath::Vector2<int> GetWindowSizeUnscaled() override { return _windowSize; }
    void swapBuffers() override {}
    void setScreenMode(int, CoreMath::Vector2<int>) override {}
    void setCursor(bool) override {}
    bool IsWindowShown() override { return true; }
    bool HasInputFocus() override { return true; }
    void ShowNativeMessageBox(const std::string&, const std::string&) override {}
    void ShowNativeMessageBoxError(const std::string&) override {}
    void ShowFatalMessageBox(const std::string&) override {}

private:
    CoreMath::Vector2<int> _windowSize;
};

} // namespace krwtest
