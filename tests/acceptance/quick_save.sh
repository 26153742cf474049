#!/usr/bin/env bash
# The player's quick save and quick load in the staged sample game, on a virtual X display:
# the title's "Start" is clicked, and F5 at the stop after the first scene saves to the quick
# slot with its picture; the story is played on to the bridge ending, and F9 there, at its
# last line, brings it back to that stop. Continued from there, the second crossroads is
# answered "Go home", the story ends at home and returns to the title, where "Quit" and
# "Yes" end the game. The log must show the save, the load and both paths in order, and the
# game must end with exit code 0. The choices are answered with the buttons, each clicked
# until its ending has begun. Every wait is counted in the game's progress, not in time.
#
# Usage: quick_save.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Runs on an X server of its own. Arguments: game folder, output folder.
set -uo pipefail
game="$1"; out="$2"
source "$(dirname "$0")/session_start.sh" 900

# Clicks until the log holds the whole line at least n times, each click once the story waits
# for it and the last one's page has come (see continue_until).
click_until() { continue_until logged_times "$1" "$2"; }
step() { echo "$1" >"$out/outcome.txt"; }
# Clicks the choice's button at that height ("Cross the bridge" at 158, "Go home" at 238)
# until the log holds the ending's first line.
answer() { click_button_until 640 "$1" "$2"; }

step "no start"
start_story click && {
    step "no first stop"
    click_until "Back from the first scene. Courage: 3" 1
} && {
    # The stop after the first scene waits for a click: F5 saves there, to the quick slot.
    step "no quick save"
    act_until "SAVE COMPLETE " 1 xdotool key --window "$window" F5
} && {
    step "no first choice"
    click_until "Choice: cross the bridge or go home" 1
} && {
    step "no bridge ending"
    answer 158 "Ending: the hero crosses the bridge"
} && {
    # The ending's line waits for a click: F9 loads the quick save.
    step "no load"
    act_until "LOAD COMPLETE " 1 xdotool key --window "$window" F9
} && {
    step "no second choice"
    click_until "Choice: cross the bridge or go home" 2
} && {
    step "no home ending"
    answer 238 "Ending: the hero goes home, hesitant" && click_until "The end" 1
} && {
    step "no quit"
    quit_game click 2
} && step "ended"
end_session
SESSION
chmod +x "$work/session.sh"
cp "$(dirname "${BASH_SOURCE[0]}")/session_start.sh" "$work/"

prepare quick
out="$work/quick.out"
mkdir -p "$out"
on_x_server "$work/session.sh" "$game" "$out" || fail "the session could not run"
outcome="$(cat "$out/outcome.txt" 2>/dev/null)"
[ "$outcome" = "ended" ] || fail "outcome '$outcome'; stderr: $(tail -n 5 "$out/stderr.txt" 2>/dev/null)"
[ "$(cat "$out/exitcode.txt" 2>/dev/null)" = "0" ] || fail "exit code $(cat "$out/exitcode.txt" 2>/dev/null)"

log="$game/debug.txt"
# Each text must be found after the one before it.
expected=(
    "Back from the first scene. Courage: 3"
    "SAVE COMPLETE"
    "Chapter 2: the crossroads"
    "Ending: the hero crosses the bridge"
    "LOAD STARTED"
    "LOAD COMPLETE"
    "Chapter 2: the crossroads"
    "Choice: cross the bridge or go home"
    "Ending: the hero goes home, hesitant"
    "The end"
    "Title screen"
    "Dialog: Quit the game?"
    "[ExecuteEndGame] APPLICATION MODE) endGame."
)
expect_in_order "$log" "${expected[@]}"
# The quick slot holds the game and its 160 x 90 picture.
ls "$game"/SaveData/saveslot0.* >/dev/null 2>&1 || fail "no quick save: $(ls "$game/SaveData" 2>/dev/null | tr '\n' ' ')"
size="$(png_size "$game/SaveData/saveslot0.png")"
[ "$size" = "160x90" ] || fail "quick save picture of '$size', expected 160x90"
if grep -q -E '^\(error\)' "$log"; then
    fail "error lines in the log: $(grep -E '^\(error\)' "$log" | head -n 3)"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: F5 saved at the stop after the first scene, F9 at the bridge ending brought the story back there, it ended at home and the game was quit at the title"
