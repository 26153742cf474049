/*
 * Keeps the table of named keys and the pointer for the current tick. SDL key codes are looked up
 * as names and handed to ApplyKrwKeyState, which moves the key's state on and marks it updated.
 * UpdateHeldKeyStates then ages the unmarked keys by asking the backend what is still down, and
 * marks them too. Until StartFrame clears the marks, a further key event is queued on the core, or
 * refused once the triggers have run. Pointer moves skip that queue: they are scaled to the game
 * screen and published as system variables at once.
 */
#include "input/InputMgr.h"

#include "input/InputBackend.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/ManagerTrace.h"
#include "platform/MyAppAbstract.h"
#include "expr/VNVar.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"

#include <SDL.h>

#include <cmath>

namespace krw {

namespace {

// Two codes may share one name, as SDLK_RETURN and SDLK_KP_ENTER do with "enter". They then share
// one state, and scripts cannot tell them apart.
struct ImplKey
{
    int32_t keycode;
    const wchar_t* name;
};

// The keyboard keys that have a name, in table order; every other key is reported as
// unhandled.
constexpr ImplKey kImplKeys[] = {
    {SDLK_RETURN, L"enter"},      {SDLK_KP_ENTER, L"enter"},  {SDLK_SPACE, L"space"},
    {SDLK_BACKSPACE, L"backspace"}, {SDLK_ESCAPE, L"esc"},    {SDLK_LCTRL, L"ctrl.l"},
    {SDLK_RCTRL, L"ctrl.r"},      {SDLK_LSHIFT, L"shift.l"},  {SDLK_RSHIFT, L"shift.r"},
    {SDLK_SLASH, L"/"},           {SDLK_PLUS, L"+"},          {SDLK_MINUS, L"-"},
    {SDLK_KP_MULTIPLY, L"*"},     {SDLK_UP, L"up"},           {SDLK_DOWN, L"down"},
    {SDLK_LEFT, L"left"},         {SDLK_RIGHT, L"right"},     {SDLK_F1, L"f1"},
    {SDLK_F2, L"f2"},             {SDLK_F3, L"f3"},           {SDLK_F4, L"f4"},
    {SDLK_F5, L"f5"},             {SDLK_F6, L"f6"},           {SDLK_F7, L"f7"},
    {SDLK_F8, L"f8"},             {SDLK_F9, L"f9"},           {SDLK_F10, L"f10"},
    {SDLK_F11, L"f11"},           {SDLK_F12, L"f12"},         {SDLK_0, L"0"},
    {SDLK_KP_0, L"0"},            {SDLK_1, L"1"},             {SDLK_KP_1, L"1"},
    {SDLK_2, L"2"},               {SDLK_KP_2, L"2"},          {SDLK_3, L"3"},
    {SDLK_KP_3, L"3"},            {SDLK_4, L"4"},             {SDLK_KP_4, L"4"},
    {SDLK_5, L"5"},               {SDLK_KP_5, L"5"},          {SDLK_6, L"6"},
    {SDLK_KP_6, L"6"},            {SDLK_7, L"7"},             {SDLK_KP_7, L"7"},
    {SDLK_8, L"8"},               {SDLK_KP_8, L"8"},          {SDLK_9, L"9"},
    {SDLK_KP_9, L"9"},            {SDLK_a, L"a"},             {SDLK_b, L"b"},
    {SDLK_c, L"c"},               {SDLK_d, L"d"},             {SDLK_e, L"e"},
    {SDLK_f, L"f"},               {SDLK_g, L"g"},             {SDLK_h, L"h"},
    {SDLK_i, L"i"},               {SDLK_j, L"j"},             {SDLK_k, L"k"},
    {SDLK_l, L"l"},               {SDLK_m, L"m"},             {SDLK_n, L"n"},
    {SDLK_o, L"o"},               {SDLK_p, L"p"},             {SDLK_q, L"q"},
    {SDLK_r, L"r"},               {SDLK_s, L"s"},             {SDLK_t, L"t"},
    {SDLK_u, L"u"},               {SDLK_v, L"v"},             {SDLK_w, L"w"},
    {SDLK_x, L"x"},               {SDLK_y, L"y"},             {SDLK_z, L"z"},
};

struct MouseKey
{
    int32_t id;
    const wchar_t* name;
    uint32_t heldMask; // the button-mask bit that holds the key; 0: never held
};

constexpr MouseKey kMouseKeys[] = {
    {0, L"l.click", SDL_BUTTON_LMASK},    {1, L"r.click", SDL_BUTTON_RMASK}, {2, L"wheel.up", 0},
    {3, L"wheel.down", 0},                {4, L"wheel.click", SDL_BUTTON_MMASK},
};

// The backend of a manager that has none installed: no device, nothing held, no names.
class NoDeviceInputBackend final : public InputBackend
{
public:
    bool IsKeycodeHeld(int32_t) override { return false; }
    uint32_t GetMouseButtonMask() override { return 0; }
    std::string GetKeyName(int32_t) override { return {}; }
    void WarpMouseInWindow(CoreMath::Vector2<int>) override {}
};

// Has static lifetime because GetBackend hands out a reference to it, and holds no state, so
// sharing it between managers does no harm.
NoDeviceInputBackend g_noDevice;

bool IsWheelKey(const std::wstring& name) { return name == L"wheel.up" || name == L"wheel.down"; }

// The three states of a key that is physically held; up and none are the released ones.
bool IsDown(TriggerKeyState state)
{
    return state == TriggerKeyState::down || state == TriggerKeyState::pressed_start ||
           state == TriggerKeyState::pressed;
}

// Has to stay a name of kMouseKeys: UpdateHeldKeyStates looks it up with at(), which throws for a
// missing entry.
const std::wstring kLeftClick = L"l.click";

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

// Fills the lookup tables in both directions, mouse keys first, which fixes the order of every
// pass over _key_order.
CInputMgr::CInputMgr()
{
    ManagerTrace::Created("CInputMgr");
    for (const MouseKey& key : kMouseKeys)
    {
        _mouse_key_names.emplace(key.id, key.name);
        _mouse_key_set.emplace(key.name);
        _mouse_held_masks.emplace(key.name, key.heldMask);
        auto [iter, added] = krwkey_states.emplace(key.name, KeyStateInfo{});
        if (added)
            _key_order.push_back(&*iter);
    }
    for (const ImplKey& key : kImplKeys)
    {
        _impl_key_names.emplace(key.keycode, key.name);
        _key_impl_codes[key.name].insert(key.keycode);
        // The second code of a shared name finds the entry already there, so "enter" gets one
        // place in the order although both of its codes are recorded above.
        auto [iter, added] = krwkey_states.emplace(key.name, KeyStateInfo{});
        if (added)
            _key_order.push_back(&*iter);
    }
}

CInputMgr::~CInputMgr() { ManagerTrace::Destroyed("CInputMgr"); }

// Destroys the backend installed before, so a reference taken from GetBackend must not be kept
// across this call. A null pointer brings back the one without devices.
void CInputMgr::SetBackend(std::unique_ptr<InputBackend> backend) { _backend = std::move(backend); }

InputBackend& CInputMgr::GetBackend() { return _backend ? *_backend : g_noDevice; }

std::vector<std::wstring> CInputMgr::KeyNamesInOrder() const
{
    std::vector<std::wstring> names;
    names.reserve(_key_order.size());
    for (const KeyStates::value_type* entry : _key_order)
        names.push_back(entry->first);
    return names;
}

// Mouse names are tested against the button mask, keyboard names against each of their codes: "1"
// is held while either the main or the keypad key is down. Wheel names have mask 0 and a name
// outside the table has no codes, so both give false.
bool CInputMgr::IsHeld(const std::wstring& name)
{
    InputBackend& backend = GetBackend();
    auto mouse = _mouse_held_masks.find(name);
    if (mouse != _mouse_held_masks.end())
        return mouse->second != 0 && (backend.GetMouseButtonMask() & mouse->second) != 0;
    auto codes = _key_impl_codes.find(name);
    if (codes == _key_impl_codes.end())
        return false;
    for (int32_t code : codes->second)
        if (backend.IsKeycodeHeld(code))
            return true;
    return false;
}

// Guards the steps that would change a key or the pointer after the trigger pass has read them.
// True means the caller must return without changing anything.
bool CInputMgr::RefuseAfterTriggers(const char* function)
{
    if (!_keyriggers_triggered_this_frame)
        return false;
    ReportFailedCheck("!_keyriggers_triggered_this_frame", __FILE__, __LINE__, function);
    DebugBreakIfAttached();
    return true;
}

// Ages only the keys that had no event since StartFrame. A key held without further events goes
// down, pressed_start, pressed and stays there; once released it is up for one tick and then none.
void CInputMgr::UpdateHeldKeyStates()
{
    ManagerTrace::Called("CInputMgr::UpdateHeldKeyStates");
    // The tick after the one that read the release: no longer the release's own tick.
    if (!krwkey_states.at(kLeftClick).updated)
        _lclick_released_at.reset();
    for (KeyStates::value_type* entry : _key_order)
    {
        const std::wstring& name = entry->first;
        KeyStateInfo& info = entry->second;
        if (!info.updated)
        {
            if (info.state == TriggerKeyState::up)
            {
                info.state = TriggerKeyState::none;
            }
            else if (IsDown(info.state))
            {
                // The device is polled here, so a key whose release event never arrived still goes
                // up instead of staying pressed.
                if (IsHeld(name))
                {
                    info.state = info.state == TriggerKeyState::down ? TriggerKeyState::pressed_start
                                                                     : TriggerKeyState::pressed;
                }
                else
                {
                    info.state = TriggerKeyState::up;
                    Logf(LogType::Info, L"key up. key: {}", name);
                }
            }
            // A wheel notch is one tick long: it never reaches up.
            if (IsWheelKey(name))
                info.state = TriggerKeyState::none;
        }
        // Marking the aged keys as well makes an event that comes after this pass wait, so the
        // states stay put while the managers read them.
        info.updated = true;
    }
    _frame_started = false;
}

void CInputMgr::StartFrame()
{
    ManagerTrace::Called("CInputMgr::StartFrame");
    // A second call without an ageing pass in between is refused. It would wipe the marks of keys
    // that had just received an event, and the next pass would age them a step too far.
    if (_frame_started)
    {
        KRW_FAILED_CHECK("!_frame_started", "");
        return;
    }
    // Has to be cleared before the pointer is re-applied below, or that update would be refused.
    _keyriggers_triggered_this_frame = false;
    _lclick_consumed = false;
    _wheel_delta = 0;
    for (auto& [name, info] : krwkey_states)
    {
        info.updated = false;
        info.triggered = false;
    }
    // Converting the current position to window units and back yields the same place, so the
    // published deltas fall to about zero when the pointer rests. Otherwise the last movement
    // would stay in the variables.
    if (CoreHelper::SysVars_Exists() && CoreHelper::CoreVars().gameplaymode)
        UpdateMouseKrwPosition(ScreenToWindowPos(_mouse_pos));
    _frame_started = true;
}

// Unlike ReleaseAllKeys, it gives held keys no tick of up, so nothing sees a release, and it also
// works after the trigger pass.
void CInputMgr::ResetAllKeyStates()
{
    ManagerTrace::Called("CInputMgr::ResetAllKeyStates");
    for (auto& [name, info] : krwkey_states)
    {
        info.state = TriggerKeyState::none;
        info.updated = true;
    }
    _lclick_released_at.reset();
}

void CInputMgr::ReleaseAllKeys()
{
    if (RefuseAfterTriggers("ReleaseAllKeys"))
        return;
    for (auto& [name, info] : krwkey_states)
    {
        if (IsDown(info.state))
        {
            info.state = TriggerKeyState::up;
            // No event caused this release, so no event position may be left;
            // GetLeftReleasePosition then falls back to the current pointer.
            if (name == kLeftClick)
                _lclick_released_at.reset();
        }
        // Without the mark, the next ageing pass would turn up into none before anything had read
        // it.
        info.updated = true;
    }
}

void CInputMgr::UpdateKrwKeyState(const std::wstring& name, bool up) { ApplyKrwKeyState(name, up, _mouse_pos); }

// Take "l.click" pressed and released within one window of events. The press makes the key down
// and marks it; the release finds the mark and is queued with its own pointer position. The
// managers thus see down for a tick. When the queued call finds the mark cleared, the key goes up
// at the position of the real release; if the mark is set again by then, it is queued once more.
void CInputMgr::ApplyKrwKeyState(const std::wstring& name, bool up, CoreMath::Vector2<float> pointerAtEvent)
{
    if (RefuseAfterTriggers("UpdateKrwKeyState"))
        return;
    auto iter = krwkey_states.find(name);
    if (iter == krwkey_states.end())
    {
        // Named as the operation the caller asked for, not this helper that carries the
        // pointer's place along.
        ReportFailedCheck("iter != data.krwkey_states.end()", __FILE__, __LINE__, "UpdateKrwKeyState");
        DebugBreakIfAttached();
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
            CoreMgr::GetInstance().PushEventFunction(
                EventFunction::Generic(inner,
                                       [name, up, pointerAtEvent] {
                                           // Everything is captured by value because the call runs
                                           // later, when the caller's strings may be gone. The
                                           // manager is looked up anew for the same reason.
                                           if (CInputMgr::Exists())
                                               CInputMgr::GetInstance().ApplyKrwKeyState(name, up, pointerAtEvent);
                                       }),
                EventPushMode::Merge);
        return;
    }
    info.updated = true;
    // A repeated down event moves the key on just as a held tick would, from down to pressed_start
    // to pressed. An up event gives up only to a key that was down; a release without a press ends
    // as none.
    if (!up)
        info.state = (info.state == TriggerKeyState::down)             ? TriggerKeyState::pressed_start
                     : (info.state == TriggerKeyState::pressed_start ||
                        info.state == TriggerKeyState::pressed)         ? TriggerKeyState::pressed
                                                                        : TriggerKeyState::down;
    else
        info.state = (info.state == TriggerKeyState::up || info.state == TriggerKeyState::none) ? TriggerKeyState::none
                                                                                                : TriggerKeyState::up;
    // Clickables judge a release where the pointer was when it came: a later move of the same
    // window of events counts at once, and a release deferred behind its press a tick later.
    if (name == kLeftClick)
    {
        // Only a real change to up stores the position. Any other outcome drops the old one, so a
        // new press cannot be judged by the previous release.
        if (info.state == TriggerKeyState::up)
            _lclick_released_at = pointerAtEvent;
        else
            _lclick_released_at.reset();
    }
}

void CInputMgr::UpdateImplKeyState(int32_t keycode, bool up)
{
    if (RefuseAfterTriggers("UpdateImplKeyState"))
        return;
    auto iter = _impl_key_names.find(keycode);
    if (iter == _impl_key_names.end())
    {
        Logf(LogType::Warning, L"[UpdateImplKeyState] unhandled impl key: '{}', impl_keycode: '{}'",
             NHelper::fromUtf8(GetBackend().GetKeyName(keycode)), keycode);
        return;
    }
    const std::wstring name = iter->second; // UpdateKrwKeyState may defer with a copy
    UpdateKrwKeyState(name, up);
}

// The view points into the manager's own table, so it must not outlive the manager.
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

// Table entries never move, so the reference holds as long as the manager does. Unknown names all
// share the one scratch record, and each such call resets it for the earlier holders too.
KeyStateInfo& CInputMgr::GetKrwKeyStateInfo(const std::wstring& name)
{
    auto iter = krwkey_states.find(name);
    if (iter == krwkey_states.end())
    {
        KRW_FAILED_CHECK("iter != CurFrameData().krwkey_states.end()", "");
        // Every caller names a key of the table; what it changes here is thrown away.
        _scratch = KeyStateInfo{};
        return _scratch;
    }
    return iter->second;
}

// Returns a copy and treats an unknown name as an ordinary empty result, which suits names that
// have not been checked yet.
std::optional<KeyStateInfo> CInputMgr::FindKrwKeyStateInfo(const std::wstring& name) const
{
    auto iter = krwkey_states.find(name);
    if (iter == krwkey_states.end())
        return std::nullopt;
    return iter->second;
}

// Fits the application's resolution into the window at one scale and centres it. For a window of
// 1920 by 1080 and a resolution of 1280 by 960 the ratios are 1.5 and 1.125; the smaller one
// becomes the scale, the picture is 1440 wide, and the offset is (240, 0).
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
    // The axis with the larger ratio has room to spare and gets the bars, half on each side, cut
    // to a whole window unit. With equal ratios the offset comes out as zero.
    if (rx > ry)
        transform.offset = {std::trunc((wx - ax * ry) * 0.5f), 0.0f};
    else
        transform.offset = {0.0f, std::trunc((wy - ay * rx) * 0.5f)};
    return transform;
}

// With the scale 1.125 and offset (240, 0) from above, window point (960, 540) becomes (640, 480),
// the middle of the game screen. Points on the bars fall outside the screen, and they are not
// clamped.
CoreMath::Vector2<float> CInputMgr::WindowToScreenPos(CoreMath::Vector2<float> p) const
{
    const Transform t = ScreenTransform();
    return {(p.x - t.offset.x) / t.scale, (p.y - t.offset.y) / t.scale};
}

// The exact inverse of WindowToScreenPos, as long as the window and the resolution keep their size
// between the two calls.
CoreMath::Vector2<float> CInputMgr::ScreenToWindowPos(CoreMath::Vector2<float> p) const
{
    const Transform t = ScreenTransform();
    return {p.x * t.scale + t.offset.x, p.y * t.scale + t.offset.y};
}

// Counts at once, however many moves come in one window of events. Each call publishes the step
// from the position before it, so the deltas hold the last step, not the sum: from (100, 50) to
// (110, 45) gives 10 and -5.
void CInputMgr::UpdateMouseKrwPosition(CoreMath::Vector2<float> windowPos)
{
    if (RefuseAfterTriggers("UpdateMouseKrwPosition"))
        return;
    const CoreMath::Vector2<float> old = _mouse_pos;
    _mouse_pos = WindowToScreenPos(windowPos);
    PublishMouseVariables({_mouse_pos.x - old.x, _mouse_pos.y - old.y});
}

// Without system variables the position is still kept in _mouse_pos; only scripts do not see it.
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

// The first call moves the pointer to the origin but publishes that jump as a delta, for example
// -300 and -200. The second starts from the origin already and so publishes zeros.
void CInputMgr::ResetMousePosition()
{
    UpdateMouseKrwPosition(ScreenToWindowPos({0.0f, 0.0f}));
    UpdateMouseKrwPosition(ScreenToWindowPos({0.0f, 0.0f}));
}

} // namespace krw
