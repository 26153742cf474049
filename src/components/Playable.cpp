/*
 * Keeps a stored play state in step with a player reached through two optional callables.
 * SetPlayState pushes a change out, Update pulls one in, and Restore and Release only notify.
 */
#include "components/Playable.h"

#include "components/Node.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"

namespace krw {

CPlayable::CPlayable(PlayState initial) : _state(initial) {}

CPlayable::~CPlayable() = default;

std::unique_ptr<CComponent> CPlayable::Clone() const
{
    return std::make_unique<CPlayable>(*this);
}

void CPlayable::SetPlayState(PlayState state, bool notifyOnly)
{
    if (notifyOnly)
    {
        if (_on_state_changed)
            _on_state_changed(state, PlayState::unknown);
        return;
    }
    // Refreshed first so that the previous state is what the player was really doing: stored
    // playing, player at ended, request paused reports (paused, ended).
    if (_state_query)
        _state = _state_query();
    // Keeps a running player from being told to start again; other repeated states, such as paused
    // on paused, still reach the callable.
    if (state == PlayState::playing && _state == PlayState::playing)
        return;
    _previous_state = _state;
    _state = state;
    if (_on_state_changed)
        _on_state_changed(_state, _previous_state);
}

PlayState CPlayable::GetPlayState() const
{
    NObj* owner = GetOwnerObjOrNull();
    if (owner == nullptr)
        return _state;
    const CNode* node = owner->GetAbstractState(NStateGetMethod::GET).FindComponent<CNode>();
    NObj* parent = node != nullptr ? node->GetParent() : nullptr;
    if (parent == nullptr)
        return _state;
    const CPlayable* parentPlayable = parent->GetAbstractState(NStateGetMethod::GET).FindComponent<CPlayable>();
    // Recursion climbs until a parent is missing or has no CPlayable; that last playable's own
    // state is the answer.
    return parentPlayable != nullptr ? parentPlayable->GetPlayState() : _state;
}

void CPlayable::Update()
{
    if (!_state_query)
        return;
    const PlayState real = _state_query();
    if (GetPlayState() == real)
        return;
    // The change goes into the writable record, which may be a copy of this one.
    CPlayable* target = this;
    if (NObj* owner = GetOwnerObjOrNull())
        if (CPlayable* pushed = owner->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CPlayable>())
            target = pushed;
    target->SetPlayState(real, false);
}

void CPlayable::Restore()
{
    SetPlayState(_state, true);
}

void CPlayable::Release()
{
    SetPlayState(PlayState::paused, true);
}

} // namespace krw
