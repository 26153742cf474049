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
//   render_fps <rate>, cpu_low_usage_mode <level>: applied at once and kept in the Settings
//     keys of the same names (a rate of 0 for this run only). Gameplay mode only.
//   endGame: the engine closes at its next update, without the close signal.
//   save, load, quickSave, quickLoad, savedelete, rollback*, screenshot: slot paths and
//     options for the game state manager, which writes, reads and queues the games.
// open (a URL or a data file handed to xdg-open) is in CmdHandlerSystem_open.cpp.
// The handlers are members of NCommands.

#include "commands/NCommands.h"
