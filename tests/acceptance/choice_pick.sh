#!/usr/bin/env bash
# The choice at the crossroads takes its first answer only, on a virtual X display: key 1
# ("Cross the bridge") pressed right after a click on "Go home" does not change the route. The
# copy reads on by itself up to the choice (where reading by itself stops) and plays as a busy
# machine does, a line of its scripts a frame; the command of "Go home" holds the game for two
# seconds of its processor time once it has set the route ("Held", a Lua file), as a slow frame
# does, so that the key, pressed then, reaches the game in the frames right after the click. The
# route must be "home" alone and the ending the quiet one; the game is closed as the window
# manager closes it and must exit with 0.
#
# Usage: choice_pick.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

write_session 900 <<'SESSION'
step() { echo "$1" >"$out/outcome.txt"; }
step "no title"
wait_logged "Title screen" && {
    step "no start"
    start_story Return
} && {
    step "no choice"
    wait_progress 300 in_log "Choice: cross the bridge or go home"
} && {
    # "Go home", below "Cross the bridge".
    step "\"Go home\" was not clicked"
    press_xy 640 238 && wait_logged "Held"
} && {
    xdotool key --window "$window" 1
    pointer_home
    step "no ending"
    wait_progress 60 in_log "Ending: "
} && step "ended"
close_game
SESSION

prepare route
# Reading by itself, the whole line at once and 100 ms after it, up to the choice.
sed -i '1i systemvar vn_sysAutoWait = 100\nsystemvar vn_sysTextAutoOn = true\nsystemvar vn_sysTextSpeed = 0\nsystemvar vn_sysAutoSpeed = 0' \
    "$game/Data/Scripts/start.txt"
line_a_frame
write_hold "Held"
hold_after start.txt '^button choice_home .*[^"]'
run_session route
[ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"

log="$game/debug.txt"
expect_in_order "$log" "Choice: cross the bridge or go home" "Held" "Route: home" "Ending: the hero goes home"
! grep -q -F "Route: bridge" "$log" || fail "the key after \"Go home\" changed the route to the bridge"
! grep -q -F "Ending: the hero crosses the bridge" "$log" || fail "the ending was the bridge's"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: key 1 pressed right after \"Go home\" changed nothing: the route was home, and the quiet ending came"
