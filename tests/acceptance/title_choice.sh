#!/usr/bin/env bash
# The title's first choice is the only one, on a virtual X display: a key pressed soon after
# the click on "Load" presses no second button of the title. The copy plays as a busy machine
# does, a line of its scripts a frame (render_fps far above what a frame can take: every line
# finds a frame due), and the click's command holds the game for two seconds of its processor
# time once it has noted the choice ("Title: held", a Lua file), as a slow frame does, so that
# Esc, pressed then, reaches the game in the frames right after the click. The saves screen must
# open, and neither "Quit" (its click sound, the question) nor "Start" may follow; then Esc
# goes back to the title, and the game is quit from there.
#
# Usage: title_choice.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

write_session 600 <<'SESSION'
step() { echo "$1" >"$out/outcome.txt"; }
# Whether the click on "Load" has led anywhere: the saves screen, the question or the story.
led_on() { in_log "Saves opened to load" || in_log "Dialog: Quit the game?" || in_log "Title: start"; }
step "no title"
wait_logged "Title screen" && {
    step "Load was not clicked"
    press_xy 640 438 && wait_progress 60 in_log "Title: held"
} && {
    xdotool key --window "$window" Escape
    step "the click on Load led nowhere"
    wait_progress 60 led_on
} && {
    pointer_home
    step "the saves screen did not go back to the title"
    wait_logged "Saves: quick slot false, autosave false" && let_frames_pass &&
        act_until "Title screen" 2 xdotool key --window "$window" Escape
} && {
    step "no quit"
    quit_game key 2
} && step "ended"
end_session
SESSION

prepare title
line_a_frame
# The click on "Load" holds the game once its command has noted the choice: the hold is the
# command's last part.
write_hold "Title: held"
sed -i 's/^\(button title_load .*datavar title_pick = \\"load\\"\)"$/\1 | lua hold.lua"/' "$game/Data/Scripts/start.txt"
grep -q -F 'lua hold.lua' "$game/Data/Scripts/start.txt" || fail "start.txt has no button title_load noting the choice \"load\""
run_session title

log="$game/debug.txt"
expect_in_order "$log" "Title screen" "Title: held" "Title: load" "Saves opened to load" "Saves closed" "Title screen" \
    "Title: quit" "Dialog: Quit the game?"
# Esc pressed no second button: "Quit" clicked once (its sound, which the log names once
# played), for the quit at the end, the question came once, and the story never started.
[ "$(grep -c -F "burying: vn_title_quit_clickedSound (" "$log")" -eq 1 ] ||
    fail "\"Quit\" clicked $(grep -c -F "burying: vn_title_quit_clickedSound (" "$log") times"
[ "$(grep -c -x -F "Dialog: Quit the game?" "$log")" -eq 1 ] ||
    fail "the question came $(grep -c -x -F "Dialog: Quit the game?" "$log") times"
! grep -q -x -F "Title: start" "$log" || fail "the story started after the click on \"Load\""

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: Esc pressed right after the click on \"Load\" pressed no second button: the saves screen opened, and the game was quit from the title"
