#pragma once
// Handlers of the commands that steer the engine itself: the window, rendering and memory
// settings, saving, loading and rollback, and the system variables. The engine's start-up
// and close also run some of them directly:
//   screen <mode> [<width> <height>]: stores the window mode and size (also in the
//     GameSettings keys vn_sysWindowMode, vn_win_width and vn_win_height of settings.xml)
//     and applies them to the window. Without a size the stored one is used, then the
//     Settings keys Width and Height. Application mode only.
//   releaseUnusedMemoryAutoBound <mb>: the loaded-data amount over which unused resources
//     are released automatically.
//   saveSystemVars: the system variables are written with the next global save. Gameplay
//     mode only.
// The handlers are members of NCommands.

#include "commands/NCommands.h"
