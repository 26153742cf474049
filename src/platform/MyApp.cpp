// MyApp: construction, start-up, the loop's tick and draw, and closing.

#include "platform/MyApp.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/CoreMgr_forcedEnd.h"
#include "platform/CrashHandler.h"
#include "core/VNLayerMgr.h"
#include "commands/ParseInfo.h"
#include "commands/script/CmdHandlerSystem.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/LibraryOutput.h"
#include "foundation/Log.h"
#include "foundation/StopRequest.h"
#include "resources/LogMgr.h"
#include "resources/StreamLoadMgr.h"
#include "resources/XmlFile.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace CoreApp {

namespace {

// A window setting counts as true only when it is one of these words exactly.
bool IsTrueWord(const std::wstring& value)
{
    return value == L"true" || value == L"True";
}

void LogInfo(const std::wstring& text)
{
    krw::Log(krw::LogType::Info, text);
}

// The box of a start that gets no window (none can be made, or there is no display).
constexpr const char* kWindowFailedText = "tryCreate window failed: most likely graphics card too old.";

// The box of a start without usable settings.
std::string NoSettingsText(krw::CStreamLoadMgr& loader)
{
    return fmt::format("settings.xml file does not exist, exiting application. (read directory: {})",
                       NHelper::toUtf8(loader.GetReadDirectory()));
}

// The writes of the exit watchdog and of a lost display: what a close after a signal writes.
void WriteBeforeForcedExit()
{
    krw::WriteBeforeForcedEnd();
}

bool LogIsOpen()
{
    return krw::CLogMgr::Exists() && krw::CLogMgr::GetInstance().IsOpen();
}

int LogFileDescriptor()
{
    return LogIsOpen() ? krw::CLogMgr::GetInstance().FileDescriptor() : -1;
}

} // namespace

MyApp::MyApp(const Arguments& arguments, const int& runMode)
    : MyAppAbstract(runMode), Sdl2Application(arguments)
{
    BT_InstallSehFilter();
    BT_SetAppName("Kirrow");
    BT_SetFlags(1);
    BT_SetDumpType(0x41);
    BT_SetSupportURL("");
    setForcedExitWriter(&WriteBeforeForcedExit);
    setLogOpenQuery(&LogIsOpen);
    setLogFileQuery(&LogFileDescriptor);
    setWatchdogLineWriter(&krw::CLogMgr::WriteLineAtOnce);

    // Text input is on only while a script waits for typed text.
    stopTextInput();
    krw::CoreHelper::CoreVars().runMode = runMode;
    // Run modes 2 and 4 leave the start to whoever owns the object.
    if (runMode == 2 || runMode == 4)
        return;
    if (!Init(arguments))
    {
        // A start that failed for a long read given up when the program was asked to end
        // did not fail on its own: it ends as the close that was asked for, exit code 0.
        _startFailed = !krw::GivenUpForStop();
        Quit();
    }
}

MyApp::GLConfiguration MyApp::WindowGLConfiguration()
{
    GLConfiguration configuration;
    configuration.majorVersion = 3;
    configuration.minorVersion = 0;
    configuration.redBits = configuration.greenBits = configuration.blueBits = configuration.alphaBits = 8;
    configuration.depthBits = 24;
    configuration.stencilBits = 0;
    configuration.samples = 0;
    configuration.srgbCapable = false;
    return configuration;
}

// The managers belong to the engine core (closed by CloseEngine) and to their singletons
// (deleted at process exit); only the window goes with the application.
MyApp::~MyApp()
{
    setForcedExitWriter(nullptr);
    setLogOpenQuery(nullptr);
    setLogFileQuery(nullptr);
    setWatchdogLineWriter(nullptr);
}

