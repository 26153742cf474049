// MyApp: the engine's way to the window and the operating system (MyAppAbstract).

#include "platform/MyApp.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/CoreVersion.h"
#include "core/EventFunctionQueues.h"
#include "platform/MessageBox.h"
#include "core/VNLayerMgr.h"
#include "buffers/ImageDecoder.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "foundation/StopRequest.h"
#include "input/InputMgr.h"
#include "resources/LogMgr.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "resources/XmlFile.h"

#include <SDL.h>

#include <cmath>

namespace CoreApp {

namespace {

constexpr const char* kSettingsFileName = "settings.xml";

// The names of the deferred ordinary and error boxes in the immediate queue.
constexpr const wchar_t* kPlainBoxName = L"ShowNativeMessageBox";
constexpr const wchar_t* kErrorBoxName = L"ShowNativeMessageBoxError";

} // namespace

// ---- Rules without a window ----------------------------------------------------------

std::string MyApp::MessageBoxTitle(BoxKind kind, const std::string& title)
{
    std::string base;
    switch (kind)
    {
    case BoxKind::Plain:
        base = title.empty() ? std::string("Kirrow System Message") : fmt::format("{} - Kirrow", title);
        break;
    case BoxKind::Error:
        base = "Kirrow ERROR";
        break;
    case BoxKind::Fatal:
        base = "Kirrow FATAL";
        break;
    }
    return base + " (" + krw::GetCoreVersion() + ")          ";
}

std::string MyApp::MessageBoxText(const std::string& text, const std::string& boxTitle)
{
    return NHelper::padLastLine(NHelper::strReplaceAll(text, "\\n", "\n"), boxTitle);
}

bool MyApp::LacksADisplay(const char* requestedDriver, const char* driverInUse)
{
    if (requestedDriver && *requestedDriver)
        return false;
    if (!driverInUse)
        return true;
    const std::string_view driver(driverInUse);
    return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

std::optional<MyApp::WindowResize> MyApp::ResizeAfterViewportChange(CoreMath::Vector2<int> stored,
                                                                    CoreMath::Vector2<int> actual,
                                                                    Vector2 dpiScaling, bool adjustable,
                                                                    bool freeRatio)
{
    const Vector2 d = dpiScaling;
    // The size the window is expected to have, in pixels.
    const CoreMath::Vector2<int> expected{static_cast<int>(static_cast<float>(stored.x) * d.x),
                                          static_cast<int>(static_cast<float>(stored.y) * d.y)};
    if (!adjustable)
    {
        if (actual == expected)
            return std::nullopt;
        return WindowResize{stored, false};
    }
    if (freeRatio)
    {
        const CoreMath::Vector2<int> size{static_cast<int>(static_cast<float>(actual.x) / d.x),
                                          static_cast<int>(static_cast<float>(actual.y) / d.y)};
        return WindowResize{size, true};
    }
    // Held to the ratio of the previous size. A previous size of zero width or height (the
    // game has not sized the window yet) has no ratio: the division gives infinity or NaN,
    // whose conversion to a window size is undefined (a height of -2147483648 stored as
    // the window's size), so the window is left as the user made it.
    if (expected.x == 0 || expected.y == 0)
        return std::nullopt;
    const float ratioHeightPerWidth = static_cast<float>(expected.y) / static_cast<float>(expected.x);
    const float ratioWidthPerHeight = static_cast<float>(expected.x) / static_cast<float>(expected.y);
    if (actual.x != expected.x)
    {
        // The user dragged the width; the height follows.
        const float height = static_cast<float>(actual.x) * ratioHeightPerWidth;
        if (height == static_cast<float>(actual.y))
            return std::nullopt;
        return WindowResize{{static_cast<int>(static_cast<float>(actual.x) / d.x), static_cast<int>(height / d.y)},
                            true};
    }
    if (actual.y == expected.y)
        return std::nullopt;
    const float width = static_cast<float>(actual.y) * ratioWidthPerHeight;
    if (width == static_cast<float>(expected.x))
        return std::nullopt;
    return WindowResize{{static_cast<int>(width / d.x), static_cast<int>(static_cast<float>(actual.y) / d.y)}, true};
}

CoreMath::Vector2<int> MyApp::UnscaledWindowSize(CoreMath::Vector2<int> windowSize, Vector2 dpiScaling)
{
    return {static_cast<int>(static_cast<float>(windowSize.x) / dpiScaling.x),
            static_cast<int>(static_cast<float>(windowSize.y) / dpiScaling.y)};
}

CoreMath::Vector2<int> MyApp::FullScreenWindowSize(const DisplayMode& display, Vector2 dpiScaling)
{
    return {static_cast<int>(static_cast<float>(display.width) / dpiScaling.x + 2.0f),
            static_cast<int>(static_cast<float>(display.height) / dpiScaling.y + 2.0f)};
}

// ---- The window ----------------------------------------------------------------------

bool MyApp::SetAppIcon()
{
    if (krw::CoreHelper::CoreVars().runMode != 1)
        return true;
    const std::wstring iconName = krw::NHelperXML::getOrAddAttribute_fromConfigSetting(L"Icon");
    if (iconName.empty())
        return true;
    if (!krw::CStreamLoadMgr::Exists())
        return false;

    const krw::NFilepath path(L"Images/" + iconName);
    const std::string pathText = NHelper::toUtf8(path.filepath_from_krw_top());
    const std::shared_ptr<krw::NStream> stream =
        krw::CStreamLoadMgr::GetInstance().get_stream(path, krw::LIFETIME_DEFAULT, krw::CStreamLoadMgr::PATH_DATA_DIR);
    if (!stream)
    {
        ShowStartFailure(fmt::format("setAppIcon: get icon file: '{}' failed (set in: {})", pathText, kSettingsFileName),
                         {});
        return false;
    }
    std::string reason;
    const std::optional<krw::RgbaImage> image = krw::ImageDecoder::Decode(stream->data(), &reason);
    if (!image)
    {
        ShowStartFailure(
            fmt::format("setAppIcon: importer->openData failed for {} (set in: {})", pathText, kSettingsFileName),
            reason);
        return false;
    }
    // What SDL says after a failure is then this failure's.
    SDL_ClearError();
    if (!setWindowIcon(*image))
    {
        ShowStartFailure(
            fmt::format("setAppIcon: importer->image2D failed for {} (set in: {})", pathText, kSettingsFileName),
            SDL_GetError());
        return false;
    }
    return true;
}

void MyApp::setWindowTitle(const std::string& utf8Title)
{
    Sdl2Application::setWindowTitle(utf8Title);
}

void MyApp::setWindowSize(CoreMath::Vector2<int> size)
{
    resizeWindow(size);
    centerWindowOnItsDisplay();
    const Vector2i window = windowSize();
    const Vector2i framebuffer = framebufferSize();
    krw::Logf(krw::LogType::Info, L"twcore size: setWindowSize. window size: ({}, {}). framebuffer size: ({}, {})",
              window.x, window.y, framebuffer.x, framebuffer.y);
}

void MyApp::resizeWindow(CoreMath::Vector2<int> size)
{
    Sdl2Application::setWindowSize({size.x, size.y});
}

bool MyApp::setAppResolution(CoreMath::Vector2<int> size)
{
    // The base's answer is passed on, where true would do: a game started without its
    // render target reports the missing target as a failed check in every frame it draws,
    // a fatal box each frame. A refused target fails the start instead.
    const bool result = MyAppAbstract::setAppResolution(size);
    const Vector2i window = windowSize();
    const Vector2i framebuffer = framebufferSize();
    krw::Logf(krw::LogType::Info,
              L"twcore size: setAppResolution. size:({}, {}). window size: ({}, {}). framebuffer size: ({}, {})",
              size.x, size.y, window.x, window.y, framebuffer.x, framebuffer.y);
    return result;
}

CoreMath::Vector2<int> MyApp::GetWindowSize()
{
    const Vector2i size = windowSize();
    return {size.x, size.y};
}

CoreMath::Vector2<int> MyApp::GetWindowSizeUnscaled()
{
    return UnscaledWindowSize(GetWindowSize(), dpiScaling());
}

void MyApp::swapBuffers()
{
    Sdl2Application::swapBuffers();
}

std::optional<Sdl2Application::DisplayMode> MyApp::queryDesktopDisplayMode(std::string* error) const
{
    return desktopDisplayMode(error);
}

void MyApp::setScreenMode(int mode, CoreMath::Vector2<int> windowedSize)
{
    if (mode == 1)
    {
        setWindowSize(windowedSize);
        return;
    }
    std::string error;
    const std::optional<DisplayMode> display = queryDesktopDisplayMode(&error);
    if (!display)
    {
        krw::Log(krw::LogType::Error,
                 KRW_WITH_LOCATION(fmt::format(L"SDL_GetDesktopDisplayMode failed: {}", NHelper::fromUtf8(error))));
        return;
    }
    setWindowSize(FullScreenWindowSize(*display, dpiScaling()));
}

void MyApp::setCursor(bool visible)
{
    Sdl2Application::setCursor(visible ? Cursor::Arrow : Cursor::Hidden);
}

void MyApp::CopyToClipboard(const std::string& utf8Text)
{
    const krw::CoreVars& vars = krw::CoreHelper::CoreVars();
    if (vars.runMode != 1 || !vars.copy_dialogue_to_clipboard)
        return;
    setClipboardText(utf8Text);
}

bool MyApp::IsWindowShown()
{
    return (windowFlags() & SDL_WINDOW_MINIMIZED) == 0;
}

bool MyApp::HasInputFocus()
{
    return hasInputFocus();
}

// ---- Message boxes -------------------------------------------------------------------

void MyApp::showMessageBoxNow(const std::string& title, const std::string& text, const std::string& cause)
{
    krw::ShowMessageBox(title, text, window(), cause);
}

void MyApp::ShowFatalMessageBox(const std::string& text)
{
    const std::string title = MessageBoxTitle(BoxKind::Fatal, {});
    showMessageBoxNow(title, MessageBoxText(text, title), {});
}

void MyApp::ShowStartFailure(const std::string& text, const std::string& cause, CauseLogged causeLogged)
{
    // Once the program is asked to end, long reads give up half way: what then fails for
    // want of one is no fault of the game, and a box naming it gave a false cause.
    if (krw::GivenUpForStop())
    {
        krw::LogNarrow(krw::LogType::Info, "the start was stopped: the program is ending");
        return;
    }
    const std::string title = MessageBoxTitle(BoxKind::Fatal, {});
    const std::string box = MessageBoxText(text, title);
    // A log line may end with its line feed; the note on stderr does not.
    const std::string causeLine = cause.substr(0, cause.find_last_not_of('\n') + 1);
    if (krw::CLogMgr::Exists() && krw::CLogMgr::GetInstance().IsOpen())
    {
        // Without the blanks that pad the box to its title.
        const auto unpadded = [](const std::string& line) { return line.substr(0, line.find_last_not_of(' ') + 1); };
        std::string logged = unpadded(title) + "\n" + unpadded(box);
        if (!causeLine.empty() && causeLogged == CauseLogged::No)
            logged += "\n" + causeLine;
        // The box's line waits for its write, which drops the lines still queued before it:
        // the cause the failed step logged (SDL's, say) was lost from the log. They go first.
        krw::CLogMgr::GetInstance().WaitUntilWritten();
        krw::LogNarrow(krw::LogType::Info, logged, true);
    }
    showMessageBoxNow(title, box, causeLine);
}

void MyApp::ShowNativeMessageBox(const std::string& text, const std::string& title)
{
    RequestNativeBox(BoxKind::Plain, text, title);
}

void MyApp::ShowNativeMessageBoxError(const std::string& text)
{
    RequestNativeBox(BoxKind::Error, text, {});
}

void MyApp::RequestNativeBox(BoxKind kind, const std::string& text, const std::string& title)
{
    const bool coreExists = krw::CoreMgr::Exists();
    // During start-up (no core yet) a box is always shown.
    if (coreExists)
    {
        const krw::NHelperXML::ConfigNode settings = krw::NHelperXML::getConfigSettings();
        if (settings.node.attribute("disallowPopups").as_bool(false))
        {
            if (krw::CVNLayerMgr::Exists())
                krw::CVNLayerMgr::GetInstance().TriggerEvent(L"disallow_popups", 1);
            return;
        }
    }

    auto show = [this, kind, text, title]() {
        const std::string boxTitle = MessageBoxTitle(kind, title);
        showMessageBoxNow(boxTitle, MessageBoxText(text, boxTitle), {});
        // Keys held when the box opened never saw their release; triggers queued meanwhile
        // belong to a moment that has passed.
        if (krw::CoreMgr::Exists())
            krw::CoreMgr::GetInstance().ClearEventFunctionsOfTypes({krw::EventFunctionType::KeyTrigger});
        if (krw::CInputMgr::Exists())
            krw::CInputMgr::GetInstance().ReleaseAllKeys();
    };
    if (!coreExists)
    {
        show();
        return;
    }
    // Shown at the end of the tick, never in the middle of a command, an update or a render.
    const bool plain = kind == BoxKind::Plain;
    krw::CoreMgr::GetInstance().PushEventFunction_Immediate(
        krw::EventFunction::Generic(plain ? kPlainBoxName : kErrorBoxName, std::move(show)),
        plain ? krw::EventPushMode::Merge : krw::EventPushMode::Append);
}

} // namespace CoreApp
