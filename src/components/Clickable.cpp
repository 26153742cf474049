#include "components/Clickable.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "components/ColourComponent.h"
#include "components/Container.h"
#include "components/Location.h"
#include "components/Transform.h"
#include "expr/VarParserMgr.h"
#include "foundation/Debugger.h"
#include "foundation/FailedCheck.h"
#include "gamestate/LineTrackVar.h"
#include "gamestate/SysVars.h"
#include "input/InputMgr.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "render/CameraMgr.h"
#include "render/PickingMgr.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>

namespace krw {

namespace {

using State = CClickable::State;

bool IsPressState(State state) { return state == State::pressed || state == State::held; }

// The left button is down in this frame's key data.
bool IsClickDown()
{
    if (!CInputMgr::Exists())
        return false;
    static const std::wstring kLeftClick = L"l.click";
    const TriggerKeyState key = CInputMgr::GetInstance().GetKrwKeyStateInfo(kLeftClick).state;
    return key == TriggerKeyState::down || key == TriggerKeyState::pressed_start || key == TriggerKeyState::pressed;
}

// No key trigger bound to the left button runs in this frame.
void TakeClick()
{
    if (CInputMgr::Exists())
        CInputMgr::GetInstance().SetLClickConsumed();
}

const std::wstring& TopScreenspaceName()
{
    static const std::wstring none;
    const auto& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
    return stack.empty() ? none : stack.back().name;
}

// Runs at the end of the tick for a click on a button the parser waits for: finds the
// parser again by its unique id, since the stack may have changed meanwhile.
void ReleaseButtonSelectionWait(int32_t parserId)
{
    if (!CParserMgr::Exists())
        return;
    std::shared_ptr<Parser> parser = CParserMgr::GetInstance().GetParserByUniqueId(parserId);
    if (!parser)
        return;
    parser->wait_btn_prefix.setCurVal(std::wstring());
    parser->setParserState(ParserState::PARSE_CONT);
}

// The pick callback: queues the change's command for the parser that made the object and,
// for a click, blocks the clickable until that command has run and releases a parser
// waiting for a button selection.
void RunPickedChange(int32_t parserId, const ParseHandler::ParseInfo& info, const std::wstring& name,
                     bool released)
{
    const std::optional<int32_t> queuedId = ParseHandler::PushTemporaryParse(parserId, info, released);
    if (!released)
        return;
    if (queuedId)
        if (std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(name))
            if (CClickable* clickable = obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CClickable>())
                clickable->waiting_for_parse_info_id = *queuedId;

    if (!CParserMgr::Exists())
        return;
    std::shared_ptr<Parser> parser = CParserMgr::GetInstance().GetParserByUniqueId(parserId);
    if (!parser || parser->getParserState() != ParserState::WAIT_BTNSEL)
        return;
    const std::wstring prefix = parser->GetWaitBtnPrefix();
    if (!prefix.empty() && !name.starts_with(prefix))
        return;
    if (!CoreMgr::Exists())
        return;
    CoreMgr::GetInstance().PushEventFunction(
        EventFunction::Generic(fmt::format(L"{}: ParserState::WAIT_BTNSEL release", name),
                               [parserId]() { ReleaseButtonSelectionWait(parserId); }),
        EventPushMode::Append);
}

} // namespace

CClickable::CClickable() : _touch_mode(static_cast<TouchMode>(CoreHelper::CoreVars().inputType)) {}

CClickable::~CClickable() = default;

std::unique_ptr<CComponent> CClickable::Clone() const
{
    return std::make_unique<CClickable>(*this);
}

bool CClickable::IsInteractable()
{
    if (!CoreHelper::SysVars_Exists() || !Is_InsideContainer())
        return true;
    NObj* owner = _container->GetOwnerObj();
    if (owner != nullptr && owner->IsDeadOrDying())
        return false;
    const CComponentContainer& state =
        owner != nullptr ? owner->GetAbstractState(NStateGetMethod::GET) : *_container;

    const SysVars& sysvars = CoreHelper::SysVars();
    if (_screenspace_name != TopScreenspaceName())
        return false;
    if (sysvars.input_locked_screenspaces.getCurVal().contains(_screenspace_name))
        return false;
    if (const CLocation* location = state.FindComponent<CLocation>(); location && !location->IsInCurrentScreenspace())
        return false;
    if (const CColour* colour = state.FindComponent<CColour>(); colour && touch_min_alpha > colour->GetColourWorld().a)
        return false;
    if (waiting_for_parse_info_id)
    {
        if (CParserMgr::Exists() && CParserMgr::GetInstance().HasParseInfoTemporary(*waiting_for_parse_info_id))
            return false;
        waiting_for_parse_info_id.reset();
    }
    return true;
}

bool CClickable::UpdateInput()
{
    if (state_forced)
    {
        UpdateState(*state_forced);
        if (*state_forced == State::pressed)
        {
            UpdateState(State::released);
            state_forced = State::released;
        }
        return false;
    }
    const bool freeCamera = CCameraMgr::Exists() && CCameraMgr::GetInstance().GetFreeCameraMode() != 0;
    NObj* owner = GetOwnerObjOrNull();
    if (freeCamera || (owner != nullptr && owner->IsDeadOrDying()))
    {
        UpdateState(State::idle);
        return false;
    }
    if (!IsInteractable())
        return false;
    switch (_touch_mode)
    {
    case TouchMode::hover:
        return UpdateInput_Hover();
    case TouchMode::touch:
        return UpdateInput_Touch();
    }
    DebugBreakIfFalse(false);
    ReportFailedCheck("false", __FILE__, __LINE__, __func__);
    return false;
}

bool CClickable::IsPointerOn(bool down) const
{
    if (!_hit_test || !CInputMgr::Exists())
        return false;
    const CInputMgr& input = CInputMgr::GetInstance();
    // A press or hold that the button's release ends is judged where the pointer was when the
    // release came, not where it is now: a release that comes in the same window of events as
    // its press counts a tick later, while a pointer move after it counts at once, so a quick
    // click's tick found the pointer gone and the click was lost; and a release and a move
    // away in one window of events lost it too. Only the tick that reads the release does
    // this; a clickable that took no input then is judged where the pointer is.
    if (!down && IsPressState(state))
        return _hit_test(input.GetLeftReleasePosition());
    return _hit_test(input.GetMousePosition());
}

bool CClickable::UpdateInput_Hover()
{
    const bool down = IsClickDown();
    const bool on = IsPointerOn(down);
    if (on && down)
    {
        TakeClick();
        if (IsPressState(state))
        {
            UpdateState(State::held);
            return true;
        }
        if (state == State::touched)
        {
            UpdateState(State::pressed);
            return true;
        }
        // An idle clickable has not seen the pointer over it yet: a press that comes with the
        // pointer's arrival, like one dragged in from elsewhere, presses nothing.
    }
    else if (on)
    {
        if (IsPressState(state))
        {
            UpdateState(State::released);
            return true;
        }
        if (state == State::released)
        {
            UpdateState(State::touched);
            return false;
        }
    }
    if (KeepPressOutside(down))
        return true;
    UpdateState(down || !on ? State::idle : State::touched);
    return false;
}

bool CClickable::UpdateInput_Touch()
{
    const bool down = IsClickDown();
    const bool on = IsPointerOn(down);
    if (on && down)
    {
        TakeClick();
        if (IsPressState(state))
        {
            UpdateState(State::held);
            return true;
        }
        if (state == State::idle)
        {
            UpdateState(State::touched);
            UpdateState(State::pressed);
            return true;
        }
    }
    else if (on && IsPressState(state))
    {
        UpdateState(State::released);
        return true;
    }
    if (KeepPressOutside(down))
        return true;
    UpdateState(State::idle);
    return false;
}

bool CClickable::KeepPressOutside(bool down)
{
    if (!_keep_press_outside || !IsPressState(state))
        return false;
    if (down)
    {
        TakeClick();
        UpdateState(State::held);
    }
    else
        UpdateState(State::released);
    return true;
}

void CClickable::UpdateState(State newState)
{
    if (newState != State::held && newState == state)
        return;
    state_prev = state;
    state = newState;

    const std::wstring* command = nullptr;
    const StateCallback* callback = nullptr;
    switch (newState)
    {
    case State::idle:
        callback = &_on_idle;
        if (state_prev != State::idle)
            command = &on_touch_exit_krw_command;
        break;
    case State::touched:
        callback = &_on_touched;
        if (state_prev == State::idle)
            command = &on_touch_start_krw_command;
        break;
    case State::pressed:
        callback = &_on_pressed;
        break;
    case State::held:
        callback = &_on_held;
        break;
    case State::released:
        callback = &_on_released;
        command = &on_clicked_up_krw_command;
        break;
    }
    // A copy: the callable may replace itself on this component.
    if (callback != nullptr && *callback)
    {
        StateCallback run = *callback;
        run();
    }
    OfferPickCandidate(command != nullptr ? *command : std::wstring());
}

void CClickable::OfferPickCandidate(const std::wstring& command)
{
    if (!IsGameplayMode() || !CPickingMgr::Exists())
        return;
    NObj* owner = GetOwnerObjOrNull();
    if (owner == nullptr)
        return;
    const NState_Abstract& ownerState = owner->GetAbstractState(NStateGetMethod::GET);
    CTransform* transform = ownerState.FindComponent<CTransform>();
    if (transform == nullptr)
        return;

    std::wstring line = command;
    if (!line.empty() && CVarParserMgr::Exists())
        line = CVarParserMgr::GetInstance().UnquoteAndReplaceAllExpressions(line);
    const CLocation* location = ownerState.FindComponent<CLocation>();
    const int32_t parserId = location != nullptr ? location->parser_unique_id : -1;
    std::wstring name = owner->GetName();
    ParseHandler::ParseInfo info(name, std::move(line));
    const bool released = state == State::released;
    const float order = transform->GetWorldCenterR();
    CPickingMgr::GetInstance().Add(
        PickCandidate{name, order, [parserId, info = std::move(info), name, released]() {
             RunPickedChange(parserId, info, name, released);
         }});
}

} // namespace krw
