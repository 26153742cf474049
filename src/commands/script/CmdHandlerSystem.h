#pragma once
// Handlers of the commands that steer the engine itself, which the engine's start-up and
// close also run directly: the window mode and size, the automatic memory bound and the
// saving of the system variables.

#include "commands/CommandResult.h"

namespace krw {

struct ParseInfo;

namespace NCommands {

// screen <mode> [<width> <height>]: stores the window mode and size (also in the
// GameSettings keys vn_sysWindowMode, vn_win_width and vn_win_height of settings.xml) and
// applies them to the window. Without a size the stored one is used, then the Settings
// keys Width and Height. Application mode only.
CommandResult Execute_screen(const ParseInfo& info);
// releaseUnusedMemoryAutoBound <mb>: the loaded-data amount over which unused resources
// are released automatically.
CommandResult Execute_releaseUnusedMemoryAutoBound(const ParseInfo& info);
// saveSystemVars: the system variables are written with the next global save. Gameplay
// mode only.
CommandResult Execute_saveSystemVars(const ParseInfo& info);

} // namespace NCommands

} // namespace krw
