#pragma once
// CGameStateMgr: everything that outlives the running game state: the save folders and the
// save slots in them, the rollback points kept in memory, the global save (GLOBAL variables
// and the read-line tracker) and the SYSTEM variables in settings.xml. The engine core
// creates it after the picking manager, initialises it at once, updates it every update
// and has it write the global save when the engine closes.

#include "foundation/Singleton.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <string>

namespace pugi {
class xml_document;
}

namespace krw {

enum class EngineState : uint8_t;
class NFilepath;

class CGameStateMgr : public CoreUtility::Singleton<CGameStateMgr>
{
public:
    // A whole save document kept in memory, named after the script position it was made at.
    struct RollbackPoint
    {
        std::wstring name;
        std::shared_ptr<pugi::xml_document> doc;
    };

    // The options of one save.
    struct SaveOptions
    {
        // restore_engine_state: the engine state at the moment the options are made.
        SaveOptions();

        // A PNG thumbnail beside the save file (not for saves kept in memory).
        bool take_screenshot = true;
        int32_t screenshot_width = 0;
        int32_t screenshot_height = 0;
        // Keep the document as a new rollback point instead of writing a file.
        bool in_memory = false;
        // Save while the engine is busy, with the TEMP_GLOBAL variables in "SysVars".
        bool allow_when_busy = false;
        // The engine state set when the save completes.
        EngineState restore_engine_state;
    };

    // The options of one load.
    struct LoadOptions
    {
        // restore_engine_state: the engine state at the moment the options are made.
        LoadOptions();

        // Load at once instead of at the end of the tick, without the commands and the
        // script event that follow a load.
        bool immediate = false;
        // The document is a rollback point: the points are kept, one is added after the
        // load, and the script event is "rollback".
        bool is_rollback = false;
        // The engine state set when the load completes or the file cannot be read.
        EngineState restore_engine_state;
    };

    CGameStateMgr();
    // Releases the global document and the rollback points; writes nothing.
    virtual ~CGameStateMgr();

    // Creates "SaveData/" and "Screenshots/" (beside it) in the write directory when
    // missing; false (after a failed check) when one cannot be created, which ends the
    // start.
    bool Init();
    // Per update: outside gameplay mode the rollback points go.
    void Update();
    // Whether the save document of the slot can be read from the write directory, under
    // its stored name (SaveData/saveslot<slot>.mcdat, or .xml with settings_dev.xml).
    static bool SaveSlotExists(const std::wstring& slot);
    void ClearRollbackPoints();
    const std::deque<RollbackPoint>& GetRollbackPoints() const { return _rollback_points; }

    // Writes the SYSTEM variables to settings.xml when forced or marked (see
    // saveSystemVars_to_disk), then, when the global document was taken and the write is
    // forced or the document changed, the GLOBAL variables into it and the document to its
    // file (replaced whole). A file that was there but could not be read is first copied to
    // "<stored name>.unreadable"; when that copy fails the file is left as it is. False when
    // the document's write (or that copy) failed.
    bool SaveGlobal(bool force);
    // The global save document (SaveData/global0.xml of the write directory), read on the
    // first call (empty when the file is missing or does not load). Every call marks it
    // changed: callers take it to change it, and the next SaveGlobal writes it.
    pugi::xml_document& GetGlobalDoc();
    // Rebuilds "GlobalVars" of the global document from the GLOBAL variables of the
    // current game state, in name order. Writes no file.
    bool record_global_variables();
    // In gameplay mode, when forced or marked: GameSettings of settings.xml gets the window
    // size (windowed mode only) and one vnvar child per SYSTEM variable in place of its
    // previous children. False when nothing was written.
    bool saveSystemVars_to_disk(bool force);
    // The saveSystemVars command: the SYSTEM variables are written with every SaveGlobal
    // from now on.
    void MarkSystemVarsDirty() { _system_vars_dirty = true; }
    bool IsSystemVarsDirty() const { return _system_vars_dirty; }
    // Removes the global save file (when the document was taken) and forgets the document;
    // the GLOBAL variables in memory stay. False only when an existing file could not be
    // removed.
    bool DeleteGlobalSave();

    // ---- Save, load and rollback (GameStateMgr_save.cpp) --------------------------------
    // Builds the save document of the running game and writes it as the slot file P.xml
    // (stored name and cipher of the save folder) with, when asked, the thumbnail P.png
    // written after it; or keeps it as a new rollback point at the front. False, with
    // nothing written, when the engine is busy (unless allowed), the thumbnail cannot be
    // made, a part of the game cannot be written or the file cannot be replaced.
    bool saveSaveData(const NFilepath& path, const SaveOptions& options);
    // Draws one frame unpresented, reads it back, resizes it (nearest neighbour; a side of 0
    // or less keeps the scene's size) and writes it as P.png. False when the engine is busy,
    // a side is longer than GL can hold as a texture, or nothing was written.
    bool SaveScreenshot(const NFilepath& path, int32_t width, int32_t height);
    // Accepts a load: at once when immediate, else at the end of the tick (engine state
    // loadApply meanwhile). False when refused (the engine is busy) or an immediate load
    // failed.
    bool loadSaveData(const NFilepath& path, const LoadOptions& options);
    // Reads P.xml and applies it; false (the running game untouched) when it cannot be read
    // or does not load.
    bool load_save_file(const NFilepath& path, const LoadOptions& options);
    // Replaces the running game by the one the document holds. Everything is read and
    // checked aside first; a document that does not load whole leaves the running game as
    // it was and answers false. source names the save file in the lines of the load (a
    // document that is not a rollback point is checked as a file from outside).
    bool execute_load(const pugi::xml_document& doc, const LoadOptions& options, std::wstring_view source = {});
    // "/_rollback_<main script without its leading slash>_<read line>".
    static NFilepath make_rollback_point_name();
    // An in-memory save of the current position, then the trim. True also outside gameplay.
    bool addRollbackPoint();
    // Drops the oldest points beyond rollbackPointsMax (0 or less: no limit).
    void trimRollbackPoints();
    // Queues the load of the newest point whose position differs from the current one.
    bool rollback();

private:
    std::deque<RollbackPoint> _rollback_points;
    std::shared_ptr<pugi::xml_document> _global_doc;
    bool _global_vars_dirty = false;
    bool _system_vars_dirty = false;
    // The global save file was there but did not load (empty, unparsable, too deep).
    bool _global_unreadable = false;
};

} // namespace krw
