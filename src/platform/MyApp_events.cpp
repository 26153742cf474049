// MyApp: window and input events.

#include "platform/MyApp.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/ScriptTextHost.h"
#include "commands/ParseInfo.h"
#include "commands/script/CmdHandlerSystem.h"
#include "gamestate/SysVars.h"
#include "core/VNLayerMgr.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "foundation/StopRequest.h"
#include "input/InputMgr.h"
#include "render/RenderMgr.h"

#include <SDL.h>

#include <cmath>

namespace CoreApp {

namespace {

void LogInfo(const std::wstring& text)
{
    krw::Log(krw::LogType::Info, text);
}

// The input manager's name of a pointer; empty for pointers that are no mouse button.
const wchar_t* KeyNameOfPointer(Sdl2Application::Pointer pointer)
{
    switch (pointer)
    {
    case Sdl2Application::Pointer::MouseLeft:
        return L"l.click";
    case Sdl2Application::Pointer::MouseMiddle:
        return L"wheel.click";
    case Sdl2Application::Pointer::MouseRight:
        return L"r.click";
    case Sdl2Application::Pointer::Other:
        break;
    }
    return nullptr;
}

CoreMath::Vector2<float> Floored(Sdl2Application::Vector2 position)
{
    return {std::floor(position.x), std::floor(position.y)};
}

// The innermost screen space is input-locked. No screen space (or no game state) locks
// nothing.
bool InnermostScreenSpaceIsInputLocked()
{
    if (!krw::CoreHelper::SysVars_Exists())
        return false;
    krw::SysVars& sysvars = krw::CoreHelper::SysVars();
    const auto& stack = sysvars.screenSpaceStack.getCurVal();
    if (stack.empty())
        return false;
    return sysvars.input_locked_screenspaces.getCurVal().count(stack.back().name) != 0;
}

// Typed text goes into the textbox only while the script waits for it (an ended script
// waits for nothing).
bool ScriptWaitsForText(krw::IScriptTextHost& host)
{
    return host.TopMostParserWaitsForText() && host.HasCurrentTextbox();
}

} // namespace

void MyApp::viewportEvent(ViewportEvent& event)
{
    const Vector2i window = event.windowSize();
    const Vector2i framebuffer = event.framebufferSize();
    const Vector2 dpi = event.dpiScaling();
    if (krw::CRenderMgr::Exists())
        krw::CRenderMgr::GetInstance().GetDefaultFramebuffer().setViewport({0, 0, framebuffer.x, framebuffer.y});
    krw::Logf(krw::LogType::Info,
              L"twcore size: viewportEvent. window size: ({}, {}). dpi scaling: ({}, {}). framebuffer size: ({}, {})",
              window.x, window.y, dpi.x, dpi.y, framebuffer.x, framebuffer.y);

    krw::CoreVars& vars = krw::CoreHelper::CoreVars();
    if (vars.runMode != 1 || vars.windowMode != 1)
        return;
    const std::optional<WindowResize> resize =
        ResizeAfterViewportChange(vars.windowSize, {window.x, window.y}, dpiScaling(), vars.windowSizeAdjustable,
                                  vars.windowSizeAllowFreeRatio);
    if (!resize)
        return;
    if (resize->store)
        vars.windowSize = resize->size;
    resizeWindow(resize->size);
}

void MyApp::pointerPressEvent(PointerEvent& event)
{
    if (!krw::CInputMgr::Exists())
        return;
    krw::CInputMgr& input = krw::CInputMgr::GetInstance();
    input.UpdateMouseKrwPosition(Floored(event.position()));
    const wchar_t* key = KeyNameOfPointer(event.pointer());
    if (!key)
        return;
    input.UpdateKrwKeyState(key, false);
    event.setAccepted();
}

void MyApp::pointerReleaseEvent(PointerEvent& event)
{
    if (!krw::CInputMgr::Exists())
        return;
    const wchar_t* key = KeyNameOfPointer(event.pointer());
    if (!key)
        return;
    krw::CInputMgr::GetInstance().UpdateKrwKeyState(key, true);
    event.setAccepted();
}

void MyApp::pointerMoveEvent(PointerMoveEvent& event)
{
    if (krw::CInputMgr::Exists())
        krw::CInputMgr::GetInstance().UpdateMouseKrwPosition(Floored(event.position()));
}

void MyApp::scrollEvent(ScrollEvent& event)
{
    if (!krw::CInputMgr::Exists())
        return;
    krw::CInputMgr& input = krw::CInputMgr::GetInstance();
    const float offset = event.offset().y;
    input.SetWheelDelta(static_cast<int32_t>(offset));
    // Wheel keys only go down; the input manager ages them back to none.
    if (offset >= 1.0f)
        input.UpdateKrwKeyState(L"wheel.up", false);
    else if (offset <= -1.0f)
        input.UpdateKrwKeyState(L"wheel.down", false);
}

void MyApp::keyPressEvent(KeyEvent& event)
{
    if (!krw::CInputMgr::Exists())
        return;
    krw::CInputMgr& input = krw::CInputMgr::GetInstance();
    input.UpdateImplKeyState(event.key(), false);

    krw::IScriptTextHost& host = krw::GetScriptTextHost();
    if (!ScriptWaitsForText(host))
        return;
    // The key records, not this event's key, decide: both run on every key press of
    // the wait.
    krw::KeyStateInfo& enter = input.GetKrwKeyStateInfo(L"enter");
    if (enter.state == krw::TriggerKeyState::down)
    {
        LogInfo(L"UpdateKeyboard::end text input");
        host.ContinueTopMostParser();
        // Enter ended the wait; it must not also fire its key triggers.
        enter.triggered = true;
        stopTextInput();
    }
    if (_textInput.IsEditing())
        return;
    krw::KeyStateInfo& backspace = input.GetKrwKeyStateInfo(L"backspace");
    if (backspace.state == krw::TriggerKeyState::down)
    {
        _textInput.Backspace(host);
        backspace.triggered = true;
    }
}

void MyApp::keyReleaseEvent(KeyEvent& event)
{
    if (krw::CInputMgr::Exists())
        krw::CInputMgr::GetInstance().UpdateImplKeyState(event.key(), true);
}

void MyApp::textInputEvent(TextInputEvent& event)
{
    const std::wstring text = NHelper::fromUtf8(event.text());
    krw::Logf(krw::LogType::Info, L"text input: {}", text);
    krw::IScriptTextHost& host = krw::GetScriptTextHost();
    if (!ScriptWaitsForText(host))
        return;
    _textInput.CommitText(host, text);
}

void MyApp::textEditingEvent(TextEditingEvent& event)
{
    const std::wstring text = NHelper::fromUtf8(event.text());
    krw::Logf(krw::LogType::Info, L"text edit: {} (start-point:{}, length:{})", text, event.start(), event.length());
    krw::IScriptTextHost& host = krw::GetScriptTextHost();
    if (!ScriptWaitsForText(host))
        return;
    _textInput.EditComposition(host, text);
}

void MyApp::exitEvent(ExitEvent& event)
{
    // Never accepted: the loop ends only when the engine has closed and called Quit.
    event.setAccepted(false);
    if (event.isFromSignal())
    {
        LogInfo(L"exitEvent");
        CloseOnSignal();
        return;
    }
    if (InnermostScreenSpaceIsInputLocked())
        return;
    LogInfo(L"exitEvent");
    if (krw::CVNLayerMgr::Exists())
        krw::CVNLayerMgr::GetInstance().PushSignal(krw::CVNLayerMgr::SignalClose);
}

void MyApp::CloseOnSignal()
{
    // The system or a terminal ending the program is not the player at the window: a
    // locked screen space or the script's close handler would keep it running past the
    // time it was given.
    if (!krw::CoreMgr::Exists())
    {
        Quit();
        return;
    }
    // What the layer manager does with a close that no script handles: the system
    // variables go with the global save the close writes.
    {
        const krw::CloseWorkScope closing;
        krw::NCommands::Execute_saveSystemVars(krw::ParseInfo{});
    }
    krw::CoreHelper::CoreVars().closeRequested = true;
}

void MyApp::anyEvent(SDL_Event& event)
{
    if (event.type != SDL_WINDOWEVENT)
        return;
    switch (event.window.event)
    {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        LogInfo(L"WINDOWEVENT_FOCUS_LOST");
        if (krw::CoreHelper::CoreVars().runMode == 1)
        {
            // A key held while switching away would otherwise stay down.
            if (krw::CInputMgr::Exists())
                krw::CInputMgr::GetInstance().ReleaseAllKeys();
            _textInput.EndComposition();
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        LogInfo(L"WINDOWEVENT_FOCUS_GAINED");
        break;
    default:
        krw::Logf(krw::LogType::Info, L"event: {}", static_cast<int>(event.window.event));
        break;
    }
}

} // namespace CoreApp
