// The read-line tracker of the main parser: its ranges live in _read_ranges, the stored
// ones in the global save document; NReadLineTracker does the work. Every other parser,
// and every parser outside gameplay mode, answers as untracked: nothing changes and no
// line counts as read.

#include "script/Parser.h"

#include "core/CoreMgr.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/LineTrackVar.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "script/ReadLineTracker.h"

#include <pugixml.hpp>

#include <algorithm>
#include <limits>

namespace krw {

namespace {

bool IsTracked(const Parser& parser)
{
    return IsGameplayMode() && parser.stack_index == 0;
}

// The current game state's system variables, or null before the first game state. Asked
// for every line the main parser reads: one look at the core instead of the accessors'
// three.
SysVars* ReadTrackerSysVars()
{
    if (!CoreMgr::Exists())
        return nullptr;
    const auto& states = CoreMgr::GetInstance().GetVNStates();
    if (states.empty() || !states.back() || !states.back()->sysvars)
        return nullptr;
    return states.back()->sysvars.get();
}

} // namespace

void Parser::UpdateSkipMode()
{
    // Before the first line there is nothing to decide or record.
    if (!IsTracked(*this) || readlineno < 1)
        return;
    SysVars* sysvars = ReadTrackerSysVars();
    if (!sysvars)
        return;
    if (_read_ranges.empty())
        LoadCurReadlineTracker();
    NReadLineTracker::UpdateSkipMode(_read_ranges, *sysvars, readlineno,
                                     _filepath_from_krw_top.filepath_from_krw_top());
}

Parser::LineReadInfo Parser::IsLineRead()
{
    if (!IsTracked(*this) || readlineno < 1)
        return {};
    if (_read_ranges.empty())
        LoadCurReadlineTracker();
    const NReadLineTracker::LineRead lineRead = NReadLineTracker::IsLineRead(_read_ranges, readlineno);
    return {std::make_pair(lineRead.first, lineRead.end), lineRead.read};
}

bool Parser::SaveCurReadlineTracker()
{
    if (!IsGameplayMode())
        return true;
    if (stack_index != 0 || !CGameStateMgr::Exists())
        return false;
    // No ranges: this run neither loaded nor read a line of the script. Writing them would
    // wipe what earlier runs stored (a close before the first line was read, say).
    if (_read_ranges.empty())
        return true;
    NReadLineTracker::Save(_read_ranges, CGameStateMgr::GetInstance().GetGlobalDoc(),
                           _filepath_from_krw_top.filepath_from_krw_top());
    return true;
}

bool Parser::LoadCurReadlineTracker()
{
    if (!IsTracked(*this) || !CGameStateMgr::Exists())
        return false;
    return NReadLineTracker::Load(_read_ranges, CGameStateMgr::GetInstance().GetGlobalDoc(),
                                  _filepath_from_krw_top.filepath_from_krw_top());
}

} // namespace krw
