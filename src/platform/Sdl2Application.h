#pragma once
// The window, its OpenGL ES context and the main loop, over SDL 2. The application object
// derives from this class and overrides the event handlers it needs; everything here runs
// on the thread that constructed it (the core thread).
//
// One instance per process: it initialises SDL's video subsystem in its constructor and
// shuts SDL down in its destructor. While it lives, SIGINT, SIGTERM and SIGHUP are its own:
// they become an exit event in the next loop pass, they close every message box for good
// (krw::CloseMessageBoxes), so that a box cannot hold the loop off, and they set the stop
// request (krw::StopRequested) that long work on the core thread asks between its steps.
// When the process still runs a second after the first signal, a watchdog thread ends it
// with the exit code of a close after a signal (0); before that it calls the forced-exit
// writer, when one is set, if it can take the engine's state (krw::LongWorkScope) within
// 0.7 s more (within 4 s more after a signal that came once the start was complete: a slow
// frame holds the state, and the close after it writes), and otherwise writes nothing. Its
// line goes to the debugger output, which gets a bounded moment to reach stderr before the
// end. The constructing thread holds the engine's state while the instance lives.
//
// A lost connection to the X server (the server ended, say) ends the process the same way
// at once: the cause logged, the forced-exit writer called, exit code 0. A request the X
// server refuses is logged, and the program goes on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SDL_Window;
struct SDL_Surface;
struct SDL_Cursor;
union SDL_Event;

namespace krw {
struct RgbaImage;
}

namespace CoreApp {

class Sdl2Application
{
public:
    struct Vector2i
    {
        int x = 0;
        int y = 0;
        friend bool operator==(const Vector2i&, const Vector2i&) = default;
    };
    struct Vector2
    {
        float x = 0.0f;
        float y = 0.0f;
        friend bool operator==(const Vector2&, const Vector2&) = default;
    };

    // The program's arguments as main received them (UTF-8).
    struct Arguments
    {
        int argc = 0;
        char** argv = nullptr;
    };

    struct Configuration
    {
        std::string title = "Kirrow";
        // In window units. SDL turns 0 x 0 into 1 x 1; the game sizes the window later.
        Vector2i size{0, 0};
        // Multiplies sizes given in window units. X11 reports no scaling of its own, so
        // the default is (1, 1); a different value is for hosts and tests that want one.
        Vector2 dpiScaling{1.0f, 1.0f};
        bool resizable = false;
        bool borderless = false;
    };

    // OpenGL ES context: RGBA 8/8/8/8, depth 24, no stencil, no multisampling, no sRGB.
    struct GLConfiguration
    {
        int majorVersion = 3;
        int minorVersion = 0;
        int redBits = 8;
        int greenBits = 8;
        int blueBits = 8;
        int alphaBits = 8;
        int depthBits = 24;
        int stencilBits = 0;
        int samples = 0;
        bool srgbCapable = false;
    };

    enum class Pointer
    {
        MouseLeft,
        MouseMiddle,
        MouseRight,
        // Further mouse buttons and mouse events that SDL makes from touches.
        Other,
    };

    enum class Cursor
    {
        Arrow,
        Hidden,
    };

    struct DisplayMode
    {
        int width = 0;
        int height = 0;
        int refreshRate = 0;
    };

    // Input events start unaccepted; a handler accepts what it used.
    class InputEvent
    {
    public:
        bool isAccepted() const { return _accepted; }
        void setAccepted(bool accepted = true) { _accepted = accepted; }

    private:
        bool _accepted = false;
    };

    class PointerEvent : public InputEvent
    {
    public:
        PointerEvent(Pointer pointer, Vector2 position, int button, bool fromTouch)
            : _pointer(pointer), _position(position), _button(button), _fromTouch(fromTouch) {}
        Pointer pointer() const { return _pointer; }
        Vector2 position() const { return _position; }
        // SDL's button number (1 left, 2 middle, 3 right, 4 and 5 the side buttons).
        int button() const { return _button; }
        bool isFromTouch() const { return _fromTouch; }

    private:
        Pointer _pointer;
        Vector2 _position;
        int _button;
        bool _fromTouch;
    };

    class PointerMoveEvent : public InputEvent
    {
    public:
        PointerMoveEvent(Vector2 position, Vector2 relativePosition, bool fromTouch)
            : _position(position), _relativePosition(relativePosition), _fromTouch(fromTouch) {}
        Vector2 position() const { return _position; }
        Vector2 relativePosition() const { return _relativePosition; }
        bool isFromTouch() const { return _fromTouch; }

