#pragma once
// CoreApp::MyAppAbstract: how the engine reaches the window and the operating system
// (quit, icon, title and sizes, application resolution, screen mode, cursor, clipboard,
// window state, native message boxes). The engine keeps a non-owning pointer to it in
// CoreMgr; the application object implements it over the window library.

#include "foundation/Vector.h"

#include <string>

namespace CoreApp {

class MyAppAbstract
{
public:
    explicit MyAppAbstract(int runMode_) : runMode(runMode_) {}
    virtual ~MyAppAbstract() = default;

    MyAppAbstract(const MyAppAbstract&) = delete;
    MyAppAbstract& operator=(const MyAppAbstract&) = delete;

    virtual void Quit() = 0;
    // Sets the window icon named by the settings; no icon is no failure.
    virtual bool SetAppIcon() { return true; }
    virtual void setWindowTitle(const std::string& utf8Title) = 0;
    // Size in window units (the window library applies the DPI scaling).
    virtual void setWindowSize(CoreMath::Vector2<int> size) = 0;
    // Sizes the camera and the render target to the application (design) resolution,
    // creating their managers the first time; false when the render target cannot be made.
    virtual bool setAppResolution(CoreMath::Vector2<int> size);
    virtual CoreMath::Vector2<int> GetWindowSize() = 0;
    virtual CoreMath::Vector2<int> GetWindowSizeUnscaled() = 0;
    virtual void swapBuffers() = 0;
    // Mode 1 is windowed at the given size; any other mode is full screen.
    virtual void setScreenMode(int mode, CoreMath::Vector2<int> windowedSize) = 0;
    virtual void setCursor(bool visible) = 0;
    virtual void CopyToClipboard(const std::string& utf8Text) {}
    // Switches the window's text input on, so typed text and composition reach the engine
    // (the key that ends the input switches it off again).
    virtual void StartTextInput() {}
    virtual bool IsWindowShown() = 0;
    virtual bool HasInputFocus() = 0;
    // The ordinary and the error box may be deferred to the end of the tick; the fatal box
    // is shown at once and returns when the user closes it. Texts are UTF-8.
    virtual void ShowNativeMessageBox(const std::string& text, const std::string& title) = 0;
    virtual void ShowNativeMessageBoxError(const std::string& text) = 0;
    virtual void ShowFatalMessageBox(const std::string& text) = 0;

    // The run mode the application was constructed with (1: application mode).
    int runMode;
};

} // namespace CoreApp
