/*
 * Does the saving part of CloseEngine for a process about to end by force, but destroys no manager
 * and does not quit the application.
 */
#include "core/CoreMgr_forcedEnd.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/Log.h"
#include "foundation/StopRequest.h"
#include "gamestate/GameStateMgr.h"
#include "resources/LogMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <memory>

namespace krw {

bool WriteBeforeForcedEnd()
{
    const CloseWorkScope closing;
    if (CoreHelper::CoreVars().runMode == 3)
        return false;
    if (!CoreMgr::Exists() || !CoreMgr::GetInstance().IsInitialised())
    {
        // A start that has not completed has nothing to save; the lines it logged are
        // written before the process ends.
        if (CLogMgr::Exists())
            CLogMgr::GetInstance().Close();
        return false;
    }
    CoreMgr& core = CoreMgr::GetInstance();
    // CloseEngine sets this flag before its own saves, so a call made during or after that close
    // saves nothing here.
    if (core.IsEngineClosed())
        return false;
    // The read lines must reach the global save document before SaveGlobal runs, or that save
    // would lack them.
    if (CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() > 0)
        if (const std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser())
            main->SaveCurReadlineTracker();
    bool written = false;
    if (CGameStateMgr::Exists())
    {
        CGameStateMgr& states = CGameStateMgr::GetInstance();
        states.MarkSystemVarsDirty();
        written = states.SaveGlobal(true);
        NoteClosingWrites(written);
    }
    Log(LogType::Info, L"\nCloseEngine (forced after a signal) \n");
    // Closed last, so that lines logged during the save and the one above come before it.
    if (CLogMgr::Exists())
        CLogMgr::GetInstance().Close();
    return written;
}

} // namespace krw
