#pragma once
// The game-state part of the script's clear command: the camera back to its start, the
// current screen space's key triggers gone, a fixed list of system variables back to their
// initial values at the current line, and the collision checks and group names forgotten.
// The title suffix, rendering, the screen-space stack, the events and the script variables
// stay as they are.

namespace krw {

// Core thread; always true.
bool ResetGameStateForClear();

} // namespace krw