    private:
        Vector2 _position;
        Vector2 _relativePosition;
        bool _fromTouch;
    };

    class ScrollEvent : public InputEvent
    {
    public:
        explicit ScrollEvent(Vector2 offset) : _offset(offset) {}
        // Wheel steps, with fractions from precise wheels and touch pads; y > 0 is away
        // from the user.
        Vector2 offset() const { return _offset; }

    private:
        Vector2 _offset;
    };

    class KeyEvent : public InputEvent
    {
    public:
        KeyEvent(std::int32_t key, std::int32_t scanCode, std::uint16_t modifiers, bool repeated)
            : _key(key), _scanCode(scanCode), _modifiers(modifiers), _repeated(repeated) {}
        // SDL's key code (SDL_Keycode).
        std::int32_t key() const { return _key; }
        std::int32_t scanCode() const { return _scanCode; }
        // SDL's modifier bits (SDL_Keymod).
        std::uint16_t modifiers() const { return _modifiers; }
        bool isRepeated() const { return _repeated; }

    private:
        std::int32_t _key;
        std::int32_t _scanCode;
        std::uint16_t _modifiers;
        bool _repeated;
    };

    // Committed text, typed or chosen in an input method (UTF-8). The view lives as long
    // as the handler call.
    class TextInputEvent : public InputEvent
    {
    public:
        explicit TextInputEvent(std::string_view text) : _text(text) {}
        std::string_view text() const { return _text; }

    private:
        std::string_view _text;
    };

    // An input method's composition changed (UTF-8; empty when it was cancelled).
    class TextEditingEvent : public InputEvent
    {
    public:
        TextEditingEvent(std::string_view text, int start, int length)
            : _text(text), _start(start), _length(length) {}
        std::string_view text() const { return _text; }
        int start() const { return _start; }
        int length() const { return _length; }

    private:
        std::string_view _text;
        int _start;
        int _length;
    };

    class ViewportEvent
    {
    public:
        ViewportEvent(Vector2i windowSize, Vector2i framebufferSize, Vector2 dpiScaling)
            : _windowSize(windowSize), _framebufferSize(framebufferSize), _dpiScaling(dpiScaling) {}
        Vector2i windowSize() const { return _windowSize; }
        Vector2i framebufferSize() const { return _framebufferSize; }
        Vector2 dpiScaling() const { return _dpiScaling; }

    private:
        Vector2i _windowSize;
        Vector2i _framebufferSize;
        Vector2 _dpiScaling;
    };

    // The user closed the window or the process got SIGINT, SIGTERM or SIGHUP. The loop
    // ends only when the handler accepts it (the default handler does).
    class ExitEvent
    {
    public:
        explicit ExitEvent(bool fromSignal = false) : _fromSignal(fromSignal) {}
        // SIGINT, SIGTERM or SIGHUP, not the window.
        bool isFromSignal() const { return _fromSignal; }
        bool isAccepted() const { return _accepted; }
        void setAccepted(bool accepted = true) { _accepted = accepted; }

    private:
        bool _fromSignal;
        bool _accepted = false;
    };

    explicit Sdl2Application(const Arguments& arguments);
    virtual ~Sdl2Application();
    Sdl2Application(const Sdl2Application&) = delete;
    Sdl2Application& operator=(const Sdl2Application&) = delete;

    // Creates the window and its OpenGL ES context. False, with a logged warning, when
    // SDL could not start, a window exists already, or SDL or the driver refuses the
    // window or the context (also a context older than asked for). Nothing stays
    // created after a failure, so it may be tried again.
    bool tryCreate(const Configuration& configuration, const GLConfiguration& glConfiguration);
    bool isCreated() const { return _window != nullptr; }
    // Why the last tryCreate failed, as its warning said; empty after one that succeeded.
    const std::string& createFault() const { return _createFault; }

    // Runs the main loop until exit() is called (by a handler or an accepted exit
    // event), then answers the exit code. Returns at once when exit() was called before.
    int exec();
    // One loop pass: every pending event to its handler, then the exit event of a signal
    // that came (one for any number of them), tickEvent, then drawEvent when a redraw was
    // asked for. While a signal waits for its exit event, the pass neither sleeps before
    // it nor draws after the tick: the exit event comes in the next pass at once.
    bool mainLoopIteration();
    // Whether SIGINT, SIGTERM or SIGHUP came since the handler was installed.
    static bool signalReceived();
    // Sets the exit flag: the loop ends after the current pass.
    void exit(int exitCode = 0);
    bool isExitRequested() const { return _exitRequested; }
    // Asks for drawEvent in the current pass (or the next one, when called from drawEvent).
    void redraw() { _redrawRequested = true; }
    // Shortest time one loop pass takes, in milliseconds; 0 never sleeps.
    void setMinimalLoopPeriod(std::uint32_t milliseconds) { _minimalLoopPeriod = milliseconds; }

