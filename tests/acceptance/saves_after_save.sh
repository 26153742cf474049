#!/usr/bin/env bash
# The sample game's saves screen, opened again right after a save, comes within a few reads of
# its scripts, on a virtual X display: the copy reads a line of its scripts a frame (render_fps
# far above what a frame can take: every line finds a frame due), as a busy machine does, so
# that each read is a frame the player waits. The quick menu's "Save" opens the screen, 1
# saves in slot 1, and "Save" opens it again: from its opening ("Saves opened to save") to its
# showing ("Saves: quick slot …") its scripts may read at most 12 times (a line for each of
# the eight slots made it 21), and it must show slot 1 with its small picture (a picture
# taken with P). The screen's own scripts are the game's (the session's pointer notes are
# left out of them: they are lines of their own).
#
# Usage: saves_after_save.sh <staged game folder>
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

write_session 600 <<'SESSION'
step() { echo "$1" >"$out/outcome.txt"; }
shown() { [ "$(grep -c -E '^Saves: quick slot ' "$log" 2>/dev/null)" -ge "$1" ]; }
step "no title"
wait_logged "Title screen" && {
    step "no start"
    start_story Return
} && {
    step "no saves screen"
    taken="Saves opened to save" click_button_until 280 697 "Saves opened to save" && wait_progress 60 shown 1 &&
        let_frames_pass
} && {
    step "no save in slot 1"
    act_until "Saved in slot 1" 1 xdotool key --window "$window" 1
} && {
    step "no saves screen after the save"
    taken="Saves opened to save" click_button_until 280 697 "Saves opened to save" 2 && wait_progress 60 shown 2 &&
        let_frames_pass
} && {
    step "no picture of the saves screen"
    xdotool key --window "$window" p
    wait_progress 60 eval '[ -n "$(ls "$game/Screenshots/" 2>/dev/null)" ]'
} && {
    step "the saves screen did not close"
    act_until "Saves closed" 2 xdotool key --window "$window" Escape
} && step "ended"
close_game
SESSION

prepare saves
line_a_frame
cp "$stage/Data/Scripts/saves.txt" "$stage/Data/Scripts/slot.txt" "$game/Data/Scripts/"
run_session saves

log="$game/debug.txt"
expect_in_order "$log" "Saves opened to save" "Saved in slot 1" "Saves opened to save" "Saves closed"
# The reads of the scripts from the second opening to its showing.
reads="$(awk '/^Saves opened to save$/ { opened++; if (opened == 2) counting = 1 }
    counting && /^\[Parser::ReadScript\]/ { n++ }
    counting && /^Saves: quick slot / { print n + 0; exit }' "$log")"
[ -n "$reads" ] && [ "$reads" -le 12 ] || fail "the saves screen came after ${reads:-no} reads of its scripts, more than 12"
# Slot 1 (its button at 650, 92) shows its small picture where an empty slot shows its face.
picture="$(ls "$game/Screenshots/"*.png 2>/dev/null | head -n 1)"
if [ -z "$picture" ]; then
    fail "no picture of the saves screen"
else
    face="$("$here/media_check.py" colour "$picture" 662 102 156 86 36,44,84 8 2>/dev/null)"
    [ "${face:-13416}" -lt 1000 ] || fail "slot 1 shows no small picture: ${face:-no} pixels of the slot's face where it stands"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "PASS: right after a save, the saves screen came after $reads reads of its scripts, slot 1 with its small picture"
