#!/usr/bin/env bash
# The X server goes away under a running game: the program ends as it does on SIGTERM, with
# exit code 0, the cause in its log, and what its close writes written: the system variables
# in settings.xml and the global save. The server is started here (Xvfb) and killed.
# And the X server refuses a request (a window title of 17 MB, set from Lua): the refusal is
# logged and the game goes on, until SIGTERM ends it with exit code 0.
#
# Usage: lost_display.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

expect_in() {
    local file="$1" text="$2"
    grep -q -F -- "$text" "$file" || fail "'$text' not in $(basename "$file")"
}

prepare lost_display
# Marked for the close before the story begins: a system variable and a global variable.
start="$game/Data/Scripts/start.txt"
printf '%s\n' 'systemvar vn_sysTextSpeed = 37' 'saveSystemVars' 'globalvar lantern_lit = 5' 'saveGlobalVars' \
    'SystemLog "marked for the close"' | cat - "$start" >"$start.new" && mv "$start.new" "$start"

# Starts the game on the X server (the time limit is only the safety net for a game that
# hangs; the waits count in the game's progress, see wait_for_in_log).
start_game() {
    (cd "$game" && exec env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=":$display" LIBGL_ALWAYS_SOFTWARE=1 \
        "$KIRROW_HANG_GUARD" --log debug.txt 300 ./kirrow >"$game.stdout" 2>"$game.stderr") &
    pid=$!
}

start_x_server
start_game

# The display goes away only once the start is complete: the story's first lines have run,
# after the window was made. (A game that never gets there is ended as a player would.)
if ! wait_for_in_log "marked for the close"; then
    fail "the game did not get going; stderr: $(cat "$game.stderr")"
    signal_child TERM "$pid"
    wait "$pid"
    signal_child KILL "$xvfb"
    wait "$xvfb" 2>/dev/null
else
    time_marker "$work/before_loss"
    kill -0 "$pid" 2>/dev/null || fail "the game ended before the display went away"
    signal_child KILL "$xvfb"
    wait "$xvfb" 2>/dev/null
    wait "$pid"
    code=$?
    [ "$code" = "0" ] || fail "exit code $code after the display went away; stderr: $(tail -n 5 "$game.stderr")"

    expect_in "$game/debug.txt" "the connection to the X display was lost"
    [ "$game/settings.xml" -nt "$work/before_loss" ] || fail "settings.xml was not written"
    grep -A 1 -F '<vnvar name="vn_sysTextSpeed"' "$game/settings.xml" | grep -q -F 'number="37"' ||
        fail "settings.xml does not keep vn_sysTextSpeed 37: $(grep -A 1 -F 'vn_sysTextSpeed' "$game/settings.xml")"
    [ "$game/SaveData/global0.mcdat" -nt "$work/before_loss" ] || fail "the global save was not written"
fi

# ---- A title the X server refuses -----------------------------------------------------------

prepare refused_title
start="$game/Data/Scripts/start.txt"
printf '%s\n' "lua krCmd('setTitleSuffix \"' .. string.rep('x', 17 * 1024 * 1024) .. '\"')" \
    'SystemLog "the long title is set"' | cat - "$start" >"$start.new" && mv "$start.new" "$start"
start_x_server
start_game
# Xlib's own handler would end the program with exit code 1 at the refusal. The title's 17 MB
# take the game a while to make and to send, frame after frame.
wait_progress 240 in_log "the X server refused a request" ||
    fail "no refusal was logged; stderr: $(tail -c 2000 "$game.stderr")"
wait_progress 240 in_log "the long title is set" || fail "the script did not go on"
if kill -0 "$pid" 2>/dev/null; then
    signal_child TERM "$pid"
    wait "$pid"
    code=$?
    [ "$code" = "0" ] || fail "exit code $code after SIGTERM; stderr: $(tail -c 2000 "$game.stderr")"
else
    wait "$pid"
    fail "the game ended after the refusal with exit code $?; stderr: $(tail -c 2000 "$game.stderr")"
fi
signal_child KILL "$xvfb"
wait "$xvfb" 2>/dev/null

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: the display went away under the game, which ended with exit code 0 and wrote its settings and global save; a refused title was logged and the game went on"

