#pragma once
// CGameStateMgr: everything that outlives the running game state: the save folders, the
// SYSTEM variables in settings.xml, and (with the game-state subsystem) save slots,
// rollback points and the global save. The engine core creates it after the picking
// manager, initialises it at once, updates it every update and lets it write the system
// variables when the engine closes.

#include "foundation/Singleton.h"

#include <memory>

namespace pugi {
class xml_document;
}

namespace krw {

class CGameStateMgr : public CoreUtility::Singleton<CGameStateMgr>
{
public:
    CGameStateMgr();
    virtual ~CGameStateMgr();

    // Creates "SaveData/" and "Screenshots/" in the write directory when missing; false
    // (after a failed check) when one cannot be created, which ends the start.
    bool Init();
    // Per update; rollback points are kept in gameplay mode only.
    void Update();

    // Writes the SYSTEM variables to settings.xml when forced or marked (see
    // saveSystemVars_to_disk), then the global save document, when it was taken and forced
    // or changed, to its file (replaced whole). A file that was there but could not be read
    // is first copied to "<stored name>.unreadable"; when that copy fails the file is left
    // as it is. False when the document's write (or that copy) failed.
    bool SaveGlobal(bool force);
    // The global save document (SaveData/global0.xml of the write directory), read on the
    // first call (empty when the file is missing or does not load). Every call marks it changed:
    // callers take it to change it, and the next SaveGlobal writes it.
    pugi::xml_document& GetGlobalDoc();
    // In gameplay mode, when forced or marked: GameSettings of settings.xml gets the window
    // size (windowed mode only) and one vnvar child per SYSTEM variable in place of its
    // previous children. False when nothing was written.
    bool saveSystemVars_to_disk(bool force);
    // The saveSystemVars command: the SYSTEM variables are written with the next SaveGlobal.
    void MarkSystemVarsDirty() { _system_vars_dirty = true; }
    bool IsSystemVarsDirty() const { return _system_vars_dirty; }

private:
    bool _system_vars_dirty = false;
    std::unique_ptr<pugi::xml_document> _global_doc;
    bool _global_changed = false;
    // The global save file was there but did not load (empty, unparsable, too deep).
    bool _global_unreadable = false;
};

} // namespace krw