    SDL_Window* window() const { return _window; }
    Vector2i windowSize() const;
    Vector2i framebufferSize() const;
    Vector2 dpiScaling() const { return _dpiScaling; }
    // The size in window units, multiplied by the DPI scaling before it reaches SDL.
    void setWindowSize(Vector2i size);
    Vector2i windowPosition() const;
    void setWindowPosition(Vector2i position);
    // Centres the window on the display that holds most of it.
    void centerWindowOnItsDisplay();
    int windowDisplayIndex() const;
    // SDL's window flags (SDL_WindowFlags bits); 0 without a window.
    std::uint32_t windowFlags() const;
    bool isWindowMinimized() const;
    bool hasInputFocus() const;
    // Tells the window system only when the title changed.
    void setWindowTitle(const std::string& utf8Title);
    const std::string& windowTitle() const { return _title; }
    // The window's icon from decoded pixels; false without a window or pixels.
    bool setWindowIcon(const krw::RgbaImage& image);
    void swapBuffers();
    bool setSwapInterval(int interval);
    void setCursor(Cursor cursor);
    void startTextInput();
    void stopTextInput();
    bool isTextInputActive() const;
    bool setClipboardText(const std::string& utf8Text);
    // The desktop mode of the display that holds the window. Without an answer,
    // error (when given) receives SDL's reason.
    std::optional<DisplayMode> desktopDisplayMode(std::string* error = nullptr) const;

    // What the exit watchdog, and a lost display, call holding the engine's state before they
    // end the process: it writes what a close would write. Null writes nothing.
    static void setForcedExitWriter(void (*writer)());
    // Where the cause of a display lost during the start goes: the log while this answers
    // true, stderr otherwise (no log yet, or one that never opened). Null: stderr.
    static void setLogOpenQuery(bool (*logOpen)());
    // The descriptor of the log's file, or -1 while there is none: where the cause of a
    // display lost while the window is made goes besides stderr, written as it stands (the
    // loss then shows in a fault, whose handler can use nothing else). Null: stderr only.
    static void setLogFileQuery(int (*logFile)());
    // Where the exit watchdog's last line goes besides stderr: the log's file, when it takes
    // the line at once (true); the watchdog never waits for it. Null: stderr only.
    static void setWatchdogLineWriter(bool (*writeLine)(std::string_view line));
    // The start is complete: a display lost from now on ends the program as a close after
    // SIGTERM does (exit code 0, the close's writes); before, as a failed start (exit code 1).
    // The exit watchdog waits longer for the state after a signal from now on (see above).
    static void markStartComplete();

    // A surface over the image's pixels (not a copy) in SDL's matching format; free it
    // with SDL_FreeSurface while the image still lives. Null for an empty image.
    static SDL_Surface* createRgbaSurface(const krw::RgbaImage& image);

protected:
    virtual void viewportEvent(ViewportEvent& event) {}
    virtual void drawEvent() = 0;
    virtual void tickEvent() {}
    virtual void pointerPressEvent(PointerEvent& event) {}
    virtual void pointerReleaseEvent(PointerEvent& event) {}
    virtual void pointerMoveEvent(PointerMoveEvent& event) {}
    virtual void scrollEvent(ScrollEvent& event) {}
    virtual void keyPressEvent(KeyEvent& event) {}
    virtual void keyReleaseEvent(KeyEvent& event) {}
    virtual void textInputEvent(TextInputEvent& event) {}
    virtual void textEditingEvent(TextEditingEvent& event) {}
    virtual void exitEvent(ExitEvent& event) { event.setAccepted(); }
    // Every event, after its own handler (if it has one).
    virtual void anyEvent(SDL_Event& event) {}

private:
    void dispatchEvent(SDL_Event& event);
    void destroyWindow();

    bool _sdlStarted = false;
    SDL_Window* _window = nullptr;
    void* _glContext = nullptr;
    SDL_Cursor* _arrowCursor = nullptr;
    Vector2 _dpiScaling{1.0f, 1.0f};
    std::string _title;
    std::string _createFault;
    std::uint32_t _minimalLoopPeriod = 0;
    bool _redrawRequested = true;
    bool _exitRequested = false;
    int _exitCode = 0;
};

} // namespace CoreApp
