#pragma once
// CoreApp::MyApp: the application object. It owns the window and the main loop, brings the
// engine up in a fixed order, turns the loop's tick and draw into the engine core's update
// and draw, feeds window and input events to the engine, and turns a request to close the
// window into the engine's close signal. It is also the engine's way to the window and the
// operating system (MyAppAbstract): sizes, title, icon, cursor, clipboard and message boxes.
//
// Everything here runs on the core thread (the thread that constructed it).

#include "platform/MyAppAbstract.h"
#include "platform/Sdl2Application.h"
#include "platform/TextInputEditor.h"

#include <optional>
#include <string>

namespace CoreApp {

class MyApp : public MyAppAbstract, public Sdl2Application
{
public:
    // Run mode 1 (application mode) starts the engine at once; when the start fails, the
    // fatal box has been shown and exec() returns 1 without a single tick. Run modes 2
    // and 4 create nothing: no window, no manager, no log.
    //
    // SIGINT, SIGTERM and SIGHUP close the engine as a closed window does when nothing holds
    // it open (exit code 0, the settings and the global save written), also while a message
    // box is open, which then goes away.
    MyApp(const Arguments& arguments, const int& runMode);
    ~MyApp() override;

    // The start-up; true when the engine is up and running. Runs at most once per process.
    bool Init(const Arguments& arguments);

    // ---- MyAppAbstract ---------------------------------------------------------------

    // Closes the engine (when it runs) and ends the main loop: exit code 0, or 1 after a
    // failed start.
    void Quit() override;
    bool SetAppIcon() override;
    void setWindowTitle(const std::string& utf8Title) override;
    // Resizes, centres the window on its display and logs the sizes.
    void setWindowSize(CoreMath::Vector2<int> size) override;
    bool setAppResolution(CoreMath::Vector2<int> size) override;
    CoreMath::Vector2<int> GetWindowSize() override;
    CoreMath::Vector2<int> GetWindowSizeUnscaled() override;
    void swapBuffers() override;
    void setScreenMode(int mode, CoreMath::Vector2<int> windowedSize) override;
    void setCursor(bool visible) override;
    void CopyToClipboard(const std::string& utf8Text) override;
    bool IsWindowShown() override;
    bool HasInputFocus() override;
    void ShowNativeMessageBox(const std::string& text, const std::string& title) override;
    void ShowNativeMessageBoxError(const std::string& text) override;
    void ShowFatalMessageBox(const std::string& text) override;

    // ---- Rules without a window (the handlers use them; so do the tests) --------------

    enum class BoxKind
    {
        Plain,
        Error,
        Fatal,
    };
    // "Kirrow System Message", "{title} - Kirrow", "Kirrow ERROR" or "Kirrow FATAL",
    // then " (", the version, ")" and ten blanks.
    static std::string MessageBoxTitle(BoxKind kind, const std::string& title);
    // Every backslash-n pair becomes a line break, and the last line is padded with blanks
    // to the title's length.
    static std::string MessageBoxText(const std::string& text, const std::string& boxTitle);
    // The start is to fail for want of a display: SDL_VIDEODRIVER is not set (null or
    // empty) and SDL fell back to a driver that shows no window (offscreen, dummy, evdev)
    // or to none at all (null). A driver the user asked for is the user's choice.
    static bool LacksADisplay(const char* requestedDriver, const char* driverInUse);

    // What the window-size policy does after the user resized a window: the size (window
    // units) to give the window, and whether it also becomes the stored window size.
    struct WindowResize
    {
        CoreMath::Vector2<int> size;
        bool store = false;
        friend bool operator==(const WindowResize&, const WindowResize&) = default;
    };
    // stored: the window size the game set (window units); actual: the size the window
    // now has (pixels); none when the window may stay as it is.
    static std::optional<WindowResize> ResizeAfterViewportChange(CoreMath::Vector2<int> stored,
                                                                 CoreMath::Vector2<int> actual, Vector2 dpiScaling,
                                                                 bool adjustable, bool freeRatio);
    // Each side divided by the scaling, truncated.
    static CoreMath::Vector2<int> UnscaledWindowSize(CoreMath::Vector2<int> windowSize, Vector2 dpiScaling);
    // Two window units larger than the display each way.
    static CoreMath::Vector2<int> FullScreenWindowSize(const DisplayMode& display, Vector2 dpiScaling);
    // The context the game's window asks for: OpenGL ES 3.0, 8-bit RGBA, a 24-bit depth
    // buffer, no stencil buffer, no multisampling, no sRGB.
    static GLConfiguration WindowGLConfiguration();

protected:
    void viewportEvent(ViewportEvent& event) override;
    void drawEvent() override;
    void tickEvent() override;
    void pointerPressEvent(PointerEvent& event) override;
    void pointerReleaseEvent(PointerEvent& event) override;
    void pointerMoveEvent(PointerMoveEvent& event) override;
    void scrollEvent(ScrollEvent& event) override;
    void keyPressEvent(KeyEvent& event) override;
    void keyReleaseEvent(KeyEvent& event) override;
    void textInputEvent(TextInputEvent& event) override;
    void StartTextInput() override { startTextInput(); }
    void textEditingEvent(TextEditingEvent& event) override;
    void exitEvent(ExitEvent& event) override;
    void anyEvent(SDL_Event& event) override;

    // What the window system answers and does, overridable so that tests can stand in
    // for a display.
    // Shows a box now (blocks until the user closes it); title and text are final. The
    // cause, when there is one, goes to stderr after the box's text and stays out of the box.
    virtual void showMessageBoxNow(const std::string& title, const std::string& text, const std::string& cause);
    virtual std::optional<DisplayMode> queryDesktopDisplayMode(std::string* error) const;
    // The window library's own resize (scaled by the DPI factor; no centring, no log).
    virtual void resizeWindow(CoreMath::Vector2<int> size);

private:
    // The fatal box of a start that fails. The box holds its text only; the cause, when
    // there is one, follows the box's text on stderr and in the log (unless the log has it
    // already as a line of its own). An open log takes the box too.
    enum class CauseLogged
    {
        No,
        Yes,
    };
    void ShowStartFailure(const std::string& text, const std::string& cause, CauseLogged causeLogged = CauseLogged::No);
    // The ordinary and the error box: suppressed, deferred or shown at once.
    void RequestNativeBox(BoxKind kind, const std::string& text, const std::string& title);
    // The process was asked to end: the engine closes in the next update, whatever the
    // script or a locked screen space would say to a closed window.
    void CloseOnSignal();

    krw::TextInputEditor _textInput;
    // Set when the start failed: the program then ends with exit code 1.
    bool _startFailed = false;
};

} // namespace CoreApp
