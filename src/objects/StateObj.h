#pragma once
// StateObj<S>: an object class joined to its state record type S (which derives from
// NState_Abstract). The record is kept line-tracked: its initial value is the record as
// constructed, and the entry under the write key, made at construction as a copy of it, is
// the object's working record. Every later GetAbstractState, with either method, returns
// the working record; nothing copies a record again.
//
// The object's first, last and fixed phases, its Restore and its Release go to the
// components of the working record. Classes with a record of their own call UpdateState
// from their Update.

#include "foundation/FailedCheck.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"

#include <type_traits>

namespace krw {

// Reports the failed check "owner == this" when the record's owner is not the object.
void CheckStateOwner(const NState_Abstract& state, const NObj& self);

template <class S>
class StateObj : public NObj
{
    static_assert(std::is_base_of_v<NState_Abstract, S>, "a state record derives from NState_Abstract");

public:
    StateObj(const NType& type, const std::wstring& name) : NObj(type, name), _state(S{})
    {
        _state.getCurVal().SetOwnerObj(this);
        _state.pushCurVal();
    }
    ~StateObj() override { UnlinkChildren(_state.getCurVal()); }

    void Update_First() override { _state.getCurVal().Update_First(); }
    void Update_Last() override { _state.getCurVal().Update_Last(); }
    void Update_Fixed() override { _state.getCurVal().Update_Fixed(); }
    void Restore() override
    {
        _state.pushCurVal();
        _state.getCurVal().Restore();
    }
    void Release() override
    {
        _state.pushCurVal();
        _state.getCurVal().Release();
    }
    NState_Abstract& GetAbstractState(const NStateGetMethod& method = NStateGetMethod::GET) override
    {
        if (method == NStateGetMethod::PUSH)
            _state.pushCurVal();
        return _state.getCurVal();
    }

    // The working record with its own type.
    S& GetState(const NStateGetMethod& method = NStateGetMethod::GET)
    {
        if (method == NStateGetMethod::PUSH)
            _state.pushCurVal();
        return _state.getCurVal();
    }
    const LineTrackVar<S>& GetStateTrack() const { return _state; }

    // The per-frame update of the record: its components' Update_First again, then each
    // component's Update with its UpdateInput, then NObj's own Update. A record owned by
    // another object is a broken invariant, reported at every update.
    void UpdateState()
    {
        S& state = _state.getCurVal();
        state.Update_First();
        state.Update();
        CheckStateOwner(state, *this);
        NObj::Update();
    }

protected:
    LineTrackVar<S> _state;
};

} // namespace krw
