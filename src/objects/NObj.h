#pragma once
// NObj: the base of every object a script creates or the engine keeps in its object tree.
// It holds what all objects share: the name, the type id and the run state (whether the
// object takes part in the frame or is dead), the virtual operations through which the
// object manager drives the frame phases, drawing, saving and state access, the four
// depth-first phase walks, and the destruction of an object with its subtree.
//
// An object's tree links live in its state record (the record's CNode). Objects are owned
// through std::shared_ptr by their parent's node and by the entity record.
//
// The name changes only through Rename: the name index that lookups use follows every
// object from construction through each rename to destruction.

#include "gamestate/LineTrackVar.h"
#include "objects/NType.h"

#include <functional>
#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class NState_Abstract;

class NObj : public std::enable_shared_from_this<NObj>
{
public:
    // Run state: initial value not_created, entry active under the write key.
    NObj(const NType& type, const std::wstring& name);
    // Copies the name and the run state (history and initial value) and the type. The copy
    // is a new object of its own in the name index.
    NObj(const NObj& other);
    NObj& operator=(const NObj&) = delete;
    virtual ~NObj();

    // ---- Virtual slots ------------------------------------------------------------------
    virtual void Update_First() {}
    // Objects with a state record run StateObj::UpdateState here.
    virtual void Update() {}
    virtual void Update_Last() {}
    virtual void Update_Fixed() {}
    virtual void Render() {}
    // The object became active again (setRunState).
    virtual void Restore() {}
    // An active object was terminated (setRunState).
    virtual void Release() {}
    // False when the object is not saved, or its name matches noSaveScreenshotRange.
    virtual bool IsSavedInScreenshot();
    // Appends one empty "obj_properties"; object classes write their own "properties".
    virtual void SaveToData(pugi::xml_node obj_node);
    // The shared default state record, whatever the method; StateObj answers its own.
    virtual NState_Abstract& GetAbstractState(const NStateGetMethod& method = NStateGetMethod::GET);

    // ---- Identity ---------------------------------------------------------------------
    const std::wstring& GetName() const { return _name.getCurVal(); }
    NType GetNType() const { return _nType; }
    // The one operation that changes the name (the current value under the write key).
    void Rename(const std::wstring& name);
    // The name's line-tracked value, read-only (history and initial value).
    const LineTrackVar<std::wstring>& GetNameTrack() const { return _name; }

    // ---- Run state --------------------------------------------------------------------
    const NRunState& GetRunState() const { return _runState.getCurVal(); }
    bool IsAlive() const { return GetRunState() == NRunState::active; }
    // The run-state transition: a terminated object cannot come back (failed check
    // "is_terminated_state(state)"); Release when an active object stops, Restore when an
    // object comes back to active from anything but not_created.
    void setRunState(const NRunState& state);
    // The smallest line key of the run state's history; -1 (failed check
    // "!_runState.empty()") for objects that exist from the start.
    int getCreatedLineNo();
    // True when the run-state history holds fewer than 2 entries (always, in gameplay).
    bool HasSingleRunStateEntry() const { return _runState.History().size() < 2; }
    const LineTrackVar<NRunState>& GetRunStateTrack() const { return _runState; }

    // Terminates the object and its subtree, unless it is un-destroyable (initial run state
    // active, or a CNonDestroyable in its record): then the warning "attempting to destroy
    // un-destroyable entity: '{}'. skipping." and false. True when the object and all its
    // descendants were destroyed. An object already terminated answers true and does
    // nothing more, so its _on_destroy line is queued once.
    bool Destroy();
    // Terminated, or a tween control will destroy it when a tween ends.
    bool IsDeadOrDying();
    // False when noSaveRange matches the whole name (unless CNonDestroyable).
    bool IsSaveable();
    void RenderIfAlive();

    // ---- Phase walks --------------------------------------------------------------------
    // An object that is not active is skipped with its whole subtree; otherwise its phase
    // runs and then each child's walk, over the children list as it is after the phase.
    void Update_First_DFS();
    void Update_DFS();
    void Update_Last_DFS();
    void Update_Fixed_DFS();

    // ---- Save ---------------------------------------------------------------------------
    // Restores the type id and the components from a saved "obj" element into the working
    // state record; true when every component accepted its post-load step.
    bool InitFromData(const pugi::xml_node& obj_node);

    // Where an object's _on_destroy line goes: the parser manager's temporary lines (the
    // line runs later, with the object's name as its source). The script parser installs
    // its queue; while none is installed the line is dropped with a warning.
    using OnDestroyLineQueue = std::function<void(const std::wstring& objName, const std::wstring& line)>;
    static void SetOnDestroyLineQueue(OnDestroyLineQueue queue);

protected:
    // For objects that exist from the start of a game state (root, backlog, axes, grid): a
    // run state without history whose initial value is active, which Destroy refuses.
    void MakeRunStatePermanent();
    void SetNType(NType type) { _nType = type; }
    // Clears the parent link of every child in the record that still links to this object,
    // so no child is left pointing at a freed parent (a popped child, an un-destroyable one
    // of a destroyed parent). Classes with a record of their own call it from their
    // destructor, while the record still exists.
    void UnlinkChildren(NState_Abstract& state);

private:
    template <void (NObj::*Phase)()>
    void PhaseWalk();

    LineTrackVar<std::wstring> _name;
    NType _nType;
    LineTrackVar<NRunState> _runState;
};

} // namespace krw
