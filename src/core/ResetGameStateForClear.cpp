/*
 * Puts game state back for a clear in one straight pass. Two command handlers run first, then a
 * fixed list of SysVars members goes through ResetToInitial, with the collider manager cleared
 * partway. A member that is not on the list keeps its current value, so a new variable that a
 * clear must reset has to be added here.
 */
#include "core/ResetGameStateForClear.h"

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "core/CoreHelper.h"
#include "gamestate/SysVars.h"
#include "tilemaps/ColliderMgr.h"

namespace krw {

namespace {

// The member's initial value becomes its value at the current line.
template <typename T>
void ResetToInitial(LineTrackVar<T>& member)
{
    member.setCurVal(member.Initial());
}

} // namespace

bool ResetGameStateForClear()
{
    // The handlers' results are not looked at: each command resets what it owns.
    ParseInfo info;
    NCommands::Execute_cameraReset(info);
    // A fresh ParseInfo keeps anything the first handler left in it from reaching the second.
    info = ParseInfo();
    NCommands::Execute_keyTriggerReset(info);

    SysVars& vars = CoreHelper::SysVars();
    ResetToInitial(vars.use_depth_test);
    ResetToInitial(vars.object_sort_by_camera_z);
    ResetToInitial(vars.object_sort_on_camera_to_front);
    ResetToInitial(vars.light_mode);
    ResetToInitial(vars.render_filter_from_obj);
    ResetToInitial(vars.shader_auto_applied);
    ResetToInitial(vars.autoApplyMask);
    ResetToInitial(vars.collision_filter_from_obj);
    ResetToInitial(vars.run_physics);
    ResetToInitial(vars.physics_entry_allowance);

    // Without a collider manager there is nothing to forget, and the clear does not create one.
    if (CColliderMgr::Exists())
    {
        CColliderMgr& colliders = CColliderMgr::GetInstance();
        colliders.ClearCollisionChecks();
        colliders.ResetTrackedState();
    }

    ResetToInitial(vars.voiceAutoRes);
    ResetToInitial(vars.logAmplitude);
    ResetToInitial(vars.imageDefaultQuality);
    ResetToInitial(vars.customTextures);
    ResetToInitial(vars.animations);
    ResetToInitial(vars.macros);
    ResetToInitial(vars.commandMacros);
    ResetToInitial(vars.stringMacros);
    ResetToInitial(vars.textOverflowAutoWait);
    // LoadSettings builds this initial value from the TextAutoWaitMethodDefault key, so the clear
    // returns to the configured wait.
    ResetToInitial(vars.textAutoWait);
    ResetToInitial(vars.textAutoNewline);
    ResetToInitial(vars.rollbackPointAutoAddMethod);
    ResetToInitial(vars.rollbackPointsMax);
    return true;
}

} // namespace krw