bool MyApp::Init(const Arguments& arguments)
{
    static bool s_started = false;
    if (s_started)
    {
        KRW_FAILED_CHECK("!s_started", "");
        return false;
    }
    s_started = true;

    for (int i = 0; i < arguments.argc; ++i)
        std::printf("argv%d: %s\n", i, arguments.argv[i] ? arguments.argv[i] : "");
    std::fflush(stdout);

    if (!krw::CStreamLoadMgr::Exists())
    {
        krw::CStreamLoadMgr& loader = krw::CStreamLoadMgr::CreateInstance();
        if (!loader.Init(L"", L""))
        {
            ShowStartFailure("CStreamLoadMgr init failed, most likely non-writeable directory. exiting application",
                             loader.StartFault());
            return false;
        }
    }
    krw::CStreamLoadMgr& loader = krw::CStreamLoadMgr::GetInstance();
    // From here on a crash leaves its report beside the log.
    krw::CrashHandler::SetReportDirectory(NHelper::toUtf8(loader.GetWriteDirectory()));

    if (!krw::CLogMgr::Exists())
        krw::CLogMgr::CreateInstance(loader);

    SDL_version compiled;
    SDL_VERSION(&compiled);
    SDL_version linked;
    SDL_GetVersion(&linked);
    krw::Logf(krw::LogType::Info, L"extern compiled: {}.{}.{}", compiled.major, compiled.minor, compiled.patch);
    krw::Logf(krw::LogType::Info, L"extern linked: {}.{}.{}", linked.major, linked.minor, linked.patch);
    const int systemRamMb = SDL_GetSystemRAM();
    krw::Logf(krw::LogType::Info, L"system RAM: {} mbs\n", systemRamMb);
    const char* videoDriver = SDL_GetCurrentVideoDriver();
    if (LacksADisplay(std::getenv("SDL_VIDEODRIVER"), videoDriver))
    {
        // A terminal over SSH, say: the game would run with its window nowhere.
        const auto shown = [](const char* name) {
            const char* value = std::getenv(name);
            return value && *value ? fmt::format("'{}'", value) : std::string("not set");
        };
        // The window's own box: there is no window to be had; the cause, on stderr and in
        // the log, says why.
        const std::string cause = fmt::format(
            "no display could be opened (DISPLAY: {}, WAYLAND_DISPLAY: {}), so there is no window to show the "
            "game in. To run without a window, set SDL_VIDEODRIVER=offscreen.",
            shown("DISPLAY"), shown("WAYLAND_DISPLAY"));
        ShowStartFailure(kWindowFailedText, cause);
        return false;
    }

    LogInfo(L"checking ConfigFileExists");
    std::string settingsFile;
    const krw::NHelperXML::XmlLoadResult settings = krw::NHelperXML::CheckConfigFile(&settingsFile);
    if (!settings)
    {
        // A file that is there but does not load is left as it is; its fault goes with the box.
        const std::string fault =
            settings.status == krw::NHelperXML::XmlLoadStatus::Missing ? std::string() : settings.Describe(settingsFile);
        ShowStartFailure(NoSettingsText(loader), fault);
        return false;
    }

    using krw::NHelperXML::getOrAddAttribute_fromConfigSetting;
    const bool adjustable = IsTrueWord(getOrAddAttribute_fromConfigSetting(L"WindowSizeAdjustable"));
    const bool allowFreeRatio = IsTrueWord(getOrAddAttribute_fromConfigSetting(L"WindowSizeAllowFreeRatio"));
    const bool borderless = IsTrueWord(getOrAddAttribute_fromConfigSetting(L"WindowBorderless"));

    Configuration configuration;
    configuration.title = "Kirrow";
    configuration.size = {0, 0};
    configuration.resizable = adjustable;
    configuration.borderless = borderless;
    if (!tryCreate(configuration, WindowGLConfiguration()))
    {
        ShowStartFailure(kWindowFailedText, createFault(), CauseLogged::Yes);
        return false;
    }

    char* basePath = SDL_GetBasePath();
    krw::Logf(krw::LogType::Info, L"path: {}", NHelper::fromUtf8(basePath ? basePath : ""));
    SDL_free(basePath);

    const Vector2i initialWindow = windowSize();
    const Vector2i initialFramebuffer = framebufferSize();
    krw::LibraryOutput::PrintLine(krw::LibraryOutput::Stream::Debug,
                                  fmt::format("Initial sizes. window: Vector({}, {}) framebuffer: Vector({}, {})",
                                              initialWindow.x, initialWindow.y, initialFramebuffer.x,
                                              initialFramebuffer.y));

    LogInfo(L"start CoreMgr");
    if (!SetAppIcon())
        return false;

    krw::CoreMgr& core = krw::CoreMgr::CreateInstance(this);
    if (!core.Init())
    {
        ShowStartFailure("CoreMgr Init failed", NHelper::toUtf8(core.GetStartError()), CauseLogged::Yes);
        return false;
    }
    // The close's writes have something to write from here on.
    markStartComplete();

    // The core's start-up reset CoreVars; the window keys go back in.
    krw::CoreVars& vars = krw::CoreHelper::CoreVars();
    vars.windowSizeAdjustable = adjustable;
    vars.windowSizeAllowFreeRatio = allowFreeRatio;

    // Pacing is the core's own: no vertical synchronisation, no minimal loop period. Some
    // drivers (Xvfb's) refuse to change the swap interval; nothing depends on it.
    setSwapInterval(0);
    setMinimalLoopPeriod(0);

    const int memoryBoundMb = systemRamMb / 4;
    if (memoryBoundMb != 0)
    {
        krw::ParseInfo boundCommand;
        boundCommand.tokens = {L"", std::to_wstring(memoryBoundMb)};
        krw::NCommands::Execute_releaseUnusedMemoryAutoBound(boundCommand);
    }

    if (vars.runMode == 1)
        SDL_SetHint("SDL_IME_SHOW_UI", "1");
    stopTextInput();

    LogInfo(L"reached end of constructor");
    return true;
}

void MyApp::Quit()
{
    LogInfo(L"exiting krw application");
    // Closing runs once; it ends by calling Quit again, which then only sets the flag.
    if (krw::CoreMgr::Exists())
        krw::CoreMgr::GetInstance().CloseEngine();
    // A start that failed before the core existed has no engine to close, but its log holds
    // lines not written yet: they go out now. The process may end without running its exit
    // handlers (after a signal it does), which would lose them.
    else if (krw::CLogMgr::Exists())
        krw::CLogMgr::GetInstance().Close();
    exit(_startFailed ? 1 : 0);
}

void MyApp::tickEvent()
{
    if (krw::CoreMgr::Exists())
        krw::CoreMgr::GetInstance().Update();
    redraw();
}

void MyApp::drawEvent()
{
    if (krw::CoreHelper::CoreVars().closeRequested || !krw::CoreMgr::Exists())
        return;
    krw::CoreMgr::GetInstance().Draw(false);
}

} // namespace CoreApp
