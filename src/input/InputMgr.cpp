#include "input/InputMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/ManagerTrace.h"
#include "platform/MyAppAbstract.h"
#include "expr/VNVar.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <SDL.h>

#include <atomic>
#include <cmath>

namespace krw {

namespace {

struct ImplKey
{
    int32_t keycode;
    const wchar_t* name;
};

// The keyboard keys that have a name; every other key is reported as unhandled.
constexpr ImplKey kImplKeys[] = {
    {SDLK_RETURN, L"enter"},     {SDLK_KP_ENTER, L"enter"},   {SDLK_SPACE, L"space"},
    {SDLK_BACKSPACE, L"backspace"}, {SDLK_ESCAPE, L"esc"},    {SDLK_LCTRL, L"ctrl.l"},
    {SDLK_RCTRL, L"ctrl.r"},     {SDLK_LSHIFT, L"shift.l"},   {SDLK_RSHIFT, L"shift.r"},
    {SDLK_SLASH, L"/"},          {SDLK_PLUS, L"+"},           {SDLK_MINUS, L"-"},
    {SDLK_KP_MULTIPLY, L"*"},    {SDLK_UP, L"up"},            {SDLK_DOWN, L"down"},
    {SDLK_LEFT, L"left"},        {SDLK_RIGHT, L"right"},      {SDLK_F1, L"f1"},
    {SDLK_F2, L"f2"},            {SDLK_F3, L"f3"},            {SDLK_F4, L"f4"},
    {SDLK_F5, L"f5"},            {SDLK_F6, L"f6"},            {SDLK_F7, L"f7"},
    {SDLK_F8, L"f8"},            {SDLK_F9, L"f9"},            {SDLK_F10, L"f10"},
    {SDLK_F11, L"f11"},          {SDLK_F12, L"f12"},          {SDLK_KP_0, L"0"},
    {SDLK_KP_1, L"1"},           {SDLK_KP_2, L"2"},           {SDLK_KP_3, L"3"},
    {SDLK_KP_4, L"4"},           {SDLK_KP_5, L"5"},           {SDLK_KP_6, L"6"},
    {SDLK_KP_7, L"7"},           {SDLK_KP_8, L"8"},           {SDLK_KP_9, L"9"},
};

struct MouseKey
{
    int32_t id;
    const wchar_t* name;
    uint32_t heldMask; // SDL_GetMouseState's bit; 0: never held
};

constexpr MouseKey kMouseKeys[] = {
    {0, L"l.click", SDL_BUTTON_LMASK},    {1, L"r.click", SDL_BUTTON_RMASK}, {2, L"wheel.up", 0},
    {3, L"wheel.down", 0},                {4, L"wheel.click", SDL_BUTTON_MMASK},
};

bool DeviceHeldKeyQuery(std::wstring_view keyName, const CInputMgr& input)
{
    for (const MouseKey& key : kMouseKeys)
        if (keyName == key.name)
            return key.heldMask != 0 && (SDL_GetMouseState(nullptr, nullptr) & key.heldMask) != 0;
    const std::unordered_set<int32_t>* codes = input.ImplCodesOfKey(std::wstring(keyName));
    if (!codes)
        return false;
    int count = 0;
    const Uint8* keyboard = SDL_GetKeyboardState(&count);
    for (int32_t code : *codes)
    {
        const SDL_Scancode scancode = SDL_GetScancodeFromKey(code);
        if (keyboard && scancode > 0 && scancode < count && keyboard[scancode])
            return true;
    }
    return false;
}

std::atomic<CInputMgr::HeldKeyQuery> g_heldKeyQuery{nullptr};

bool IsWheelKey(const std::wstring& name) { return name == L"wheel.up" || name == L"wheel.down"; }

} // namespace

std::wstring_view TriggerKeyStateToString(TriggerKeyState state)
{
    switch (state)
    {
    case TriggerKeyState::down: return L"down";
    case TriggerKeyState::pressed_start: return L"pressed_start";
    case TriggerKeyState::pressed: return L"pressed";
    case TriggerKeyState::up: return L"up";
    case TriggerKeyState::none: return L"none";
    }
    return L"unknown";
}

CInputMgr::CInputMgr()
{
    ManagerTrace::Created("CInputMgr");
    for (const ImplKey& key : kImplKeys)
        _impl_key_names.emplace(key.keycode, key.name);
    for (int32_t c = SDLK_0; c <= SDLK_9; ++c)
        _impl_key_names.emplace(c, std::wstring(1, static_cast<wchar_t>(L'0' + (c - SDLK_0))));
    for (int32_t c = SDLK_a; c <= SDLK_z; ++c)
        _impl_key_names.emplace(c, std::wstring(1, static_cast<wchar_t>(L'a' + (c - SDLK_a))));
    for (const MouseKey& key : kMouseKeys)
    {
        _mouse_key_names.emplace(key.id, key.name);
        _mouse_key_set.emplace(key.name);
        krwkey_states.emplace(key.name, KeyStateInfo{});
    }
    for (const auto& [code, name] : _impl_key_names)
    {
        _key_impl_codes[name].insert(code);
        krwkey_states.emplace(name, KeyStateInfo{});
    }
}

CInputMgr::~CInputMgr() { ManagerTrace::Destroyed("CInputMgr"); }

void CInputMgr::SetHeldKeyQuery(HeldKeyQuery query) { g_heldKeyQuery.store(query); }

bool CInputMgr::IsHeld(const std::wstring& name) const
{
    const HeldKeyQuery query = g_heldKeyQuery.load();
    return query ? query(name, *this) : DeviceHeldKeyQuery(name, *this);
}

bool CInputMgr::RefuseAfterTriggers()
{
    if (!_keyriggers_triggered_this_frame)
        return false;
    KRW_FAILED_CHECK("!_keyriggers_triggered_this_frame", "");
    return true;
}

void CInputMgr::UpdateHeldKeyStates()
{
    ManagerTrace::Called("CInputMgr::UpdateHeldKeyStates");
    for (auto& [name, info] : krwkey_states)
    {
        if (!info.updated)
        {
            switch (info.state)
            {
            case TriggerKeyState::up: info.state = TriggerKeyState::none; break;
            case TriggerKeyState::down:
            case TriggerKeyState::pressed_start:
            case TriggerKeyState::pressed:
                if (IsHeld(name))
                {
                    if (info.state == TriggerKeyState::down)
                        info.state = TriggerKeyState::pressed_start;
                    else
                        info.state = TriggerKeyState::pressed;
                }
                else
                {
                    info.state = TriggerKeyState::up;
                    Logf(LogType::Info, L"key up. key: {}", name);
                }
                break;
            default: break;
            }
            // A wheel notch is one tick long: it never reaches up.
            if (IsWheelKey(name))
                info.state = TriggerKeyState::none;
        }
        info.updated = true;
    }
    _frame_started = false;
}

void CInputMgr::StartFrame()
{
    ManagerTrace::Called("CInputMgr::StartFrame");
    if (_frame_started)
    {
        KRW_FAILED_CHECK("!_frame_started", "");
        return;
    }
    _keyriggers_triggered_this_frame = false;
    _lclick_consumed = false;
    _wheel_delta = 0;
    for (auto& [name, info] : krwkey_states)
    {
        info.updated = false;
        info.triggered = false;
    }
    if (CoreHelper::SysVars_Exists() && CoreHelper::CoreVars().gameplaymode)
        UpdateMouseKrwPosition(ScreenToWindowPos(_mouse_pos));
    _frame_started = true;
}

void CInputMgr::ResetAllKeyStates()
{
    ManagerTrace::Called("CInputMgr::ResetAllKeyStates");
    for (auto& [name, info] : krwkey_states)
    {
        info.state = TriggerKeyState::none;
        info.updated = true;
    }
}

void CInputMgr::ReleaseAllKeys()
{
    if (RefuseAfterTriggers())
        return;
    for (auto& [name, info] : krwkey_states)
    {
        if (info.state == TriggerKeyState::down || info.state == TriggerKeyState::pressed_start ||
            info.state == TriggerKeyState::pressed)
            info.state = TriggerKeyState::up;
        info.updated = true;
    }
}

void CInputMgr::UpdateKrwKeyState(const std::wstring& name, bool up)
{
    if (RefuseAfterTriggers())
        return;
    auto iter = krwkey_states.find(name);
    if (iter == krwkey_states.end())
    {
        KRW_FAILED_CHECK("iter != data.krwkey_states.end()", NHelper::toUtf8(name));
        return;
    }
    KeyStateInfo& info = iter->second;
    if (info.updated)
    {
        // A second event of the key in one window of events counts in a later tick.
        const int event = up ? 1 : 0;
        const std::wstring inner = fmt::format(L"UpdateKrwKeyState. key: {} state: {}", name, event);
        Log(LogType::Info, L"delegating. " + inner);
        if (CoreMgr::Exists())
            CoreMgr::GetInstance().PushEventFunction(EventFunction::Generic(inner,
                                                                            [name, up] {
                                                                                if (CInputMgr::Exists())
                                                                                    CInputMgr::GetInstance().UpdateKrwKeyState(name, up);
                                                                            }),
                                                     EventPushMode::Merge);
        return;
    }
    info.updated = true;
    if (!up)
        info.state = (info.state == TriggerKeyState::down)             ? TriggerKeyState::pressed_start
                     : (info.state == TriggerKeyState::pressed_start ||
                        info.state == TriggerKeyState::pressed)         ? TriggerKeyState::pressed
                                                                        : TriggerKeyState::down;
    else
        info.state = (info.state == TriggerKeyState::up || info.state == TriggerKeyState::none) ? TriggerKeyState::none
                                                                                                : TriggerKeyState::up;
}

void CInputMgr::UpdateImplKeyState(int32_t keycode, bool up)
{
    if (RefuseAfterTriggers())
        return;
    auto iter = _impl_key_names.find(keycode);
    if (iter == _impl_key_names.end())
    {
        Logf(LogType::Warning, L"[UpdateImplKeyState] unhandled impl key: '{}', impl_keycode: '{}'",
             NHelper::fromUtf8(SDL_GetKeyName(keycode)), keycode);
        return;
    }
    const std::wstring name = iter->second; // UpdateKrwKeyState may defer with a copy
    UpdateKrwKeyState(name, up);
}

std::wstring_view CInputMgr::KeyNameOfImplCode(int32_t keycode) const
{
    auto iter = _impl_key_names.find(keycode);
    return iter == _impl_key_names.end() ? std::wstring_view() : std::wstring_view(iter->second);
}

const std::unordered_set<int32_t>* CInputMgr::ImplCodesOfKey(const std::wstring& name) const
{
    auto iter = _key_impl_codes.find(name);
    return iter == _key_impl_codes.end() ? nullptr : &iter->second;
}

KeyStateInfo& CInputMgr::GetKrwKeyStateInfo(const std::wstring& name)
{
    auto iter = krwkey_states.find(name);
    if (iter == krwkey_states.end())
    {
        KRW_FAILED_CHECK("iter != CurFrameData().krwkey_states.end()", NHelper::toUtf8(name));
        _scratch = KeyStateInfo{};
        return _scratch;
    }
    return iter->second;
}

std::optional<KeyStateInfo> CInputMgr::FindKrwKeyStateInfo(const std::wstring& name) const
{
    auto iter = krwkey_states.find(name);
    if (iter == krwkey_states.end())
        return std::nullopt;
    return iter->second;
}

CInputMgr::Transform CInputMgr::ScreenTransform() const
{
    Transform transform;
    CoreMath::Vector2<int> window{0, 0};
    if (CoreMgr::Exists())
        if (CoreApp::MyAppAbstract* app = CoreMgr::GetInstance().GetApp())
            window = app->GetWindowSize();
    const CoreMath::Vector2<int> appSize = CoreHelper::CoreVars().appResolution;
    // Before the window or the application resolution has a size, positions pass through
    // unchanged rather than being divided by zero.
    if (window.x <= 0 || window.y <= 0 || appSize.x <= 0 || appSize.y <= 0)
        return transform;
    const float wx = static_cast<float>(window.x), wy = static_cast<float>(window.y);
    const float ax = static_cast<float>(appSize.x), ay = static_cast<float>(appSize.y);
    const float rx = wx / ax;
    const float ry = wy / ay;
    transform.scale = std::min(rx, ry);
    if (rx > ry)
        transform.offset = {std::trunc((wx - ax * ry) * 0.5f), 0.0f};
    else
        transform.offset = {0.0f, std::trunc((wy - ay * rx) * 0.5f)};
    return transform;
}

CoreMath::Vector2<float> CInputMgr::WindowToScreenPos(CoreMath::Vector2<float> p) const
{
    const Transform t = ScreenTransform();
    return {(p.x - t.offset.x) / t.scale, (p.y - t.offset.y) / t.scale};
}

CoreMath::Vector2<float> CInputMgr::ScreenToWindowPos(CoreMath::Vector2<float> p) const
{
    const Transform t = ScreenTransform();
    return {p.x * t.scale + t.offset.x, p.y * t.scale + t.offset.y};
}

void CInputMgr::UpdateMouseKrwPosition(CoreMath::Vector2<float> windowPos)
{
    if (RefuseAfterTriggers())
        return;
    const CoreMath::Vector2<float> old = _mouse_pos;
    _mouse_pos = WindowToScreenPos(windowPos);
    PublishMouseVariables({_mouse_pos.x - old.x, _mouse_pos.y - old.y});
}

void CInputMgr::PublishMouseVariables(CoreMath::Vector2<float> delta)
{
    if (!CoreHelper::SysVars_Exists())
        return;
    SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
    const auto publish = [&vars](const wchar_t* name, float value) {
        vars[name] = VNVar(value, VNVarRange::SYSTEM_NON_MODIFIABLE);
    };
    publish(L"vn_mouse_x", _mouse_pos.x);
    publish(L"vn_mouse_y", _mouse_pos.y);
    publish(L"vn_mouse_delta_x", delta.x);
    publish(L"vn_mouse_delta_y", delta.y);
}

void CInputMgr::ResetMousePosition()
{
    UpdateMouseKrwPosition(ScreenToWindowPos({0.0f, 0.0f}));
    UpdateMouseKrwPosition(ScreenToWindowPos({0.0f, 0.0f}));
}

void CInputMgr::ExecuteTriggers()
{
    ManagerTrace::Called("CInputMgr::ExecuteTriggers");
    const krw::CoreVars& coreVars = CoreHelper::CoreVars();
    if (!coreVars.gameplaymode || coreVars.closeRequested)
        return;
    if (_lclick_consumed)
        krwkey_states[L"l.click"].triggered = true;
    if (CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() > 0)
    {
        std::shared_ptr<Parser> topmost = CParserMgr::GetInstance().TopMostParser();
        KeyStateInfo& rclick = krwkey_states[L"r.click"];
        if (topmost && rclick.state == TriggerKeyState::down &&
            topmost->getParserState() == ParserState::WAIT_MOVIEFIN_FREE)
        {
            Log(LogType::Info, L"UpdateMouse::END MOVIE");
            topmost->setParserState(ParserState::PARSE_CONT);
            rclick.triggered = true;
        }
        // No trigger fires while the script waits for typed text; the per-key pass arrives
        // with the key-trigger table.
    }
    _keyriggers_triggered_this_frame = true;
}

void CInputMgr::ExecuteTriggers_Pressed()
{
    ManagerTrace::Called("CInputMgr::ExecuteTriggers_Pressed");
    if (!CoreHelper::CoreVars().gameplaymode)
        return;
    _keyriggers_triggered_this_frame = true;
}

} // namespace krw
